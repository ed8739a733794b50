// varno as a schedule runs it and as a new operator meets it: a netmail
// directory that is not there stops the run; without a terminal the reject
// file is not shown in the editor; outside a UTF-8 locale the German
// letters are written with ASCII letters; a list asked for twice holds
// every area once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/e2e/varno_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

const std::string kVarno = std::string(VK_BUILD_DIR) + "/varno";
const std::string kSource = VK_SOURCE_DIR;

// A mailbox with the uplink 2:240/1 (format `format`) and `summary` lines
// for [Summary].
void MakeBox(const TempDir& t, const std::string& format, const std::vector<std::string>& summary) {
  test::MakeMailboxDirs(t.path(), true);
  std::vector<std::string> settings = summary;
  // The keys that `summary` does not set get these values.
  for (const std::string d : {"NETMAIL_PATH net", "REJECTFILE_PATH logs/reject.txt", "LINESIZE 1000",
                              "GENERATE_NETMAIL NO", "LASTSCAN NO"}) {
    const std::string key = d.substr(0, d.find(' ') + 1);
    if (std::none_of(summary.begin(), summary.end(),
                     [&](const std::string& l) { return l.starts_with(key); }))
      settings.push_back(d);
  }
  WriteFile(t / "varno.ini",
            CrLf(test::Configuration({"2:240/1 lists/up1 " + format + " Haupt",
                                      "Linked lists/linked " + format + " Bestellt"},
                                     settings)));
}

void PlusFormat(const TempDir& t) { WriteFile(t / "up1.fmt", CrLf(test::PlusFormat())); }

std::string Reply(const std::string& subject, const std::vector<std::string>& body) {
  return test::AreafixReply("2:240/5", "2:240/1", subject, body);
}

TEST(VarnoScheduleTest, NetmailDirectoryThatIsNotThere) {
  const struct {
    const char* label;
    std::string netmail;  // NETMAIL_PATH
    std::string prepare;  // shell command run in the mailbox first
    int status;
    bool stop_line;
  } cases[] = {
      {"no such directory", "nowhere", "", 2, true},
      {"a file of that name", "afile", ": > afile", 2, true},
      {"a directory without lastread", "empty", "mkdir empty", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    PlusFormat(t);
    MakeBox(t, "up1.fmt", {"NETMAIL_PATH " + c.netmail});
    WriteFile(t / "logs/reject.txt", "from the last run\r\n");
    if (!c.prepare.empty()) {
      ASSERT_EQ(RunIn(t.path(), c.prepare).status, 0);
    }
    auto r = RunIn(t.path(), "LC_ALL=C.UTF-8 " + kVarno);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find("Finde NetMailPath nicht, bitte Datei LASTREAD prüfen.\n"),
              std::string::npos)
        << r.out;
    const std::string stop = "NETMAIL_PATH " + c.netmail + "/ nicht gefunden oder nicht lesbar.\n";
    EXPECT_EQ(r.out.find(stop) != std::string::npos, c.stop_line) << r.out;
    EXPECT_EQ(r.out.find("Kann leider nicht weitermachen...\n") != std::string::npos, c.stop_line)
        << r.out;
    // A stopped run touches nothing: the reject file of the last run stays,
    // no marker is written.
    EXPECT_EQ(ReadFile(t / "logs/reject.txt") == "from the last run\r\n", c.stop_line);
    EXPECT_EQ(test::Exists(t / "logs/varno.scn"), !c.stop_line);
  }
}

// A stamp on the command line that is none would select no message: the
// run stops before anything is touched. Digits only, up to ten, count.
TEST(VarnoScheduleTest, StampOnTheCommandLine) {
  const struct {
    std::string stamp;
    std::string lastscan;
    int status;
  } cases[] = {{"2612x", "YES", 2},
               {"26122103501", "YES", 2},
               {"2001010000", "YES", 0},
               {"20", "YES", 0},
               // LASTSCAN NO examines every message; the stamp does not count.
               {"2612x", "NO", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp + " " + c.lastscan);
    TempDir t;
    PlusFormat(t);
    MakeBox(t, "up1.fmt", {"LASTSCAN " + c.lastscan});
    WriteFile(t / "logs/reject.txt", "from the last run\r\n");
    WriteFile(t / "net/3.msg", Reply("Area list", {"+FIDO.GER                    Fido"}));
    auto r = RunIn(t.path(), "LC_ALL=C.UTF-8 " + kVarno + " varno.ini " + c.stamp);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const bool stop = c.status == 2;
    EXPECT_EQ(r.out.find("Zeitpunkt " + c.stamp + " ist nicht JJMMTTHHMM (bis zu zehn Ziffern).\n") !=
                  std::string::npos,
              stop)
        << r.out;
    EXPECT_EQ(test::Exists(t / "lists/up1.001"), !stop);
    EXPECT_EQ(ReadFile(t / "logs/reject.txt") == "from the last run\r\n", stop);
  }
}

// From a schedule (no terminal at all, as cron starts it) the editor is not
// started, whatever LIST_REJECTFILE says; the log names the reject file.
TEST(VarnoScheduleTest, NoEditorWithoutATerminal) {
  for (const std::string list : {"YES", "ASK"}) {
    SCOPED_TRACE(list);
    TempDir t;
    PlusFormat(t);
    const std::string record = t / "editor-args.txt";
    const std::string editor = t / "editor.sh";
    WriteFile(editor, "#!/bin/sh\necho \"$@\" >> '" + record + "'\n");
    chmod(editor.c_str(), 0755);
    MakeBox(t, "up1.fmt", {"LIST_REJECTFILE " + list, "EDITOR " + editor, "WAIT_AFTER 0"});
    WriteFile(t / "net/3.msg", Reply("Area list", {"+FIDO.GER                    Fido"}));
    auto r = RunIn(t.path(), "LC_ALL=C.UTF-8 setsid -w " + kVarno, "j");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(test::Exists(record)) << ReadFile(record);
    EXPECT_NE(r.out.find("\nKein Terminal, Reject-Datei nicht angezeigt: logs/reject.txt\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Reject-Datei ansehen"), std::string::npos) << r.out;
    // Started by hand, the same run shows it.
    auto by_hand = test::RunWithTerminal(t.path(), "LC_ALL=C.UTF-8 " + kVarno, "j");
    EXPECT_EQ(by_hand.status, 0) << by_hand.out << by_hand.err;
    EXPECT_EQ(ReadFile(record), "logs/reject.txt\n");
  }
}

// The console output in a locale that is not UTF-8: "ü" as "ue", no byte
// above 127.
TEST(VarnoScheduleTest, GermanLettersOutsideUtf8) {
  const struct {
    const char* locale;
    std::string notice;
  } cases[] = {
      {"C", "Finde NetMailPath nicht, bitte Datei LASTREAD pruefen.\n"},
      {"C.UTF-8", "Finde NetMailPath nicht, bitte Datei LASTREAD prüfen.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    TempDir t;
    PlusFormat(t);
    MakeBox(t, "up1.fmt", {});
    std::remove((t / "net/lastread").c_str());
    auto r = RunIn(t.path(), std::string("LANG= LC_ALL=") + c.locale + " " + kVarno);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.notice), std::string::npos) << r.out;
    if (std::string(c.locale) == "C") {
      EXPECT_NE(r.out.find(" Sek. zum lesen von    0 Mails benoetigt.\n"), std::string::npos)
          << r.out;
      EXPECT_TRUE(std::all_of(r.out.begin(), r.out.end(), [](char ch) {
        return static_cast<unsigned char>(ch) < 128;
      })) << r.out;
    }
  }
}

// A list asked for twice comes twice; with AREAFIX_LIST_PART (hpt numbers
// the parts of a split reply " (1)", " (2)" behind the subject) the newer
// list replaces the older of the same run, and its parts are joined. A
// format without the key joins every reply, as before.
TEST(VarnoScheduleTest, NewerListReplacesTheOlder) {
  const struct {
    const char* label;
    std::string part_key;
    std::vector<std::string> areas;
  } cases[] = {
      {"parts numbered behind the subject",
       "AREAFIX_LIST_PART ' (#)'",
       {"NEW.ONE", "NEW.TWO", "NEW.THREE"}},
      {"without the key", "", {"OLD.ONE", "OLD.TWO", "NEW.ONE", "NEW.TWO", "NEW.THREE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    PlusFormat(t);
    if (!c.part_key.empty()) WriteFile(t / "up1.fmt", ReadFile(t / "up1.fmt") + CrLf({c.part_key}));
    MakeBox(t, "up1.fmt", {});
    const std::string subject = "Areafix reply: list request";
    WriteFile(t / "net/3.msg", Reply(subject + " (1)", {"+OLD.ONE                     Eins"}));
    WriteFile(t / "net/4.msg", Reply(subject + " (2)", {"+OLD.TWO                     Zwei"}));
    WriteFile(t / "net/10.msg", Reply(subject + " (1)", {"+NEW.ONE                     Eins"}));
    WriteFile(t / "net/11.msg", Reply(subject + " (2)", {"+NEW.TWO                     Zwei"}));
    WriteFile(t / "net/12.msg", Reply(subject + " (3)", {"+NEW.THREE                   Drei"}));
    auto r = RunIn(t.path(), "LC_ALL=C.UTF-8 " + kVarno);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("5 neu, scanne...\nxxxxx\n"), std::string::npos) << r.out;
    std::vector<std::string> names;
    const std::string list = ReadFile(t / "lists/up1.001");
    for (size_t a = 0, b; (b = list.find("\r\n", a)) != std::string::npos; a = b + 2)
      names.push_back(list.substr(a, list.find(' ', a) - a));
    EXPECT_EQ(names, c.areas) << list;
  }
}

// The two keys hold only for the format file that sets them: an uplink
// whose file has neither reads its replies as before, also after a reply
// of an uplink whose file sets them.
TEST(VarnoScheduleTest, KeysOfOneFormatFileOnly) {
  TempDir t;
  PlusFormat(t);
  WriteFile(t / "up2.fmt", ReadFile(t / "up1.fmt"));
  WriteFile(t / "up1.fmt", ReadFile(t / "up1.fmt") +
                               CrLf({"SKIP_LINES_AFTER_KLUDGE 0", "AREAFIX_LIST_PART ' (#)'"}));
  MakeBox(t, "up1.fmt", {});
  std::string ini = ReadFile(t / "varno.ini");
  ini.insert(ini.find("Linked "), "2:240/2 lists/up2 up2.fmt Neben\r\n");
  WriteFile(t / "varno.ini", ini);
  auto reply = [](const std::string& origin, const std::string& area, bool greeting) {
    std::vector<std::string> lines = {"\x01INTL 2:240/5 " + origin, "\x01MSGID: " + origin + " 1"};
    if (greeting) lines.insert(lines.end(), {"\x01PID: x", "Hallo"});
    lines.push_back("+" + area + std::string(28 - area.size(), ' ') + "Text");
    return test::StoredMessage("Areafix", "Op", "list (1)", lines);
  };
  WriteFile(t / "net/3.msg", reply("2:240/1", "EINS.A", false));
  WriteFile(t / "net/4.msg", reply("2:240/1", "ZWEI.A", false));
  WriteFile(t / "net/5.msg", reply("2:240/2", "EINS.B", true));
  WriteFile(t / "net/6.msg", reply("2:240/2", "ZWEI.B", true));
  WriteFile(t / "net/7.msg", reply("2:240/2", "DREI.B", false));
  auto r = RunIn(t.path(), "LC_ALL=C.UTF-8 " + kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string pad(32, ' ');
  // 2:240/1: nothing skipped, the newer list replaces the older.
  EXPECT_EQ(ReadFile(t / "lists/up1.001"), CrLf({"ZWEI.A Text" + pad + "*"}));
  // 2:240/2 as before: three lines skipped, every reply joined; an area
  // among the skipped lines is named in the reject file.
  EXPECT_EQ(ReadFile(t / "lists/up2.001"),
            CrLf({"EINS.B Text" + pad + "*", "ZWEI.B Text" + pad + "*"}));
  EXPECT_NE(ReadFile(t / "logs/reject.txt").find("+DREI.B"), std::string::npos);
}

// A later part whose start the previous run converted (the tosser stored
// it while that run went on) continues the uplink's list.
TEST(VarnoScheduleTest, LaterPartInTheNextRun) {
  TempDir t;
  PlusFormat(t);
  WriteFile(t / "up1.fmt", ReadFile(t / "up1.fmt") + CrLf({"AREAFIX_LIST_PART ' (#)'"}));
  MakeBox(t, "up1.fmt", {"LINESIZE 1"});
  const std::string subject = "Areafix reply: list request";
  WriteFile(t / "net/10.msg", Reply(subject + " (1)", {"+NEW.ONE                     Eins",
                                                       "+NEW.TWO                     Zwei"}));
  auto r1 = RunIn(t.path(), "LC_ALL=C.UTF-8 " + kVarno);
  ASSERT_EQ(r1.status, 0) << r1.out << r1.err;
  ASSERT_TRUE(test::Exists(t / "lists/up1.002"));
  std::remove((t / "net/10.msg").c_str());
  WriteFile(t / "net/11.msg", Reply(subject + " (2)", {"+NEW.THREE                   Drei"}));
  auto r2 = RunIn(t.path(), "LC_ALL=C.UTF-8 " + kVarno);
  ASSERT_EQ(r2.status, 0) << r2.out << r2.err;
  EXPECT_NE(r2.out.find("1 neu, scanne...\nx\n"), std::string::npos) << r2.out;
  std::string list;
  for (const char* piece : {"001", "002", "003"}) list += ReadFile(t / ("lists/up1." + std::string(piece)));
  EXPECT_EQ(list, CrLf({"NEW.ONE Eins" + std::string(32, ' ') + "*", "NEW.TWO Zwei" + std::string(32, ' ') + "*",
                        "NEW.THREE Drei" + std::string(32, ' ') + "*"}));
  // One line a piece, and the empty piece behind them.
  EXPECT_EQ(ReadFile(t / "lists/up1.004"), "");
  EXPECT_FALSE(test::Exists(t / "lists/up1.005"));
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// Entries of the netmail directory that are no stored message: each is
// skipped and named in the reject file, and the run goes on; a line of a
// reply that is longer than any reply line is cut, so that the memory stays
// bounded, and the cut is named in the reject file.
TEST(VarnoScheduleTest, NetmailEntriesThatAreNoMessages) {
  TempDir t;
  PlusFormat(t);
  MakeBox(t, "up1.fmt", {"GENERATE_NETMAIL YES"});
  WriteFile(t / "net/3.msg",
            Reply("Area list", {"+FIDO.GER                    Fido", std::string(200000, ' ') + "X",
                                "+ZWEI.GER                    Zwei"}));
  ASSERT_EQ(symlink((t / "nowhere").c_str(), (t / "net/5.msg").c_str()), 0);
  ASSERT_EQ(mkfifo((t / "net/6.msg").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (t / "net/7.msg").c_str()), 0);
  WriteFile(t / "net/99999999999999999999.msg",
            Reply("Area list", {"+DREI.GER                    Drei"}));
  auto r = RunIn(t.path(), "LC_ALL=C.UTF-8 timeout 60 " + kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("5 neu, scanne...\nx....\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(t / "lists/up1.001"), CrLf({"FIDO.GER Fido" + std::string(32, ' ') + "*",
                                                 "ZWEI.GER Zwei" + std::string(32, ' ') + "*"}));
  const std::string reject = ReadFile(t / "logs/reject.txt");
  for (const char* name : {"5.msg", "6.msg", "7.msg", "99999999999999999999.msg"})
    EXPECT_NE(reject.find("Netmail \x81"
                          "bersprungen, keine lesbare Nachrichtendatei: " +
                          std::string(name) + "\r\n"),
              std::string::npos)
        << name;
  // The line is converted as far as it was read (here: blanks, nothing);
  // the reject file tells that its rest is missing.
  EXPECT_NE(reject.find("Zeile nach 65536 Zeichen abgeschnitten: " + std::string(40, ' ') + "\r\n"),
            std::string::npos);
  EXPECT_EQ(reject.find('X'), std::string::npos);
  // The report takes the number above the highest message number.
  EXPECT_TRUE(test::Exists(t / "net/8.msg"));
}

}  // namespace
}  // namespace vk
