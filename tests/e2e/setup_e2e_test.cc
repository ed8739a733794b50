// The real programs on the example mailbox with set-up faults: a typo in
// the configuration or a format file stops the run before any list,
// reject file or marker is touched and names the file, the line and its
// text; an uplink table beyond its limit and a subscribed-areas list that
// is an uplink's list stop both programs; relative paths count from the
// configuration's directory; --help and --version answer at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "tests/e2e/example_mailbox.h"
#include "tests/e2e/kesta_pane.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

const std::string kBuild = VK_BUILD_DIR;
using test::kExamples;
using test::kVarno;
const std::string kKesta = test::ShellQuote(kBuild + "/kesta");

using test::ConvertExampleMailbox;

// Every file of the mailbox but the configuration and format files, with
// its bytes: what a stopped run must leave as it was.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext == ".ini" || ext == ".fmt") continue;
    files[e.path().string()] = ReadFile(e.path().string());
  }
  return files;
}

// Replaces the first `from` in the file at `path` by `to`.
void Edit(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadFile(path);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << path;
  text.replace(at, from.size(), to);
  WriteFile(path, text);
}

// The [Node and filename] lines of 20 uplinks and the subscribed-areas
// entry: 21 entries.
std::string TwentyOneEntries() {
  std::string lines;
  for (int i = 1; i <= 20; ++i)
    lines += "2:240/" + std::to_string(100 + i) + " lists\\up" + std::to_string(i) +
             " formats\\haupt.fmt U" + std::to_string(i) + "\r\n";
  return lines + "Linked lists\\bestellt formats\\haupt.fmt Bestellte_Areas\r\n";
}

struct Fault {
  const char* label;
  std::function<void(const std::string&)> make;
  std::string where;  // file and line as the stop names them
  std::string text;   // the line as it stands in the file
};

std::vector<Fault> Faults() {
  return {
      {"a column that is not a whole number",
       [](const std::string& d) {
         Edit(d + "/formats/haupt.fmt", "AREA_DEF_DESCRIPTION_COLUMN 30",
              "AREA_DEF_DESCRIPTION_COLUMN 3x");
       },
       "formats\\haupt.fmt, Zeile 6: ", "'AREA_DEF_DESCRIPTION_COLUMN 3x'"},
      {"a misspelled section name in a format file",
       [](const std::string& d) { Edit(d + "/formats/nachbar.fmt", "[Settings]", "[Setings]"); },
       "formats\\nachbar.fmt, Zeile 3: unbekannter Abschnitt", "'[Setings]'"},
      {"a misspelled key in a format file",
       [](const std::string& d) {
         Edit(d + "/formats/sonder.fmt", "AREAFIX_ID ''", "AREAFIXID ''");
       },
       "formats\\sonder.fmt, Zeile 6: unbekannter Parameter 'AREAFIXID'", "'AREAFIXID '''"},
      {"a section header with a trailing blank",
       [](const std::string& d) { Edit(d + "/varno.ini", "[Summary]", "[Summary] "); },
       "varno.ini, Zeile 20: Abschnittsname mit Leerzeichen", "'[Summary] '"},
      {"a misspelled key after the eleventh line of [Summary]",
       [](const std::string& d) {
         Edit(d + "/varno.ini", "GENERATE_NETMAIL YES", "GENERATE_NETMAIL YES\r\nEDITORR vi");
       },
       "varno.ini, Zeile 32: unbekannter Parameter 'EDITORR'", "'EDITORR vi'"},
      {"LINESIZE that is not a whole number",
       [](const std::string& d) { Edit(d + "/varno.ini", "LINESIZE 10", "LINESIZE 1O"); },
       "varno.ini, Zeile 23: LINESIZE braucht eine ganze Zahl", "'LINESIZE 1O'"},
      {"a 21st entry of the uplink table",
       [](const std::string& d) {
         Edit(d + "/varno.ini",
              "2:240/5 lists\\haupt formats\\haupt.fmt Hauptlink\r\n2:240/10 lists\\nachbar "
              "formats\\nachbar.fmt "
              "Nachbar_Hub\r\n2:2432/200 lists\\sonder formats\\sonder.fmt Sonderlink\r\nLinked "
              "lists\\bestellt "
              "formats\\haupt.fmt Bestellte_Areas\r\n",
              TwentyOneEntries());
       },
       "varno.ini, Zeile 25: mehr als 20 ",
       "'Linked lists\\bestellt formats\\haupt.fmt Bestellte_Areas'"},
  };
}

TEST(VarnoSetupStops, TyposStopBeforeAnythingIsTouched) {
  for (const Fault& f : Faults()) {
    SCOPED_TRACE(f.label);
    TempDir t;
    ASSERT_NO_FATAL_FAILURE(ConvertExampleMailbox(t.path()));
    // An older marker, so that the next run would convert every message
    // again.
    WriteFile(t / "varno.scn", "0001010000\r\n");
    ASSERT_NO_FATAL_FAILURE(f.make(t.path()));
    const auto before = Snapshot(t.path());
    const test::RunResult r = RunIn(t.path(), kVarno + " varno.ini </dev/null");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("VARNO: " + f.where), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("VARNO: " + f.text + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(Snapshot(t.path()), before);
  }
}

// kesta reads the same configuration: the same stops, before the screen
// opens and before the subscribed-areas list is written.
TEST(KestaSetupStops, TyposAndTheSubscribedListStopBeforeTheScreen) {
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;
    std::string message;
  };
  const std::string node_lines =
      "2:240/5 lists\\haupt formats\\haupt.fmt Hauptlink\r\n2:240/10 lists\\nachbar "
      "formats\\nachbar.fmt "
      "Nachbar_Hub\r\n2:2432/200 lists\\sonder formats\\sonder.fmt Sonderlink\r\nLinked "
      "lists\\bestellt "
      "formats\\haupt.fmt Bestellte_Areas\r\n";
  const std::vector<Case> cases = {
      {"a 21st entry of the uplink table",
       [&](const std::string& d) {
         Edit(d + "/varno.ini", node_lines, TwentyOneEntries());
         for (int i = 1; i <= 20; ++i)
           fs::copy_file(d + "/lists/haupt.001", d + "/lists/up" + std::to_string(i) + ".001");
       },
       "varno.ini, Zeile 25: mehr als 20 "},
      {"a section header with a trailing blank",
       [](const std::string& d) { Edit(d + "/varno.ini", "[Summary]", "[Summary] "); },
       "varno.ini, Zeile 20: Abschnittsname mit Leerzeichen"},
      {"the subscribed-areas entry names an uplink's list",
       [](const std::string& d) {
         Edit(d + "/varno.ini", "Linked lists\\bestellt", "Linked lists\\HAUPT");
       },
       "nennen dieselbe Liste lists\\HAUPT"},
      {"no subscribed-areas entry at the end",
       [](const std::string& d) {
         Edit(d + "/varno.ini", "Linked lists\\bestellt formats\\haupt.fmt Bestellte_Areas\r\n",
              "");
       },
       "nicht Linked."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    ASSERT_NO_FATAL_FAILURE(ConvertExampleMailbox(t.path()));
    ASSERT_NO_FATAL_FAILURE(c.make(t.path()));
    const auto before = Snapshot(t.path());
    test::KestaPane k(t.path());
    ASSERT_TRUE(k.WaitFor(c.message)) << k.Screen();
    EXPECT_EQ(k.WaitForExit(), 2) << k.Screen();
    // No uplink's list was overwritten with the subscribed areas.
    EXPECT_EQ(Snapshot(t.path()), before);
  }
}

// `n` lines "<prefix>1" to "<prefix>n", each ended by CR LF.
std::string NumberedLines(const std::string& prefix, int n) {
  std::string lines;
  for (int i = 1; i <= n; ++i) lines += prefix + std::to_string(i) + "\r\n";
  return lines;
}

// Mistakes that ended in the general error handler ("Unbekannter Fehler",
// status 1, neither file nor line) stop like every other mistake of the
// set-up: with the file, the line and the reason, before anything is
// touched.
TEST(VarnoSetupStops, MistakesOnceLeftToTheErrorHandler) {
  const std::vector<Fault> faults = {
      {"an uplink's line without a blank",
       [](const std::string& d) {
         Edit(d + "/varno.ini", "2:240/10 lists\\nachbar formats\\nachbar.fmt Nachbar_Hub",
              "2:240/10");
       },
       "varno.ini, Zeile 6: Eintrag ohne Leerzeichen", "'2:240/10'"},
      {"a 51st line in a section of the configuration",
       [](const std::string& d) {
         Edit(d + "/varno.ini", "[Ignore]\r\n---\r\n",
              "[Ignore]\r\n---\r\n" + NumberedLines("x", 50));
       },
       "varno.ini, Zeile 61: mehr als 50 Zeilen in [Ignore]", "'x50'"},
      {"an empty column in a format file",
       [](const std::string& d) {
         Edit(d + "/formats/haupt.fmt", "AREA_DEF_DESCRIPTION_COLUMN 30",
              "AREA_DEF_DESCRIPTION_COLUMN ''");
       },
       "formats\\haupt.fmt, Zeile 6: AREA_DEF_DESCRIPTION_COLUMN braucht eine Spalte ab 1",
       "'AREA_DEF_DESCRIPTION_COLUMN '''"},
      {"a column 0 in a format file",
       [](const std::string& d) {
         Edit(d + "/formats/nachbar.fmt", "AREA_DEF_AREA_MARKED_COLUMN 1",
              "AREA_DEF_AREA_MARKED_COLUMN 0");
       },
       "formats\\nachbar.fmt, Zeile 8: AREA_DEF_AREA_MARKED_COLUMN braucht eine Spalte ab 1",
       "'AREA_DEF_AREA_MARKED_COLUMN 0'"},
      {"a 51st line in a section of a format file",
       [](const std::string& d) {
         Edit(d + "/formats/haupt.fmt", "[Settings]",
              "[Truncate]\r\n" + NumberedLines("t", 51) + "[Settings]");
       },
       "formats\\haupt.fmt, Zeile 54: mehr als 50 Zeilen in [Truncate]", "'t51'"},
      {"a reject file in a directory that does not exist",
       [](const std::string& d) {
         Edit(d + "/varno.ini", "REJECTFILE_PATH .\\reject.txt",
              "REJECTFILE_PATH nodir\\reject.txt");
       },
       "varno.ini, Zeile 22: REJECTFILE_PATH, das Verzeichnis ", ""},
      {"no reject file",
       [](const std::string& d) { Edit(d + "/varno.ini", "REJECTFILE_PATH .\\reject.txt\r\n", ""); },
       "varno.ini: REJECTFILE_PATH fehlt", ""},
      {"an empty reject file path",
       [](const std::string& d) {
         Edit(d + "/varno.ini", "REJECTFILE_PATH .\\reject.txt", "REJECTFILE_PATH ''");
       },
       "varno.ini, Zeile 22: REJECTFILE_PATH fehlt", ""},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.label);
    TempDir t;
    ASSERT_NO_FATAL_FAILURE(ConvertExampleMailbox(t.path()));
    WriteFile(t / "varno.scn", "0001010000\r\n");
    ASSERT_NO_FATAL_FAILURE(f.make(t.path()));
    const auto before = Snapshot(t.path());
    const test::RunResult r = RunIn(t.path(), kVarno + " varno.ini </dev/null");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out.find("Unbekannter Fehler"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("VARNO: " + f.where), std::string::npos) << r.out;
    if (!f.text.empty()) {
      EXPECT_NE(r.out.find("VARNO: " + f.text + "\n"), std::string::npos) << r.out;
    }
    EXPECT_EQ(Snapshot(t.path()), before);
  }
}

// kesta reads the same configuration with the same checks.
TEST(KestaSetupStops, MistakesOnceLeftToTheErrorHandler) {
  const std::vector<Fault> faults = {
      {"an uplink's line without a blank",
       [](const std::string& d) {
         Edit(d + "/varno.ini", "2:240/10 lists\\nachbar formats\\nachbar.fmt Nachbar_Hub",
              "2:240/10");
       },
       "varno.ini, Zeile 6: Eintrag ohne Leerzeichen", ""},
      {"a 51st line in a section",
       [](const std::string& d) {
         Edit(d + "/varno.ini", "[Checking_Ignore]\r\n",
              "[Checking_Ignore]\r\n" + NumberedLines("C", 51));
       },
       "varno.ini, Zeile 67: mehr als 50 Zeilen", ""},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.label);
    TempDir t;
    ASSERT_NO_FATAL_FAILURE(ConvertExampleMailbox(t.path()));
    ASSERT_NO_FATAL_FAILURE(f.make(t.path()));
    const auto before = Snapshot(t.path());
    test::KestaPane k(t.path());
    ASSERT_TRUE(k.WaitFor(f.where)) << k.Screen();
    EXPECT_EQ(k.WaitForExit(), 2) << k.Screen();
    EXPECT_EQ(Snapshot(t.path()), before);
  }
}

// "cd / && varno /srv/fido/varno.ini": the relative paths of varno.ini
// count from its directory; the lists are the same as those of a run in
// that directory. kesta started elsewhere shows them.
TEST(RelativePaths, CountFromTheConfigurationsDirectory) {
  TempDir here, there;
  ASSERT_NO_FATAL_FAILURE(ConvertExampleMailbox(here.path()));
  fs::copy(kExamples, there.path(), fs::copy_options::recursive);
  const test::RunResult r = RunIn("/", kVarno + " " + test::ShellQuote(there / "varno.ini"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("nicht korrekt"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Finde NetMailPath"), std::string::npos) << r.out;
  int pieces = 0;
  for (const auto& e : fs::directory_iterator(here / "lists")) {
    const std::string name = e.path().filename().string();
    if (name == ".keep") continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(there / ("lists/" + name)), ReadFile(e.path().string()));
    ++pieces;
  }
  EXPECT_GT(pieces, 3);
  EXPECT_TRUE(test::Exists(there / "varno.scn"));
  EXPECT_TRUE(test::Exists(there / "reject.txt"));

  test::KestaPane k("/", test::ShellQuote(there / "varno.ini"));
  ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
  EXPECT_TRUE(k.SearchTo("ABLED.GER", "Verf")) << k.Screen();
  k.Keys("Escape");
  EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
}

// "kesta /L" for a schedule: what cannot be asked ends with a notice and
// status 2, nothing is written.
TEST(ListRequestFromTheCommandLine, StopsThatNameTheProblem) {
  const struct {
    const char* label;
    std::string args;
    std::function<void(const std::string&)> spoil;
    std::string notice;
  } cases[] = {
      {"no address", "/L", [](const std::string&) {},
       "KESTA: /L braucht die Adresse eines Uplinks"},
      {"no uplink of the configuration", "/l 2:999/9 varno.ini", [](const std::string&) {},
       "KESTA: Uplink 2:999/9 steht nicht in [Node and filename] von varno.ini"},
      {"the subscribed-areas entry", "/L Linked", [](const std::string&) {},
       "KESTA: Uplink Linked steht nicht in"},
      {"mailbox configuration missing", "/L 2:240/5",
       [](const std::string& d) { fs::remove(d + "/mailbox.cfg"); },
       "KESTA: Mailbox-Konfiguration nicht lesbar: mailbox.cfg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    fs::copy(kExamples, t.path(), fs::copy_options::recursive);
    c.spoil(t.path());
    const auto before = Snapshot(t.path());
    const test::RunResult r =
        RunIn(t.path(), "LC_ALL=C.UTF-8 " + kKesta + " " + c.args + " </dev/null");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.out.find(c.notice), std::string::npos) << r.out;
    EXPECT_EQ(Snapshot(t.path()), before);
  }
}

TEST(ProgramInfo, HelpAndVersionAnswerAtOnce) {
  const struct {
    std::string program;
    std::string args;
    std::string want;
  } cases[] = {
      {"varno", "--help", "Aufruf: varno [Konfiguration]"},
      {"varno", "-h", "Exit-Status: 0 fertig, 1 unerwarteter Fehler, 2 Abbruch"},
      {"varno", "--version", "varno 1.40\n"},
      {"kesta", "--help", "Aufruf: kesta [Konfiguration]"},
      {"kesta", "-h", "kesta /L <Uplink> [Konfiguration]"},
      {"kesta", "--version", "kesta 1.40\n"},
  };
  TempDir t;  // no configuration here: nothing is read
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args);
    const test::RunResult r =
        RunIn(t.path(), "LC_ALL=C.UTF-8 " + test::ShellQuote(kBuild + "/" + c.program) + " " +
                            c.args + " </dev/null");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
    if (c.args == "--version") {
      EXPECT_EQ(r.out, c.want);
    }
  }
}

}  // namespace
}  // namespace vk
