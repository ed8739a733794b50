// The real varno with format files that read the replies by line
// patterns: a broken pattern, a pattern that matches nothing, a reply line
// of several megabytes, a UTF-8 reply, and the trial conversion "/T".
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/varno_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

using test::kVarno;
const std::string kShipped = std::string(VK_SOURCE_DIR) + "/examples/formats/";

// Both old texts are sentinels: a test that finds them unchanged knows the run left those files
// alone, and neither text occurs in the replies the tests send.
const std::string kOldPiece = CrLf({"OLD.AREA Aus dem letzten Lauf"});
const std::string kOldReject = CrLf({"Reject des letzten Laufs"});

// A mailbox with one uplink 2:240/5 whose format file holds `settings`,
// the list piece and reject file of an earlier run, and one reply of
// `reply` lines (charset kludge `chrs`, none when empty).
void MakeMailbox(const TempDir& t, const std::vector<std::string>& settings,
                 const std::vector<std::string>& reply, const std::string& chrs = "") {
  test::MakeMailboxDirs(t.path());
  std::vector<std::string> fmt = {"[Settings]", "AREAFIX_ID Areafix", "AREAFIX_LIST_NEW list",
                                  "ACTIVE_AREA_MARKER *"};
  // The caller's lines land at the end of [Settings], behind the common keys, so they are read as
  // keys of that section unless they open one of their own.
  fmt.insert(fmt.end(), settings.begin(), settings.end());
  WriteFile(t / "up.fmt", CrLf(fmt));
  WriteFile(t / "varno.ini",
            CrLf(test::Configuration(
                {"2:240/5 lists/up up.fmt Hub", "Linked lists/linked up.fmt Bestellt"},
                {"NETMAIL_PATH net", "REJECTFILE_PATH ./reject.txt", "LINESIZE 1000", "LASTSCAN NO",
                 "GENERATE_NETMAIL NO"})));
  WriteFile(t / "lists/up.001", kOldPiece);
  WriteFile(t / "reject.txt", kOldReject);
  // AreafixReply puts "Hallo" between the kludges and `reply`, so the first line after the kludges
  // is never a line of the test's own.
  WriteFile(t / "net/2.msg", test::AreafixReply("2:240/99", "2:240/5", "Area list", reply, chrs));
}

// The mark is one character, "+" or a space, so a line that begins with anything else is no area
// line. The lazy description leaves trailing blanks to " *$". "+FIDO.GER Deutsche Echos" gives the
// mark "+", the name "FIDO.GER" and the description "Deutsche Echos".
const char* const kArea = "AREA_LINE_PATTERN '^(?<mark>[+ ])(?<name>[^ ]+) +(?<desc>.*?) *$'";

// Two uplinks with patterns of their own whose replies come in turns: each
// reply is read by its own uplink's patterns.
TEST(VarnoPatternsTest, UplinksWithOwnPatternsInTurns) {
  TempDir t;
  MakeMailbox(t, {kArea}, {"+EINS.A Erste"});
  // The second uplink's layout shares no line with kArea: "EINS.B: Erste ja" has neither "+" nor a
  // space in front, and "+EINS.A Erste" has no colon. A reply read by the wrong uplink's pattern
  // would therefore yield no area. Here the mark is the optional " ja" at the end, which the lazy
  // description leaves out.
  WriteFile(
      t / "up2.fmt",
      CrLf({"[Settings]", "AREAFIX_ID Areafix", "AREAFIX_LIST_NEW list", "ACTIVE_AREA_MARKER *",
            "AREA_LINE_PATTERN '^(?<name>[^ :]+): (?<desc>.*?)(?<mark> ja)? *$'"}));
  std::string ini = ReadFile(t / "varno.ini");
  // The new node must stand inside [Node and filename], so it goes in ahead of the "Linked" entry.
  // The space in the search text keeps the match on that entry's keyword.
  ini.insert(ini.find("Linked "), "2:240/6 lists/up2 up2.fmt Neben\r\n");
  WriteFile(t / "varno.ini", ini);
  auto reply = [](const std::string& origin, const std::string& line) {
    return test::StoredMessage("Areafix", "Op", "Area list",
                               {"\x01INTL 2:240/99 " + origin, "\x01MSGID: " + origin + " 1",
                                "\x01PID: x", "Hallo", line});
  };
  // With 2.msg from MakeMailbox the senders alternate 2:240/5, /6, /5, /6, so the patterns have to
  // change with each message and change back again.
  WriteFile(t / "net/3.msg", reply("2:240/6", "EINS.B: Erste ja"));
  WriteFile(t / "net/4.msg", reply("2:240/5", "+ZWEI.A Zweite"));
  WriteFile(t / "net/5.msg", reply("2:240/6", "ZWEI.B: Zweite"));
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string up = ReadFile(t / "lists/up.001");
  const std::string up2 = ReadFile(t / "lists/up2.001");
  for (const char* area : {"EINS.A Erste", "ZWEI.A Zweite"})
    EXPECT_NE(up.find(area), std::string::npos) << area << "\n" << up;
  EXPECT_NE(up2.find("EINS.B Erste"), std::string::npos) << up2;
  EXPECT_NE(up2.find("ZWEI.B Zweite"), std::string::npos) << up2;
  EXPECT_EQ(ReadFile(t / "reject.txt").find("EINS"), std::string::npos);
}

TEST(VarnoPatternsTest, BrokenPatternStopsBeforeAnyFileIsTouched) {
  const struct {
    const char* label;
    // This line follows a valid kArea in the format file, so the first case gives
    // AREA_LINE_PATTERN twice and still expects the broken one to be reported. Both patterns are
    // 14 characters long, so Offset 14 in the reports is the end of the pattern.
    std::string line;
    std::string report;
  } cases[] = {
      {"does not compile", "AREA_LINE_PATTERN '^(?<name>[^ ]+'",
       "Muster AREA_LINE_PATTERN: missing closing parenthesis (Offset 14)"},
      {"without its group", "CONTINUATION_LINE_PATTERN '^ +(?<rest>.*)'",
       "Muster CONTINUATION_LINE_PATTERN: Gruppe (?<text>...) fehlt (Offset 14)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeMailbox(t, {kArea, c.line}, {" AREA Beschreibung"});
    auto r = RunIn(t.path(), kVarno);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(
        r.out.find("Fehler in Datei: up.fmt\n" + c.report + "\nKann leider nicht weitermachen..."),
        std::string::npos)
        << r.out;
    // Without the scanning message the stop came before the netmail was looked at; the checks
    // below cover the files a run would write.
    EXPECT_EQ(r.out.find("scanne"), std::string::npos);
    EXPECT_EQ(ReadFile(t / "lists/up.001"), kOldPiece);
    EXPECT_EQ(ReadFile(t / "reject.txt"), kOldReject);
    EXPECT_FALSE(test::Exists(t / "varno.scn"));
  }
}

TEST(VarnoPatternsTest, PatternThatMatchesNothingRejectsEveryLine) {
  TempDir t;
  // The pattern compiles and has its name group, so the set-up accepts it and the run gets as far
  // as the reply, where no line starts with NEVER.
  MakeMailbox(t, {"AREA_LINE_PATTERN '^NEVER(?<name>x)'"},
              {"+FIDO.GER Deutsche Echos", " LINUX.GER Linux"});
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // A reply that yields no area line replaces nothing: the list of the
  // last run stays.
  EXPECT_EQ(ReadFile(t / "lists/up.001"), kOldPiece);
  const std::string reject = ReadFile(t / "reject.txt");
  // Position 0 asks for more than presence: the old reject text must be gone and the greeting must
  // not stand before the rejected lines.
  EXPECT_EQ(reject.find(CrLf({"+FIDO.GER Deutsche Echos", " LINUX.GER Linux"})), 0u) << reject;
}

TEST(VarnoPatternsTest, ReplyLineOfSeveralMegabytes) {
  TempDir t;
  std::string huge = " HUGE.AREA ";
  while (huge.size() < (5u << 20)) huge += "Beschreibung ";
  // The normal line between the two huge ones shows that the reader drops the rest of a cut line
  // and goes on at the next one, instead of taking the remainder as further lines.
  MakeMailbox(t, {kArea}, {huge, "+FIDO.GER Deutsche Echos", std::string(5u << 20, 'x')});
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string list = ReadFile(t / "lists/up.001");
  // The first list line is "HUGE.AREA " with two words of 13 characters each, blank included, 36
  // in all. The description goes on in lines that open with the byte FF and a space.
  EXPECT_TRUE(list.starts_with("HUGE.AREA Beschreibung Beschreibung \r\n\xff Beschreibung"))
      << list.substr(0, 80);
  EXPECT_NE(list.find("\r\nFIDO.GER Deutsche Echos"), std::string::npos);
  // The reader cuts a line at its limit: the huge area line keeps what was
  // read of its description, and the reject file says where each line was
  // cut; the line that no pattern takes is rejected as far as it was read.
  const std::string reject = ReadFile(t / "reject.txt");
  EXPECT_NE(reject.find("Zeile nach 65536 Zeichen abgeschnitten:  HUGE.AREA Beschreibung"),
            std::string::npos);
  // The line breaks on both sides pin the rejected text to exactly 65536 characters; the next
  // check rules out a longer run anywhere else in the file.
  EXPECT_NE(reject.find("\r\n" + std::string(65536, 'x') + "\r\n"), std::string::npos);
  EXPECT_EQ(reject.find(std::string(65537, 'x')), std::string::npos);
}

TEST(VarnoPatternsTest, Utf8RepliesArriveInCp437) {
  const struct {
    const char* label;
    std::string chrs;
    std::string desc;  // as the reply has it
    // In the first case the umlauts become their single CP437 bytes, the low opening quote becomes
    // two commas, the closing one a plain double quote, and the Chinese character, which CP437
    // lacks, a question mark. The other two cases must come through byte for byte.
    std::string listed;
  } cases[] = {
      {"UTF-8", "UTF-8 4",
       "G\xc3\xa4rten \xe2\x80\x9e"
       "Bl\xc3\xbc"
       "ten\xe2\x80\x9c \xe4\xb8\xad",
       "G\x84rten ,,Bl\x81ten\" ?"},
      {"CP437", "CP437 2", "G\x84rten", "G\x84rten"},
      {"no kludge", "", "G\x84rten", "G\x84rten"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeMailbox(t, {kArea}, {" GARTEN " + c.desc}, c.chrs);
    auto r = RunIn(t.path(), kVarno);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Comparing the whole file also shows that the old piece was replaced. The mark group took a
    // space here, so the line ends without the "*" of a subscribed area.
    EXPECT_EQ(ReadFile(t / "lists/up.001"), CrLf({"GARTEN " + c.listed}));
  }
}

TEST(VarnoPatternsTest, TrialConversionTouchesNoFile) {
  TempDir t;
  MakeMailbox(t,
              {kArea, "HEADER_LINE_PATTERN '^== (?<text>.*) =='", "HEADER_ENCLOSURE_LEFT [",
               "HEADER_ENCLOSURE_RIGHT ]"},
              {"== Technik ==", "+LINUX.GER Linux", "Totally 2 areas"});
  // The text file has no kludges and no greeting, so its first line must already count, and it
  // mixes LF with CRLF. The output still has to equal that of the stored message.
  WriteFile(t / "reply.txt", "== Technik ==\n+LINUX.GER Linux\r\nTotally 2 areas\n");
  const struct {
    const char* label;
    std::string file;
    // Text expected directly before the list. The plain text names no sender, so its head is
    // empty, and that case checks nothing about what comes before the list.
    std::string head;
  } cases[] = {
      {"stored message", "net/2.msg", "Absender laut Kludge: 2:240/5\n"},
      {"reply as text", "reply.txt", ""},
  };
  // The four list lines are a rule, the header, a second rule and the area with its "*". "Totally
  // 2 areas" fits neither pattern, as it starts with a "T", and is the one rejected line.
  const std::string shown = std::string("Listenzeilen (4):\n") + std::string(40, '-') + " " +
                            std::string(40, '-') + "\n-[Technik] Beschreibung\n" +
                            std::string(40, '-') + " " + std::string(40, '-') +
                            "\nLINUX.GER Linux                               *\nAbgelehnte Zeilen "
                            "(1):\nTotally 2 areas\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = RunIn(t.path(), kVarno + " /T up.fmt " + c.file);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.head + shown), std::string::npos) << r.out;
  }
  EXPECT_EQ(ReadFile(t / "lists/up.001"), kOldPiece);
  EXPECT_EQ(ReadFile(t / "reject.txt"), kOldReject);
  EXPECT_FALSE(test::Exists(t / "lists/up.vrl"));
  EXPECT_FALSE(test::Exists(t / "varno.scn"));

  // A message the reply test would skip is converted, with a warning.
  WriteFile(t / "robot.fmt", CrLf({"[Settings]", "AREAFIX_ID Robot", kArea}));
  // The stored message comes from "Areafix" while this format file expects "Robot". The text
  // searched for below runs on into the list heading, which proves that the conversion followed
  // the warning.
  auto skipped = RunIn(t.path(), kVarno + " /T robot.fmt net/2.msg");
  ASSERT_EQ(skipped.status, 0) << skipped.out;
  EXPECT_NE(skipped.out.find(
                "Absender oder Betreff passen nicht zu AREAFIX_ID/AREAFIX_LIST_NEW: ein Lauf "
                "w\xc3\xbcrde diese Nachricht nicht umwandeln.\nListenzeilen ("),
            std::string::npos)
      << skipped.out;
  // The counter-check: with the matching format file the same message brings no warning.
  EXPECT_EQ(RunIn(t.path(), kVarno + " /T up.fmt net/2.msg").out.find("Absender oder Betreff"),
            std::string::npos);

  auto missing = RunIn(t.path(), kVarno + " /T up.fmt none.msg");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("Datei none.msg nicht gefunden."), std::string::npos) << missing.out;
  // The switch is also taken in lower case. The message argument is left out, so the usage text
  // must come, with the same status 2 as for a file that is not there.
  auto broken = RunIn(t.path(), kVarno + " /t " + kShipped + "hpt.fmt");
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.out.find("Aufruf: VARNO /T"), std::string::npos) << broken.out;
}

}  // namespace
}  // namespace vk
