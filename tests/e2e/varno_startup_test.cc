// The real varno on temporary mailboxes: command line forms, the start-up
// stops with their texts and exit statuses, DOS and host paths.
#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

// Output is pinned to UTF-8, so the expected texts read as written here.
using test::kVarno;
// Two tests compare the complete output with this text in front, so anything printed before the
// banner fails them as well.
const std::string kBanner = "VARNO v1.40             Echolist-Converter\n";

// A small mailbox: netmail directory with lastread, one uplink with its
// format file, the subscribed-areas entry.
void MakeMailbox(const std::string& dir, const std::string& node_lines,
                 const std::string& summary) {
  test::MakeDirs(dir + "/NetMail");
  test::MakeDirs(dir + "/Lists");
  // An empty lastread is enough. Without it the run would print the NetMailPath notice, which
  // would break the comparisons of complete output.
  WriteFile(dir + "/NetMail/lastread", "");
  WriteFile(dir + "/Fmt/up1.fmt", CrLf({"[Settings]", "AREAFIX_ID Areafix"}));
  // Both parameters may hold several lines joined with "\r\n". Their line count matters where a
  // report names a position. "Dokumentation" is no key, yet runs on this file end with status 0,
  // so the text behind "---+++" is not taken for settings.
  WriteFile(dir + "/varno.ini", CrLf({"[Node and filename]", node_lines, "[Summary]", summary,
                                      "---+++", "Dokumentation"}));
}

void MakeMailbox(const TempDir& t, const std::string& node_lines, const std::string& summary) {
  MakeMailbox(t.path(), node_lines, summary);
}

TEST(VarnoStartupTest, NoticesAndStops) {
  TempDir t;
  // One mailbox serves all the cases. The run that gets through the start-up comes last, so the
  // others find the directory as it was set up.
  MakeMailbox(t, "2:240/5 lists\\up1 fmt\\up1.fmt Hauptlink",
              "NETMAIL_PATH netmail\r\nREJECTFILE_PATH .\\reject.txt");
  struct Case {
    const char* label;
    // Passed unquoted through the shell: "?" reaches varno as it stands because no file in the
    // mailbox has a one-character name, and the backslash in C:\X.INI is taken away on the way.
    std::string args;
    int status;
    // Empty means that the output is not compared and the status alone decides.
    std::string out;
  } cases[] = {
      {"question mark", "/X ?", 0, kBanner + "Lesen sie den letzten Abschnitt der Datei VARNO.INI...\n"},
      {"manager", "/AM C:\\X.INI", 0,
       kBanner + "\nAreamanager not available.\nPlease start the seperate Modul KESTA.EXE !\n"},
      {"missing configuration", "nix.ini", 2, kBanner + "\nConfig file nix.ini nicht gefunden.\n"},
      {"default path", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = RunIn(t.path(), kVarno + " " + c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
  }
}

// "/X" and "/AM" are switches only as words of their own: a configuration
// under /tmp/.../xfido/ or /home/amy/ is converted, not cross-checked or
// sent to the manager notice.
TEST(VarnoStartupTest, SwitchLettersInsideAPathAreAPath) {
  TempDir t;
  for (const char* dir : {"xfido", "amy"}) {
    SCOPED_TRACE(dir);
    const std::string box = t / dir;
    test::MakeDirs(box);
    // The switch letters come from the directory name alone: the argument contains "/xfido/" or
    // "/amy/", which begin like /X and /AM.
    MakeMailbox(box, "2:240/5 lists\\up1 fmt\\up1.fmt Hauptlink",
                "NETMAIL_PATH netmail\r\nREJECTFILE_PATH .\\reject.txt");
    auto r = RunIn(box, kVarno + " " + box + "/varno.ini");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The heading of the uplink table proves that the normal start-up was reached. The two checks
    // after it rule out the switch paths.
    EXPECT_NE(r.out.find("Nodes          Listenpfade"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Area-Checker"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Areamanager not available"), std::string::npos) << r.out;
  }
}

TEST(VarnoStartupTest, UnknownKeyStopsWithItsReport) {
  TempDir t;
  MakeMailbox(t, "2:240/5 lists\\up1 fmt\\up1.fmt Hauptlink", "NETMAIL_PATH netmail\r\nFOO_BAR 1");
  auto r = RunIn(t.path(), kVarno + " varno.ini");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kBanner + "\n\n\nEieiei!     :(\nFehler in Datei varno.ini, Zeile 5\n"
                             "Parameter 'FOO_BAR' ist nicht korrekt.\n"
                             "Bitte prüfen, muss leider abbrechen...\n\nTip:\n"
                             "- Mag sein obiger Parameter ist garnicht mehr aktiv!\n"
                             "  Verwendest du die neuesten .INI oder .FMT-Files?!\n"
                             "- Alles richtig geschrieben?! \n\n\n");
}

TEST(VarnoStartupTest, UplinkTableAndMissingFormatFiles) {
  TempDir t;
  // Both long paths are shortened in the middle: the list path of 36 characters keeps 12 at each
  // end around "~", 25 in all, and the format file's 38 become 14 + 1 + 14 = 29. "!!" marks a
  // format file that was not found, here two of three, hence "Vermisse  2"; the Linked entry
  // counts like an uplink.
  MakeMailbox(t,
              "2:240/5 lists\\up1 fmt\\up1.fmt Hauptlink\r\n"
              "2:240/10 lists\\a-very-long-directory-name\\up2 fmt\\a-much-longer-format-file-name.fmt x\r\n"
              "Linked lists\\linked fmt\\none.fmt Bestellt",
              "NETMAIL_PATH netmail\r\nREJECTFILE_PATH .\\reject.txt");
  // The list directory has to exist, or the path check would add its own message to the output
  // compared below.
  test::MakeDirs(t / "lists/a-very-long-directory-name");
  auto r = RunIn(t.path(), kVarno + " varno.ini");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kBanner + "\n" +
                       "Nodes          Listenpfade                  Format-Files                  FCount\n"
                       "-----          -----------                  ------------                  ------\n"
                       "2:240/5        LISTS\\UP1                    FMT\\UP1.FMT\n"
                       "2:240/10       LISTS\\A-VERY~ORY-NAME\\UP2    FMT\\A-MUCH-LON~-FILE-NAME.FMT !!\n"
                       "Linked         LISTS\\LINKED                 FMT\\NONE.FMT !!\n"
                       "\n"
                       "Vermisse  2  FormatFile(s)\n"
                       "Kann leider nicht weitermachen...\n");
}

TEST(VarnoStartupTest, PathChecksAndListBaseStop) {
  TempDir t;
  // Three wrong paths in one configuration: the run has to report them all before it stops, not
  // just the first.
  MakeMailbox(t, "2:240/5 nodir\\up1 fmt\\up1.fmt x", "NETMAIL_PATH elsewhere\r\nREJECTFILE_PATH nodir\\r.txt");
  auto r = RunIn(t.path(), kVarno);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("Finde NetMailPath nicht, bitte Datei LASTREAD prüfen.\n"), std::string::npos);
  EXPECT_NE(r.out.find("Rejectdatei: Pfad oder Dateiname nicht korrekt...\n"), std::string::npos);
  EXPECT_NE(r.out.find("Node  1 : Pfad oder Dateiname nicht korrekt.\nFile: nodir\\up1\n"), std::string::npos);
}

TEST(VarnoStartupTest, DosPathsOverMixedCaseDirectories) {
  TempDir t;
  test::MakeDirs(t / "Fido/NetMail");
  test::MakeDirs(t / "Fido/Lists");
  WriteFile(t / "Fido/NetMail/LASTREAD", "");
  WriteFile(t / "Fido/Fmt/Up1.Fmt", CrLf({"[Settings]", "AREAFIX_ID Areafix"}));
  WriteFile(t / "Fido/reject.txt", "old run");
  WriteFile(t / "Fido/Lists/UP1.VRL", "left from an earlier run");
  // A drive letter in front of a host path, with both kinds of separator: /tmp/x becomes
  // C:/tmp/x\FIDO\. The directory on disk is called Fido.
  const std::string dos = "C:" + t.path() + "\\FIDO\\";
  WriteFile(t / "Fido/VARNO.INI",
            CrLf({"[Node and filename]", "2:240/5 " + dos + "LISTS\\UP1 " + dos + "FMT\\UP1.FMT x",
                  "[Summary]", "NETMAIL_PATH " + dos + "NETMAIL", "REJECTFILE_PATH " + dos + "REJECT.TXT"}));
  // The single quotes keep the shell from removing the backslashes.
  auto r = RunIn(t.path(), kVarno + " '" + dos + "varno.ini'");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Finde NetMailPath"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("!!"), std::string::npos) << r.out;
  // The leftover list is gone although the configuration spells its path in capitals and without
  // the extension.
  EXPECT_FALSE(test::Exists(t / "Fido/Lists/UP1.VRL"));
  // Looks at the file under its old lower-case name: had the run created a separate REJECT.TXT,
  // "old run" would still be in here.
  EXPECT_EQ(test::ReadFile(t / "Fido/reject.txt").find("old run"), std::string::npos);
}

// The 51st line of a section, once a report of the error handler at
// 8.0.0, is a mistake of the set-up like the others: file, line, reason.
TEST(VarnoStartupTest, ErrorHandlerReportsPosition) {
  TempDir t;
  std::vector<std::string> lines = {"[Ignore]"};
  for (int i = 0; i < 51; ++i) lines.push_back("line " + std::to_string(i));
  WriteFile(t / "varno.ini", CrLf(lines));
  // Without an argument the report names the configuration by its full path; the unknown-key test
  // passes varno.ini and gets that short name back.
  auto r = RunIn(t.path(), kVarno);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kBanner + "\nVARNO: " + t.path() +
                       "/varno.ini, Zeile 52: mehr als 50 Zeilen in [Ignore], diese wird nicht "
                       "gelesen\nVARNO: 'line 50'\n");
}

}  // namespace
}  // namespace vk
