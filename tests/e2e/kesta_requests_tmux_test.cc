// The whole cycle on the example mailbox (examples/): varno converts the
// uplinks' list replies, the operator orders a list with <L>, marks areas
// in kesta (the real build/kesta in tmux at 80 x 50, TERM, LANG and TZ
// pinned), presses Enter and answers "j"; the request netmails lie in the
// netmail directory. The uplinks answer with their lists in their own
// layouts, the next varno run converts them, and the next start of kesta
// shows the new states. Also: kesta without the mailbox configuration and
// with a netmail directory that is not there, and <L> writing its request
// before it says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/example_mailbox.h"
#include "tests/e2e/kesta_pane.h"
#include "tests/e2e/netmail_files.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

using test::kExamples;

using Kesta = test::KestaPane;

// The example mailbox in `dir`, its replies converted by a first varno run
// and aged by two hours, as if that run had been in the morning.
void ExampleMailbox(const TempDir& dir) {
  ASSERT_NO_FATAL_FAILURE(test::ConvertExampleMailbox(dir.path()));
  test::AgeFiles(dir / "netmail", 2 * 3600);
}

// A message file's text behind its header with the MSGID serial shown as
// "<serial>" once its form is right, CR as LF; empty when the header's date
// or the serial has the wrong form.
std::string RequestText(const std::string& path) {
  if (!test::Exists(path)) return "(missing " + path + ")";
  const std::string m = ReadFile(path);
  if (m.size() < 190) return "(short)";
  if (!std::regex_match(m.substr(144, 20), std::regex("[0-3][0-9] [A-Z][a-z][a-z] [0-9][0-9]  "
                                                      "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\x00")))
    return "(bad date)";
  std::string text =
      std::regex_replace(m.substr(190), std::regex("(MSGID: [^ ]+ )[1-9a-f]{8}\r"), "$1<serial>\r");
  for (char& c : text)
    if (c == '\r') c = '\n';
  return text;
}
// The sender, addressee and subject fields of a message, each up to its NUL.
std::string HeaderNames(const std::string& path) {
  const std::string m = ReadFile(path);
  auto field = [&](size_t at, size_t width) {
    const std::string f = m.substr(at, width);
    return f.substr(0, f.find('\0'));
  };
  return field(0, 36) + "|" + field(36, 36) + "|" + field(72, 72);
}

// A list line of a subscribed area as varno writes it: the description
// padded to 36 and the uplink's marker.
std::string Active(const std::string& area, const std::string& desc, char marker) {
  return area + " " + desc + std::string(36 - desc.size(), ' ') + marker + "\r\n";
}
// A row of the subscribed-areas list as the pane shows it: the area name
// padded to 36, then its uplink.
std::string Subscribed(const std::string& area, const std::string& uplink) {
  return area + std::string(36 - area.size(), ' ') + uplink;
}

// The uplink's reply `from` with `marks` applied: each pair replaces a
// line start of its area list (the uplink's own layout) with another.
std::string Reply(const std::string& from,
                  const std::vector<std::pair<std::string, std::string>>& marks) {
  std::string m = ReadFile(kExamples + "/netmail/" + from);
  for (const auto& [before, after] : marks) {
    const size_t at = m.find("\r" + before);
    if (at == std::string::npos) return {};
    m.replace(at + 1, before.size(), after);
  }
  return m;
}

TEST(KestaRequestsTmux, MarkEnterReplyAndTheNewStates) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ExampleMailbox(dir));
  const std::string net = dir / "netmail";
  // 1.msg to 5.msg come with the example, 6.msg is varno's report.
  ASSERT_TRUE(test::Exists(net + "/6.msg"));
  {
    Kesta k(dir.path());
    // Without kesta.col the default colours come after their message.
    ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
    ASSERT_TRUE(k.WaitFor("Zeile    1")) << k.Screen();

    // <L> on the first line orders the list of its uplink at once.
    k.Type("l");
    ASSERT_TRUE(k.WaitFor("Liste bestellt bei 2:240/5")) << k.Screen();
    k.Type("x");
    ASSERT_TRUE(Kesta::Poll(10, [&] { return test::Exists(net + "/7.msg"); }));

    // Two areas of the main link, one to subscribe, one with rescan; at
    // the neighbour hub one to subscribe and a subscribed one to leave.
    // Both areas of the main link stand in the first of its two pieces.
    ASSERT_TRUE(k.SearchTo("ABLED.GER", "Verf")) << k.Screen();
    k.Type("+");
    ASSERT_TRUE(k.StatusShows("MODEM.GER", "Bestellt")) << k.Screen();
    ASSERT_TRUE(k.SearchTo("NETZPOLITIK.GER", "Verf")) << k.Screen();
    k.Type("&");
    ASSERT_TRUE(k.SearchTo("KOCHEN.GER", "Verf")) << k.Screen();
    k.Type("+");
    ASSERT_TRUE(k.SearchTo("BOERSE.GER", "Bestellt")) << k.Screen();
    k.Type("-");
    ASSERT_TRUE(k.StatusShows("HUMOR.GER", "Verf")) << k.Screen();

    k.Keys("Enter");
    ASSERT_TRUE(k.WaitFor("Erstelle Mail(s)...")) << k.Screen();
    ASSERT_TRUE(k.WaitFor("Echolistupdate (J/N) ?")) << k.Screen();
    EXPECT_TRUE(k.WaitFor("%LIST an die Mails anfügen?")) << k.Screen();
    k.Type("j");
    k.Keys("Enter");
    ASSERT_TRUE(Kesta::Poll(10, [&] { return test::Exists(net + "/9.msg"); })) << k.Screen();
    // Back in the list, the marks are gone: Esc leaves without a question.
    ASSERT_TRUE(k.StatusShows("HUMOR.GER", "Verf")) << k.Screen();
    k.Keys("Escape");
    ASSERT_TRUE(k.WaitFor("Beenden...")) << k.Screen();
    EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
  }
  EXPECT_EQ(HeaderNames(net + "/7.msg"), "Hans Muster|Areafix|GEHEIM1");
  EXPECT_EQ(RequestText(net + "/7.msg"),
            "\x01INTL 2:240/5 2:240/99\n\x01"
            "FMPT 0\n\x01MSGID: 2:240/99.0 <serial>\n\x01PID: KESTA\n"
            "%LIST\n\n--- KESTA 1.40\n\n" +
                std::string(1, '\0'));
  EXPECT_EQ(HeaderNames(net + "/8.msg"), "Hans Muster|Areafix|GEHEIM1");
  // The run of the main link ends on a subscribe: its PID carries the
  // version.
  EXPECT_EQ(RequestText(net + "/8.msg"),
            "\x01INTL 2:240/5 2:240/99\n\x01"
            "FMPT 0\n\x01MSGID: 2:240/99.0 <serial>\n\x01PID: KESTA 1.40\n"
            "+ABLED.GER\n+NETZPOLITIK.GER, R\n%LIST\n\n--- KESTA 1.40\n\n" +
                std::string(1, '\0'));
  EXPECT_EQ(HeaderNames(net + "/9.msg"), "Hans Muster|Areafix|GEHEIM2");
  EXPECT_EQ(RequestText(net + "/9.msg"),
            "\x01INTL 2:240/10 2:240/99\n\x01"
            "FMPT 0\n\x01MSGID: 2:240/99.0 <serial>\n\x01PID: KESTA\n"
            "+KOCHEN.GER\n-BOERSE.GER\n%LIST\n\n--- KESTA 1.40\n\n" +
                std::string(1, '\0'));
  EXPECT_FALSE(test::Exists(net + "/10.msg"));

  // The answers, each in its uplink's layout: the main link marks its
  // subscribed areas with "+" in column 1, the hub with "*".
  const std::string haupt =
      Reply("2.msg", {{" ABLED.GER", "+ABLED.GER"}, {" NETZPOLITIK.GER", "+NETZPOLITIK.GER"}});
  const std::string nachbar =
      Reply("3.msg", {{"  KOCHEN.GER", "* KOCHEN.GER"}, {"* BOERSE.GER", "  BOERSE.GER"}});
  ASSERT_FALSE(haupt.empty());
  ASSERT_FALSE(nachbar.empty());
  WriteFile(net + "/10.msg", haupt);
  WriteFile(net + "/11.msg", nachbar);

  // varno's next run: the last one was in the morning (the stamp stands for
  // its marker). Our requests (origin 2:240/99, no uplink) are skipped.
  const test::RunResult v =
      RunIn(dir.path(), test::kVarno + " varno.ini " + test::StampKeyAgo(3600));
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_NE(v.out.find(", 5 neu, scanne...\n...xx\n"), std::string::npos) << v.out;
  const std::string lists = ReadFile(dir / "lists/haupt.001") + ReadFile(dir / "lists/haupt.002");
  EXPECT_NE(lists.find(Active("ABLED.GER", "Behinderte und Computer", '*')), std::string::npos)
      << lists;
  EXPECT_NE(ReadFile(dir / "lists/nachbar.001")
                .find(Active("KOCHEN.GER", "Rezepte, Kochen und Backen", '~')),
            std::string::npos);

  // The next start of kesta shows the new states.
  {
    Kesta k(dir.path());
    ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
    ASSERT_TRUE(k.WaitFor("Zeile    1")) << k.Screen();
    EXPECT_TRUE(k.SearchTo("ABLED.GER", "Bestellt")) << k.Screen();
    EXPECT_TRUE(k.SearchTo("NETZPOLITIK.GER", "Bestellt")) << k.Screen();
    EXPECT_TRUE(k.SearchTo("KOCHEN.GER", "Bestellt")) << k.Screen();
    EXPECT_TRUE(k.SearchTo("BOERSE.GER", "Verf")) << k.Screen();
    // The subscribed-areas list at the end names them with their uplinks.
    k.Keys("End");
    ASSERT_TRUE(k.WaitFor("Bestellte_Areas")) << k.Screen();
    const std::string screen = k.Screen();
    for (const std::string& line :
         {Subscribed("ABLED.GER", "2:240/5"), Subscribed("NETZPOLITIK.GER", "2:240/5"),
          Subscribed("KOCHEN.GER", "2:240/10")})
      EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
    EXPECT_EQ(screen.find(Subscribed("BOERSE.GER", "2:240/10")), std::string::npos) << screen;
    k.Keys("Escape");
    EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
  }
}

TEST(KestaRequestsTmux, MissingMailboxConfigurationKeepsTheMarks) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ExampleMailbox(dir));
  fs::remove(dir / "mailbox.cfg");
  Kesta k(dir.path());
  ASSERT_TRUE(k.WaitFor("Zeile    1")) << k.Screen();
  ASSERT_TRUE(k.SearchTo("ABLED.GER", "Verf")) << k.Screen();
  k.Type("+");
  ASSERT_TRUE(k.EnterRequests(false)) << k.Screen();
  // The notice names the file; a key brings the list back.
  ASSERT_TRUE(k.WaitFor("Mailbox-Konfiguration nicht lesbar: ")) << k.Screen();
  EXPECT_NE(k.Screen().find("mailbox.cfg"), std::string::npos) << k.Screen();
  EXPECT_FALSE(test::Exists(dir / "netmail/7.msg"));
  k.Type("x");
  // The mark is still set: with the file back, Enter writes its request.
  fs::copy_file(kExamples + "/mailbox.cfg", dir / "mailbox.cfg");
  ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
  ASSERT_TRUE(k.EnterRequests(false)) << k.Screen();
  ASSERT_TRUE(k.Poll(
      20,
      [&] { return RequestText(dir / "netmail/7.msg").find("+ABLED.GER\n") != std::string::npos; }))
      << RequestText(dir / "netmail/7.msg") << k.Screen();
  k.Keys("Escape");
  EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
}

// <L> writes its request, and records it as open, before its notice says
// so: the notice tells the truth while it waits for its key, a kill then
// loses nothing, and "l, Down, l, Down" sends exactly two requests (each
// Down closes a notice). The files box shows the open %LIST.
TEST(KestaRequestsTmux, ListRequestWrittenBeforeItsNotice) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ExampleMailbox(dir));
  const std::string net = dir / "netmail";
  const std::string record = dir / "lists/kesta.anf";
  const std::string when = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
  const std::string list_request =
      "\x01INTL 2:240/5 2:240/99\n\x01"
      "FMPT 0\n\x01MSGID: 2:240/99.0 <serial>\n\x01PID: KESTA\n"
      "%LIST\n\n--- KESTA 1.40\n\n" +
      std::string(1, '\0');
  {
    Kesta k(dir.path());
    ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
    ASSERT_TRUE(k.WaitFor("Zeile    1")) << k.Screen();
    k.Type("l");
    ASSERT_TRUE(k.WaitFor("Liste bestellt bei 2:240/5")) << k.Screen();
    // The notice still waits for its key: the request is there already.
    EXPECT_EQ(RequestText(net + "/7.msg"), list_request);
    EXPECT_TRUE(std::regex_match(ReadFile(record), std::regex("2:240/5 % " + when + " %LIST\r\n")))
        << ReadFile(record);
    k.Keys("Down");
    ASSERT_TRUE(Kesta::Poll(10, [&] {
      return k.Screen().find("Liste bestellt bei") == std::string::npos;
    })) << k.Screen();
    k.Type("l");
    ASSERT_TRUE(k.WaitFor("Liste bestellt bei 2:240/5")) << k.Screen();
    k.Keys("Down");
    ASSERT_TRUE(Kesta::Poll(10, [&] {
      return k.Screen().find("Liste bestellt bei") == std::string::npos;
    })) << k.Screen();
    // Each Down closed a notice: the cursor stays, and there are two requests.
    EXPECT_TRUE(k.WaitFor("Zeile    1", 1)) << k.Screen();
    EXPECT_EQ(RequestText(net + "/8.msg"), list_request);
    EXPECT_FALSE(test::Exists(net + "/9.msg"));
    // The record keeps the newer one.
    EXPECT_TRUE(std::regex_match(ReadFile(record), std::regex("2:240/5 % " + when + " %LIST\r\n")))
        << ReadFile(record);

    k.Type("f");
    ASSERT_TRUE(k.WaitFor(" Offene Anforderungen ", 10)) << k.Screen();
    const std::vector<std::string> rows = k.Rows();
    EXPECT_NE(rows[10].find("2:240/5"), std::string::npos) << k.Screen();
    EXPECT_TRUE(std::regex_search(rows[11], std::regex("  %LIST +[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} "
                                                       "angefordert")))
        << k.Screen();
    k.Type("x");
    ASSERT_TRUE(Kesta::Poll(10, [&] {
      return k.Screen().find("Offene Anforderungen") == std::string::npos;
    })) << k.Screen();

    // A third one, and kesta is killed while its notice waits.
    k.Type("l");
    ASSERT_TRUE(k.WaitFor("Liste bestellt bei 2:240/5")) << k.Screen();
  }
  EXPECT_EQ(RequestText(net + "/9.msg"), list_request);
  EXPECT_FALSE(test::Exists(net + "/10.msg"));
}

// kesta shows what it will send: an area whose tag is longer than the 35
// characters of the list's name column stands whole in the status area
// (what does not fit its row continues right of the state and the
// action), and the request carries the whole tag. The line of an uplink
// without a list names its address and note whole, and the files box
// names that uplink.
TEST(KestaRequestsTmux, LongTagsAndTheUplinkWithoutAList) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ExampleMailbox(dir));
  const std::string tag60 = "A.VERY.LONG.AREA.TAG.FOR.TESTING.THE.STATUS.AREA.OF.KESTA.60";
  const std::string tag90 =
      "B.VERY.LONG.AREA.TAG.FOR.TESTING.THE.STATUS.AREA.OF.KESTA.WHICH.WRAPS.ONTO.THE.NEXT.ROW.90";
  ASSERT_EQ(tag60.size(), 60u);
  ASSERT_EQ(tag90.size(), 90u);
  WriteFile(dir / "lists/sonder.001", ReadFile(dir / "lists/sonder.001") + tag60 +
                                          " Sechzig Zeichen\r\n" + tag90 + " Neunzig Zeichen\r\n");
  std::string ini = ReadFile(dir / "varno.ini");
  const size_t linked = ini.find("Linked lists\\bestellt");
  ASSERT_NE(linked, std::string::npos);
  ini.insert(linked,
             "2:2432/2000.123 lists\\neu formats\\haupt.fmt Neuer_Uplink_mit_langer_Notiz\r\n");
  WriteFile(dir / "varno.ini", ini);
  const std::string no_list = "--- Keine Liste von 2:2432/2000.123 Neuer Uplink mit langer Notiz";
  ASSERT_GT(no_list.size(), 3 + 36u);  // longer than the description's column

  Kesta k(dir.path());
  ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
  ASSERT_TRUE(k.WaitFor("Zeile    1")) << k.Screen();
  auto search = [&](const std::string& text) {
    k.Keys("Home");
    if (!k.WaitFor("Zeile    1", 1)) return false;
    k.Type("s");
    if (!k.WaitFor("Suche nach:")) return false;
    k.Type(text);
    k.Keys("Enter");
    return k.WaitFor("Suche    " + text, 6);
  };
  ASSERT_TRUE(search("A.VERY.LONG.")) << k.Screen();
  ASSERT_TRUE(k.WaitFor("Area     " + tag60, 3)) << k.Screen();
  EXPECT_EQ(k.Row(3), "Area     " + tag60);
  EXPECT_EQ(k.Row(4), "Status   Verfügbar");

  // 71 characters on its row, the rest from column 39 on the next.
  ASSERT_TRUE(search("B.VERY.LONG.")) << k.Screen();
  ASSERT_TRUE(k.WaitFor("Area     " + tag90.substr(0, 71), 3)) << k.Screen();
  EXPECT_EQ(k.Row(4), "Status   Verfügbar" + std::string(20, ' ') + tag90.substr(71));
  EXPECT_EQ(k.Row(5), "Aktion   keine");
  // The list keeps its column of 35.
  EXPECT_NE(k.Screen().find("║ " + std::string("  ") + tag90.substr(0, 35) + " Neunzig Zeichen"),
            std::string::npos)
      << k.Screen();
  k.Type("+");
  // A short name after it: nothing of the long one stays.
  ASSERT_TRUE(k.Poll(10, [&] { return k.Row(1) != "Zeile    1" && k.Row(3).size() < 46; }))
      << k.Screen();
  EXPECT_EQ(k.Row(4).find("WRAPS"), std::string::npos) << k.Screen();
  EXPECT_EQ(k.Row(4).size(), std::string("Status   Nicht verfügbar, keine Area").size())
      << k.Screen();

  ASSERT_TRUE(k.EnterRequests(false)) << k.Screen();
  ASSERT_TRUE(k.Poll(20, [&] {
    return RequestText(dir / "netmail/7.msg").find("+" + tag90 + "\n") != std::string::npos;
  })) << RequestText(dir / "netmail/7.msg");

  // The uplink without a list: its line names address and note whole.
  k.Keys("End");
  ASSERT_TRUE(k.WaitFor("Bestellte_Areas")) << k.Screen();
  EXPECT_NE(k.Screen().find("║   " + no_list + std::string(72 - no_list.size(), ' ') + " ║"),
            std::string::npos)
      << k.Screen();
  k.Type("f");
  ASSERT_TRUE(k.WaitFor(" Files in use ", 10)) << k.Screen();
  const std::vector<std::string> rows = k.Rows();
  size_t at = 0;
  while (at < rows.size() && rows[at].find("(keine Liste)") == std::string::npos) ++at;
  ASSERT_LT(at + 1, rows.size()) << k.Screen();
  EXPECT_NE(rows[at + 1].find("2:2432/2000.123"), std::string::npos) << k.Screen();
  k.Type("x");
  ASSERT_TRUE(k.Poll(10, [&] { return k.Screen().find("Files in use") == std::string::npos; }))
      << k.Screen();
  k.Keys("Escape");
  EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
}

// NETMAIL_PATH names a directory that is not there (a typo, a disk not
// mounted): Enter and <L> each give a notice naming it, and kesta goes on
// with every mark; once the directory is there, Enter sends them.
TEST(KestaRequestsTmux, NetmailDirectoryMissingKeepsTheMarks) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ExampleMailbox(dir));
  std::string ini = ReadFile(dir / "varno.ini");
  const size_t at = ini.find("NETMAIL_PATH netmail\\");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 21, "NETMAIL_PATH verloren\\");
  WriteFile(dir / "varno.ini", ini);
  Kesta k(dir.path());
  ASSERT_TRUE(k.WaitFor("Zeile    1")) << k.Screen();
  ASSERT_TRUE(k.SearchTo("ABLED.GER", "Verf")) << k.Screen();
  k.Type("+");
  ASSERT_TRUE(k.StatusShows("MODEM.GER", "Bestellt")) << k.Screen();
  k.Keys("Enter");
  ASSERT_TRUE(k.WaitFor("NETMAIL_PATH nicht gefunden oder nicht lesbar: ")) << k.Screen();
  EXPECT_NE(k.Screen().find("verloren"), std::string::npos) << k.Screen();
  // Nothing is asked when nothing can be written.
  EXPECT_EQ(k.Screen().find("Echolistupdate"), std::string::npos) << k.Screen();
  k.Type("x");
  ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
  ASSERT_TRUE(Kesta::Poll(10, [&] {
    return k.Screen().find("NETMAIL_PATH nicht gefunden") == std::string::npos;
  })) << k.Screen();
  k.Type("l");
  ASSERT_TRUE(k.WaitFor("NETMAIL_PATH nicht gefunden oder nicht lesbar: ")) << k.Screen();
  EXPECT_EQ(k.Screen().find("Liste bestellt bei"), std::string::npos) << k.Screen();
  k.Type("x");
  ASSERT_TRUE(Kesta::Poll(10, [&] {
    return k.Screen().find("NETMAIL_PATH nicht gefunden") == std::string::npos;
  })) << k.Screen();
  EXPECT_FALSE(test::Exists(dir / "verloren"));
  EXPECT_EQ(k.Screen().find("Unbekannter Fehler"), std::string::npos) << k.Screen();

  // The disk is there again: the mark is still set and goes out.
  fs::create_directory(dir / "verloren");
  ASSERT_TRUE(k.EnterRequests(true)) << k.Screen();
  // 1.msg stands for the tosser's highwater mark: the request is 2.msg.
  ASSERT_TRUE(k.Poll(20,
                     [&] {
                       return RequestText(dir / "verloren/2.msg").find("+ABLED.GER\n%LIST\n") !=
                              std::string::npos;
                     }))
      << RequestText(dir / "verloren/2.msg") << k.Screen();
  ASSERT_TRUE(k.StatusShows("MODEM.GER", "Bestellt")) << k.Screen();
  k.Keys("Escape");
  ASSERT_TRUE(k.WaitFor("Beenden...")) << k.Screen();
  EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
}

// "kesta /L" for a netmail directory that is not there: the message names
// it, status 2, nothing written.
TEST(KestaRequests, ListRequestWithoutNetmailDirectoryIsASetupStop) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(ExampleMailbox(dir));
  std::string ini = ReadFile(dir / "varno.ini");
  const size_t at = ini.find("NETMAIL_PATH netmail\\");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 21, "NETMAIL_PATH verloren\\");
  WriteFile(dir / "varno.ini", ini);
  const test::RunResult r =
      RunIn(dir.path(), test::ShellQuote(std::string(VK_BUILD_DIR) + "/kesta") +
                            " /L 2:240/5 varno.ini </dev/null");
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("KESTA: NETMAIL_PATH "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("verloren"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" nicht gefunden oder nicht lesbar."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Unbekannter Fehler"), std::string::npos) << r.out;
  EXPECT_FALSE(test::Exists(dir / "verloren"));
  EXPECT_FALSE(test::Exists(dir / "lists/kesta.anf"));

  // With the directory there the request is written and recorded as open.
  fs::create_directory(dir / "verloren");
  const test::RunResult w =
      RunIn(dir.path(), test::ShellQuote(std::string(VK_BUILD_DIR) + "/kesta") +
                            " /L 2:240/5 varno.ini </dev/null");
  EXPECT_EQ(w.status, 0) << w.out << w.err;
  EXPECT_NE(w.out.find("KESTA: Liste bestellt bei 2:240/5: "), std::string::npos) << w.out;
  EXPECT_TRUE(std::regex_match(ReadFile(dir / "lists/kesta.anf"),
                               std::regex("2:240/5 % [0-9-]{10} [0-9:]{8} %LIST\r\n")))
      << ReadFile(dir / "lists/kesta.anf");
}

}  // namespace
}  // namespace vk
