// The real varno at the end of its run and in the cross-check: the timing
// line, the reject file shown in the operator's editor and posted as a
// report netmail, the last-scan marker, the question for the cross-check,
// and "/X" on a mailbox area configuration with its lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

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
// The cross-check prints this banner again when it follows a conversion, so the tests look for it
// both at the start of the output and after the question.
const std::string kBanner = "VARNO v1.40             Echolist-Converter\n";
// Areas marked subscribed in the list pieces but absent from areas.bbs go under kHead1, areas in
// areas.bbs without a mark under kHead2. The trailing blank counts: on the screen the names follow
// it, in the reject file it stands before the CR LF.
const std::string kHead1 = "Bestellt aber nicht erhalten: ";
const std::string kHead2 = "Erhalten aber nicht bestellt: ";
const std::string kRule = "-----------------------------";
// Used with regex_match, so the marker file must consist of exactly ten digits and one CR LF.
const std::regex kMarker(R"(\d{10}\r\n)");

// An editor that records each of its arguments on a line of `record`.
std::string RecordingEditor(const TempDir& t, const std::string& record) {
  // The redirection belongs to the whole loop, so the record file comes into being as soon as the
  // editor runs, even without arguments. One line per argument shows whether a path with blanks
  // arrived in one piece. The record path stands in single quotes and must not contain one itself.
  const std::string path = t / "editor.sh";
  WriteFile(path,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record + "'\n");
  // The script is started by its path, which needs the execute bit.
  chmod(path.c_str(), 0755);
  return path;
}

// A mailbox with two uplinks in the "+NAME   description" layout, the
// subscribed-areas entry, and `summary` lines for [Summary]. The reject
// file is `reject` (a path below t).
void MakeBox(const TempDir& t, const std::vector<std::string>& summary,
             const std::string& reject = "logs/reject.txt") {
  test::MakeMailboxDirs(t.path(), true);
  // The two uplinks use different marks, "*" and "#", so a list read with the other uplink's
  // format gives a different set of subscribed areas.
  WriteFile(t / "up1.fmt", CrLf(test::PlusFormat("*")));
  WriteFile(t / "up2.fmt", CrLf(test::PlusFormat("#")));
  // The last-scan marker varno.scn is expected in the directory of the reject file, so a test that
  // passes another `reject` must look for the marker there too.
  std::vector<std::string> settings = {"NETMAIL_PATH net",
                                       "REJECTFILE_PATH " + t.path() + "/" + reject,
                                       "LINESIZE 1000", "QZ_BBS areas.bbs"};
  settings.insert(settings.end(), summary.begin(), summary.end());
  WriteFile(t / "varno.ini",
            CrLf(test::Configuration(
                {"2:240/1 lists/up1 up1.fmt Haupt", "2:240/2 lists/up2 up2.fmt Neben",
                 "Linked lists/linked up1.fmt Bestellt", "[Checking_Ignore]", "netmail"},
                settings)));
}

// `origin` picks the uplink whose list is converted: a reply from 2:240/1 gives pieces of
// lists/up1, one from 2:240/2 pieces of lists/up2.
std::string Reply(const std::string& origin, const std::vector<std::string>& body) {
  return test::AreafixReply("2:240/5", origin, "Area list", body);
}

// Marked are FIDO.GER, MISSING.GER and BOTH.GER in up1, and BOTH.GER and KOCHEN.GER in up2. Since
// areas.bbs has FIDO.GER and KOCHEN.GER, MISSING.GER and twice BOTH.GER remain as not received.
// ABLED.GER is listed without a mark and LOCAL.GER not at all, so both count as not subscribed.
// Changing a line here changes the results expected in several tests.
void WriteLists(const TempDir& t) {
  WriteFile(t / "lists/up1.001",
            CrLf({std::string(40, '-') + " " + std::string(40, '-'), "-[Allgemein] Beschreibung",
                  "FIDO.GER Deutsche Fido-Echos             *", "ABLED.GER Behinderte",
                  "MISSING.GER x                                *"}));
  WriteFile(t / "lists/up1.002", CrLf({"BOTH.GER beide                                 *"}));
  // The "*" behind FIDO.GER is no mark in up2's format. The binary case of CrossCheckOnBadInput
  // shows this: there FIDO.GER is not in areas.bbs and is reported once, for up1 alone.
  WriteFile(t / "lists/up2.001", CrLf({"BOTH.GER beide                                 #",
                                       "KOCHEN.GER k #", "FIDO.GER f *"}));
  // Some lines must yield no area: the comment, the line that starts with a blank (INDENTED.GER)
  // and the bare "5". NETMAIL is left out through the entry "netmail" under [Checking_Ignore],
  // whose different case does not matter.
  WriteFile(t / "areas.bbs", CrLf({"; Bereiche der Mailbox", "1 NETMAIL Netmail",
                                   "2   FIDO.GER   Fido", "3 KOCHEN.GER", " 4 INDENTED.GER x", "5",
                                   "6 ABLED.GER Behinderte", "7 LOCAL.GER Lokal"}));
}

TEST(VarnoFinishTest, CrossCheckOnly) {
  TempDir t;
  MakeBox(t, {});
  WriteLists(t);
  WriteFile(t / "logs/reject.txt", "from before\r\n");
  auto r = RunIn(t.path(), kVarno + " /X");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The output is compared as a whole, blanks included. lists/linked has no pieces and still gets
  // its line, with empty brackets. BOTH.GER appears twice because it is reported per uplink, not
  // merged.
  EXPECT_EQ(r.out, kBanner + "\n" + "BBS-File : areas.bbs\n" +
                       "Echo-List: lists/up1.[ 001 002 ]\n" + "           lists/up2.[ 001 ]\n" +
                       "           lists/linked.[ ]\n" + "\n" + "Diese Liste wird gespeichert in " +
                       t.path() + "/logs/reject.txt\n" + "\n" + "Abbruch: Leertaste\n" + "\n" +
                       kHead1 + "MISSING.GER, BOTH.GER, BOTH.GER  \n" + kHead2 +
                       "ABLED.GER, LOCAL.GER  \n" + "Warte 5 Sek. oder Taste drücken...\n");
  // The cross-check appends: the old line stays in front. The file has one name per line under a
  // heading and rule, where the screen joins the names with commas.
  EXPECT_EQ(ReadFile(t / "logs/reject.txt"),
            "from before\r\n" + CrLf({" ", kHead1, kRule, "MISSING.GER", "BOTH.GER", "BOTH.GER",
                                      " ", kHead2, kRule, "ABLED.GER", "LOCAL.GER"}));
  EXPECT_FALSE(test::Exists(t / "logs/varno.scn"));  // no netmail scan, no marker
}

TEST(VarnoFinishTest, CrossCheckEndsAtAKey) {
  TempDir t;
  MakeBox(t, {});
  WriteLists(t);
  // The blank is the key that the line "Abbruch: Leertaste" offers. It is already waiting when the
  // check starts, so the check stops before the first name: the heading and rule are written, no
  // area and no second heading.
  auto r = RunIn(t.path(), kVarno + " /X", " ");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(t / "logs/reject.txt"), CrLf({" ", kHead1, kRule}));
  EXPECT_EQ(r.out.find("Warte 5 Sek."), std::string::npos) << r.out;
}

TEST(VarnoFinishTest, CrossCheckOnBadInput) {
  // `second` holds the names expected under kHead2. The binary text needs its explicit length of
  // 41 bytes because it contains NULs; without it the string would end at the first one. A change
  // to the text must change the count as well. In the other case a 4 MiB description, a bare CR, a
  // bare LF and a last line without an end must still give three areas.
  struct Case {
    const char* label;
    std::string bbs;
    std::vector<std::string> second;
  } cases[] = {
      {"binary bytes",
       std::string("\x01\x02 BIN.AREA \xff\xfe\0\r\n\0\0\0\r\n7 LOCAL.GER\x1b[2J x\r\n", 41),
       {"BIN.AREA", "LOCAL.GER\x1b[2J"}},
      {"a huge line and bare CR and LF ends",
       "1 HUGE.GER " + std::string(4 << 20, 'y') + "\r2 FIDO.GER x\n3 LF.GER",
       {"HUGE.GER", "LF.GER"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeBox(t, {});
    WriteLists(t);
    WriteFile(t / "lists/up1.004", CrLf({"BEHIND.GAP x *"}));  // 003 is missing
    WriteFile(t / "areas.bbs", c.bbs);
    auto r = RunIn(t.path(), kVarno + " /X");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Piece 004 is named on the screen, yet its marked area BEHIND.GAP is absent from the names
    // expected below: reading the pieces stops at the gap.
    EXPECT_NE(r.out.find("Echo-List: lists/up1.[ 001 002 004 ]\n"), std::string::npos) << r.out;
    // The area name with the escape sequence goes unchanged into the reject file, but the escape
    // character must not reach the operator's terminal.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    std::vector<std::string> want = {" ",           kHead1,     kRule,      "FIDO.GER",
                                     "MISSING.GER", "BOTH.GER", "BOTH.GER", "KOCHEN.GER"};
    // Index 3 is FIDO.GER, behind the blank line, heading and rule. The second case has that area
    // in its areas.bbs, so it is not reported there.
    if (c.bbs.find("FIDO.GER") != std::string::npos) want.erase(want.begin() + 3);
    want.insert(want.end(), {" ", kHead2, kRule});
    want.insert(want.end(), c.second.begin(), c.second.end());
    EXPECT_EQ(ReadFile(t / "logs/reject.txt"), CrLf(want));
  }
}

TEST(VarnoFinishTest, CrossCheckFailures) {
  // The position depends on how far the check got: with subscribed areas to look up it differs
  // from the one with none.
  struct Case {
    const char* label;
    bool lists;
    std::string position;
  } cases[] = {
      {"mailbox configuration missing", true, "c1.7.001"},
      {"mailbox configuration missing, nothing subscribed", false, "c1.9.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeBox(t, {});
    if (c.lists) WriteLists(t);
    // The result is ignored, so it does not matter whether the file was there.
    std::remove((t / "areas.bbs").c_str());
    auto r = RunIn(t.path(), kVarno + " /X");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(
        r.out.find(
            "\nUnbekannter Fehler,  Programm beendet.\nFehlernummer:  53 \nInterne Position: " +
            c.position + "\n\nTaste drücken...\n"),
        std::string::npos)
        << r.out;
    // The screen gives just a number and a position; the name of the file is expected on stderr.
    EXPECT_NE(r.err.find("areas.bbs"), std::string::npos) << r.err;
  }
}

// The short form of the timing line, without line count and time per line, stands for a run that
// converted no mail. It allows one digit before the point, so a run of ten seconds or more would
// not match.
const std::regex kShortTiming(R"(\n  \d\.\d\d Sek\. zum lesen von    0 Mails benötigt\.\n)");

TEST(VarnoFinishTest, NoNewNetmail) {
  TempDir t;
  const std::string record = t / "editor-args.txt";
  // Report netmail is switched on, so the absence of net/2.msg, the next free number, shows that a
  // run without new mail posts none.
  MakeBox(t, {"LIST_REJECTFILE YES", "GENERATE_NETMAIL YES", "EDITOR " + RecordingEditor(t, record),
              "WAIT_AFTER 0"});
  WriteFile(t / "net/1.msg", "highwater");
  // The marker of the last run holds a key later than the message.
  WriteFile(t / "logs/varno.scn", "9912312359\r\n");
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("1 Netmail(s) gefunden, mit LastScan, 0 neu, scanne...\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(std::regex_search(r.out, kShortTiming)) << r.out;
  EXPECT_FALSE(test::Exists(t / "logs/reject.txt"));
  EXPECT_FALSE(test::Exists(record));
  EXPECT_FALSE(test::Exists(t / "net/2.msg"));
  const std::string marker = ReadFile(t / "logs/varno.scn");
  EXPECT_TRUE(std::regex_match(marker, kMarker)) << marker;
  // The marker is rewritten even when nothing was new, and even though the old key was the later
  // one.
  EXPECT_NE(marker, "9912312359\r\n");
  // WAIT_AFTER 0: no question for the cross-check.
  EXPECT_EQ(r.out.find("Crosschecking"), std::string::npos);
}

TEST(VarnoFinishTest, ReportNetmailOfAConvertedReply) {
  TempDir t;
  MakeBox(t, {"GENERATE_NETMAIL yes", "USERNAME Hans Muster", "LASTSCAN NO"});
  WriteFile(t / "net/1.msg", "highwater");
  // The second body line is no area line, so it must turn up in the reject file and from there in
  // the report.
  WriteFile(t / "net/7.msg", Reply("2:240/1", {"+FIDO.GER                    Deutsche Fido-Echos",
                                               "5 Areas insgesamt"}));
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(std::regex_search(
      r.out,
      std::regex(
          R"(\n  \d\.\d\d Sek\. zum Umwandeln von    1 Mails benötigt,  +\d+ Zeilen,   \d\.\d\d ms/Zeile\n)")))
      << r.out;
  const std::string reject = ReadFile(t / "logs/reject.txt");
  EXPECT_NE(reject.find("5 Areas insgesamt\r\n"), std::string::npos) << reject;
  EXPECT_NE(reject.find("Node 2:240/1 : 1 File(s) generated.\r\n"), std::string::npos) << reject;
  // One above the highest number; the reply itself stays.
  const std::string msg = ReadFile(t / "net/8.msg");
  // The header takes 190 bytes: 36 + 36 + 72 = 144 for the names and subject, 20 for the date, 26
  // for the rest. Stopping here keeps the substr calls below within the message.
  ASSERT_GT(msg.size(), 190u);
  EXPECT_EQ(msg.substr(0, 144),
            test::HeaderField("VARNO", 36) + test::HeaderField("Hans Muster", 36) +
                test::HeaderField("Reject-Liste", 72));
  // The date is 19 characters and a NUL. The NUL is appended as a character because the raw
  // literal cannot express it, and it matches itself in the pattern.
  EXPECT_TRUE(std::regex_match(
      msg.substr(144, 20),
      std::regex(
          std::string(
              R"(\d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d  \d\d:\d\d:\d\d)") +
          '\0')));
  // 22 zero bytes put the 0x80 at offset 164 + 22 = 186; three more zeros fill the header up to
  // 190.
  EXPECT_EQ(msg.substr(164, 26), std::string(22, '\0') + "\x80" + std::string(3, '\0'));
  // The text: the reject file line by line, each with CR LF (the summary's
  // line of two CR characters reads as empty lines), and the NUL.
  std::string want;
  size_t a = 0;
  while (a < reject.size()) {
    // This relies on the reject file ending in CR or LF, so that an end is found for every line.
    size_t cr = reject.find_first_of("\r\n", a);
    want += reject.substr(a, cr - a) + "\r\n";
    // CR LF counts as one line end, a lone CR or LF as one too. "A\r\r\n" thus gives "A" and one
    // empty line: the first CR is skipped alone, the second together with its LF.
    a = cr + ((reject[cr] == '\r' && cr + 1 < reject.size() && reject[cr + 1] == '\n') ? 2 : 1);
  }
  EXPECT_EQ(msg.substr(190), want + std::string(1, '\0'));
  EXPECT_TRUE(std::regex_match(ReadFile(t / "logs/varno.scn"), kMarker));
}

TEST(VarnoFinishTest, AskToShowTheRejectFileAndTheCrossCheck) {
  // `input` is typed ahead and shared by both questions, the first key for the reject file, the
  // second for the cross-check. With "j" or "n" alone the second question runs out of time and
  // counts as no.
  struct Case {
    const char* label;
    std::string input;
    bool editor;
    bool cross_check;
  } cases[] = {
      {"j for the reject file, no key for the cross-check", "j", true, false},
      {"n for the reject file", "n", false, false},
      {"j and j: the cross-check follows", "jj", true, true},
      {"y and Y, an English keyboard's yes: the cross-check follows", "yY", true, true},
      {"no key at all", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    const std::string record = t / "editor-args.txt";
    // A reject path with a blank and a quote in its directory.
    test::MakeDirs(t / "rej dir's");
    MakeBox(t,
            {"LIST_REJECTFILE ask", "WAIT_AFTER 5", "EDITOR " + RecordingEditor(t, record),
             "LASTSCAN NO"},
            "rej dir's/reject $x.txt");
    WriteLists(t);
    WriteFile(t / "net/3.msg", Reply("2:240/2", {"+KOCHEN.GER                  Kochen"}));
    // Started by hand: the reject file is shown only with a terminal.
    auto r = test::RunWithTerminal(t.path(), kVarno, c.input);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(
        r.out.find(
            "\nReject-Datei ansehen ? (J/N) \nSleeping  5  seconds...(you may press a key)\n"),
        std::string::npos)
        << r.out;
    // A single line with the path unchanged proves that the blank, the quote and "$x" passed to
    // the editor as one argument, without expansion by a shell. Where the editor did not run, the
    // record reads as empty.
    EXPECT_EQ(ReadFile(record), c.editor ? t.path() + "/rej dir's/reject $x.txt\n" : "");
    EXPECT_TRUE(std::regex_match(ReadFile(t / "rej dir's/varno.scn"), kMarker));
    const std::string question =
        "\nCrosschecking? (j/N)                    (Warte 5 Sek. oder Taste drücken)";
    const size_t q = r.out.find(question);
    ASSERT_NE(q, std::string::npos) << r.out;
    const std::string after = r.out.substr(q + question.size());
    const std::string reject = ReadFile(t / "rej dir's/reject $x.txt");
    if (c.cross_check) {
      EXPECT_EQ(after.substr(0, kBanner.size() + 1), "\n" + kBanner);
      EXPECT_NE(after.find(kHead2 + "ABLED.GER, LOCAL.GER  \n"), std::string::npos) << after;
      // up2's list was converted anew: its one piece carries KOCHEN.GER as
      // subscribed ("#" from its format file).
      EXPECT_NE(reject.find(CrLf({" ", kHead1, kRule, "MISSING.GER", "BOTH.GER", " ", kHead2, kRule,
                                  "ABLED.GER", "LOCAL.GER"})),
                std::string::npos)
          << reject;
    } else {
      // Without a yes the run ends with the line break after the question.
      EXPECT_EQ(after, "\n");
      EXPECT_EQ(reject.find(kHead1), std::string::npos);
    }
  }
}

// An editor that runs `script` (sh) instead of showing anything.
std::string SabotagingEditor(const TempDir& t, const std::string& script) {
  // The script changes into the test's directory first, and exits if that fails, so that relative
  // paths in `script` cannot touch files elsewhere.
  const std::string path = t / "sabotage.sh";
  WriteFile(path, "#!/bin/sh\ncd '" + t.path() + "' || exit 1\n" + script + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST(VarnoFinishTest, EndOfRunFailures) {
  // The positions tell the failing step: 5.0.7 the editor, 5.0.9 the report netmail, 5.0.8 the
  // marker, or 6.0.0 when a report was posted before it. A directory named varno.scn blocks the
  // marker because a directory cannot be opened for writing.
  struct Case {
    const char* label;
    std::vector<std::string> summary;
    std::string sabotage;  // run by the editor, after the scan read the marker
    std::string position;
  } cases[] = {
      {"an editor that does not exist", {"EDITOR /no/such/editor"}, "", "5.0.7"},
      {"no editor set", {}, "", "5.0.7"},
      {"marker cannot be written", {}, "mkdir logs/varno.scn", "5.0.8"},
      {"marker cannot be written after the report",
       {"GENERATE_NETMAIL YES"},
       "mkdir logs/varno.scn",
       "6.0.0"},
      // Whoever runs varno, a directory that became a file takes no message.
      {"netmail directory not writable",
       {"GENERATE_NETMAIL YES"},
       "mv net net.old && : > net",
       "5.0.9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    std::vector<std::string> summary = c.summary;
    summary.insert(summary.end(), {"LASTSCAN NO", "LIST_REJECTFILE YES"});
    // The editor is added here because its script needs the path of this case's temporary
    // directory.
    if (!c.sabotage.empty()) summary.push_back("EDITOR " + SabotagingEditor(t, c.sabotage));
    MakeBox(t, summary);
    WriteFile(t / "net/3.msg", Reply("2:240/1", {"+FIDO.GER                    Fido"}));
    // Started by hand: the reject file is shown only with a terminal.
    auto r = test::RunWithTerminal(t.path(), kVarno);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("\nUnbekannter Fehler,  Programm beendet.\n"), std::string::npos) << r.out;
    // The line end keeps a longer position that begins with the same digits from matching.
    EXPECT_NE(r.out.find("Interne Position: " + c.position + "\n"), std::string::npos) << r.out;
    EXPECT_FALSE(r.err.empty());
    // 4.msg would be the report's number after 3.msg; it must not land in the renamed directory.
    EXPECT_FALSE(test::Exists(t / "net.old/4.msg"));
    // Checked just for the editor failures: in the marker cases the sabotage itself creates a
    // directory of that name.
    if (c.sabotage.empty()) {
      EXPECT_FALSE(test::Exists(t / "logs/varno.scn"));
    }
  }
}

TEST(VarnoFinishTest, NetmailDirectoryWithoutWritePermission) {
  TempDir t;
  MakeBox(t, {"GENERATE_NETMAIL YES", "LASTSCAN NO"});
  WriteFile(t / "net/3.msg", Reply("2:240/1", {"+FIDO.GER                    Fido"}));
  chmod((t / "net").c_str(), 0555);
  // A user such as root can write despite mode 0555; the failure tested here would then not occur.
  if (access((t / "net").c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
  auto r = RunIn(t.path(), kVarno);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Interne Position: 5.0.9\n"), std::string::npos) << r.out;
  // The report is posted before the marker is written, so a failed report leaves no marker.
  EXPECT_FALSE(test::Exists(t / "logs/varno.scn"));
}

}  // namespace
}  // namespace vk
