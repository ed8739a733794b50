/*
 * Runs the checks of configuration and format files on small inputs and compares whether they stop
 * the program and what they print. The line checks read files written to a temporary directory,
 * and the set of keys handed in decides by which rules a file is judged. A stop arrives as a
 * thrown ProgramEnd, while the console's text is gathered in a string. The checks of the
 * subscribed list's entry and of relative paths work on a Configuration filled in memory instead.
 */
#include "formats/setup_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/host/error.h"
#include "common/host/paths.h"
#include "converter/format_file.h"
#include "formats/config_paths.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

// Members are initialised in the order they stand in, so console and keys must come before io,
// which is built from them. The console's callback holds this object's address, so a Checker must
// not be copied or moved. Its text only grows, so each file checked gets its own Checker.
struct Checker {
  std::string out;
  Console console{[this](std::string_view s) { out.append(s); }, false, false};
  ScriptedKeys keys;
  ReaderIo io{console, keys, ReaderProgram::kConverter};

  // The exit status of the stop, or -1 when the file passed.
  int Check(const std::string& path, const SetupKeys& k) {
    try {
      CheckSetupLines(path, k, io);
    } catch (const ProgramEnd& e) {
      return e.status;
    }
    return -1;
  }
};

SetupKeys FormatKeys() {
  SetupKeys k;
  k.slot = kSlotSettings;
  k.names = std::span<const char* const>(kFormatKeyNames.data(), kFormatKeyNames.size());
  return k;
}

TEST(CheckSetupLines, ConfigurationFile) {
  const struct {
    const char* label;
    std::vector<std::string> lines;
    std::string stop;  // empty: the file passes
  } cases[] = {
      {"the line rules' own edges pass",
       {"&& c", "[summary]", "NETMAIL_PATH x", " FOO bar", "EDITOR", "[Ignore]", "[Ignore] ",
        "[Node and filename]", "2:1/1 a b c", "---+++", "[Setings]", "FOO bar"},
       ""},
      {"an unknown key in the first eleven lines is the reader's report",
       {"[Summary]", "FOO bar"},
       ""},
      {"an unknown key on line 12 of [Summary]",
       {"[Summary]", "EDITOR 1", "EDITOR 2", "EDITOR 3", "EDITOR 4", "EDITOR 5", "EDITOR 6",
        "EDITOR 7", "EDITOR 8", "EDITOR 9", "EDITOR 10", "EDITOR 11", "EDITR 12"},
       "VARNO: @, Zeile 13: unbekannter Parameter 'EDITR'\nVARNO: 'EDITR 12'\n"},
      {"a key alone that is not known",
       {"[Summary]", "GENERATE_NETMAL"},
       "VARNO: @, Zeile 2: unbekannter Parameter 'GENERATE_NETMAL'\nVARNO: 'GENERATE_NETMAL'\n"},
      {"a misspelled section",
       {"[Sumary]", "NETMAIL_PATH x"},
       "VARNO: @, Zeile 1: unbekannter Abschnitt\nVARNO: '[Sumary]'\n"},
      {"a header with a blank after it",
       {"[Node and filename]", "2:1/1 a b c", "[Summary] ", "NETMAIL_PATH x"},
       "VARNO: @, Zeile 3: Abschnittsname mit Leerzeichen davor oder dahinter\nVARNO: '[Summary] "
       "'\n"},
      {"another section's header with blanks inside a list section",
       {"[Ignore]", " [Truncate]"},
       "VARNO: @, Zeile 2: Abschnittsname mit Leerzeichen davor oder dahinter\nVARNO: ' "
       "[Truncate]'\n"},
      {"content before the first section: the line, then the reader's notices",
       {"NETMAIL_PATH x", "[Summary]"},
       "VARNO: @, Zeile 1: 'NETMAIL_PATH x'\nVARNO: Konnte keinen Abschnitt im INI-File finden.\n"
       "VARNO: Fehler in INI-File.\n"},
      {"LINESIZE not a whole number",
       {"[Summary]", "LINESIZE '5OO'"},
       "VARNO: @, Zeile 2: LINESIZE braucht eine ganze Zahl\nVARNO: 'LINESIZE '5OO''\n"},
      {"WAIT_AFTER negative",
       {"[Summary]", "WAIT_AFTER -1"},
       "VARNO: @, Zeile 2: WAIT_AFTER braucht eine ganze Zahl\nVARNO: 'WAIT_AFTER -1'\n"},
      {"an empty number and a quoted one pass", {"[Summary]", "LINESIZE ''", "WAIT_AFTER '5'"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    const std::string path = t / "varno.ini";
    WriteFile(path, CrLf(c.lines));
    Checker k;
    EXPECT_EQ(k.Check(path, ConfigurationKeys()), c.stop.empty() ? -1 : 2);
    std::string want = c.stop;
    // The directory's name is known only at run time, so the expected text carries @ where the
    // path belongs. Each search starts again at the front, so the loop relies on a path that holds
    // no @ itself.
    for (size_t p; (p = want.find('@')) != std::string::npos;) want.replace(p, 1, path);
    // The whole screen text is compared, so a case with an empty stop also proves that a passing
    // file prints nothing.
    EXPECT_EQ(k.out, want);
  }
}

TEST(CheckSetupLines, UplinkTableLimitAndFormatFiles) {
  TempDir t;
  std::vector<std::string> lines = {"[Node and filename]"};
  for (int i = 1; i <= 20; ++i)
    lines.push_back("2:1/" + std::to_string(i) + " l" + std::to_string(i) + " f x");
  WriteFile(t / "twenty.ini", CrLf(lines));
  lines.push_back("Linked lb f x");
  WriteFile(t / "many.ini", CrLf(lines));
  Checker twenty, many;
  EXPECT_EQ(twenty.Check(t / "twenty.ini", ConfigurationKeys()), -1);
  EXPECT_EQ(many.Check(t / "many.ini", ConfigurationKeys()), 2);
  EXPECT_NE(many.out.find(", Zeile 22: mehr als 20 "), std::string::npos) << many.out;
  EXPECT_NE(many.out.find("'Linked lb f x'"), std::string::npos) << many.out;

  // A format file: every [Settings] line is checked against the format
  // keys; its [Node and filename] lines are no uplink table.
  const struct {
    const char* label;
    std::vector<std::string> lines;
    std::string stop;
  } cases[] = {
      {"good",
       {"[Settings]", "AREA_DEF_DESCRIPTION_COLUMN 30", "SKIP_LINES_AFTER_KLUDGE 2",
        "HEADER_ENCLOSURE_LEFT [", "[Ignore]", "[Ignore] "},
       ""},
      {"a column with a letter",
       {"[Settings]", "AREA_DEF_DESCRIPTION_COLUMN 3x"},
       "Zeile 2: AREA_DEF_DESCRIPTION_COLUMN braucht"},
      {"lines after the kludge with a letter",
       {"[Settings]", "SKIP_LINES_AFTER_KLUDGE 2a"},
       "Zeile 2: SKIP_LINES_AFTER_KLUDGE braucht"},
      {"a key of the configuration",
       {"[Settings]", "LINESIZE 5"},
       "Zeile 2: unbekannter Parameter 'LINESIZE'"},
      {"a misspelled key on line 1 of [Settings]",
       {"[Settings]", "AREAFIX_IDD x"},
       "Zeile 2: unbekannter Parameter"},
      {"a misspelled header",
       {"&& x", "[Setings]", "AREAFIX_ID x"},
       "Zeile 2: unbekannter Abschnitt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(t / "x.fmt", CrLf(c.lines));
    Checker k;
    EXPECT_EQ(k.Check(t / "x.fmt", FormatKeys()), c.stop.empty() ? -1 : 2);
    if (!c.stop.empty()) {
      // Only the start of the message is compared, from the path to the end of stop, so the rest
      // of its wording may change without failing the test.
      EXPECT_NE(k.out.find(t / "x.fmt" + ", " + c.stop), std::string::npos) << k.out;
    }
  }
}

// The mistakes that reached the tables before: an uplink's line without a
// blank, a 51st line of a section, a column that is empty or 0.
TEST(CheckSetupLines, LinesTheTablesCannotHold) {
  std::vector<std::string> fifty = {"[Checking_Ignore]"};
  for (int i = 1; i <= 50; ++i) fifty.push_back("A" + std::to_string(i));
  std::vector<std::string> fifty_one = fifty;
  fifty_one.push_back("A51");
  // This file has 51 entries under [Checking_Ignore], but the second header sets the count back,
  // so B1 counts as 1 and not as 51.
  std::vector<std::string> again = fifty;
  again.push_back("[Checking_Ignore]");
  again.push_back("B1");
  const struct {
    const char* label;
    std::vector<std::string> lines;
    bool format;      // a format file, else the configuration
    std::string stop;  // empty: the file passes
  } cases[] = {
      {"an uplink's line without a blank", {"[Node and filename]", "2:240/5"}, false,
       "Zeile 2: Eintrag ohne Leerzeichen"},
      {"50 lines in a section", fifty, false, ""},
      {"a 51st line", fifty_one, false, "Zeile 52: mehr als 50 Zeilen in [Checking_Ignore]"},
      {"a section that starts again counts again", again, false, ""},
      {"a 51st line in a format file", fifty_one, true, "Zeile 52: mehr als 50 Zeilen"},
      {"a format's [Node and filename] line without a blank", {"[Node and filename]", "x"}, true,
       ""},
      {"an empty column", {"[Settings]", "AREA_DEF_AREA_COLUMN ''"}, true,
       "Zeile 2: AREA_DEF_AREA_COLUMN braucht eine Spalte ab 1"},
      {"a column 0", {"[Settings]", "AREA_DEF_DESCRIPTION_COLUMN 00"}, true,
       "Zeile 2: AREA_DEF_DESCRIPTION_COLUMN braucht eine Spalte ab 1"},
      {"a column key alone, which sets nothing", {"[Settings]", "AREA_DEF_AREA_COLUMN"}, true, ""},
      {"a column from 1", {"[Settings]", "AREA_DEF_AREA_MARKED_COLUMN '1'"}, true, ""},
      {"a number that is no column may be 0", {"[Settings]", "SKIP_LINES_AFTER_KLUDGE 0"}, true,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    // The flag picks the file's name here and the keys below. The 51 lines stop under both sets of
    // keys, while a [Node and filename] entry without a blank stops only a configuration.
    const std::string path = t / (c.format ? "x.fmt" : "varno.ini");
    WriteFile(path, CrLf(c.lines));
    Checker k;
    EXPECT_EQ(k.Check(path, c.format ? FormatKeys() : ConfigurationKeys()), c.stop.empty() ? -1 : 2);
    if (!c.stop.empty()) {
      EXPECT_NE(k.out.find(path + ", " + c.stop), std::string::npos) << k.out;
    }
  }
}

// With require_linked the last entry of the table has to be Linked, in whatever case. The second
// value of an entry is its list base, and LISTS\UP1 counts as lists/up1, so neither case nor the
// kind of separator makes two bases differ.
TEST(CheckSubscribedListEntry, NeverAnUplinksList) {
  const struct {
    const char* label;
    std::vector<UplinkEntry> table;
    bool require_linked;
    bool stops;
  } cases[] = {
      {"Linked with a list of its own",
       {{"2:1/1", "lists/up1", "f", ""}, {"Linked", "lists/linked", "f", ""}},
       true,
       false},
      {"the same list base in another case",
       {{"2:1/1", "lists/up1", "f", ""}, {"Linked", "LISTS\\UP1", "f", ""}},
       true,
       true},
      {"the last entry an uplink, for kesta",
       {{"2:1/1", "lists/up1", "f", ""}, {"2:1/2", "lists/up2", "f", ""}},
       true,
       true},
      {"the last entry an uplink, for varno",
       {{"2:1/1", "lists/up1", "f", ""}, {"2:1/2", "lists/up2", "f", ""}},
       false,
       false},
      {"linked in lower case",
       {{"2:1/1", "lists/up1", "f", ""}, {"linked", "lists/b", "f", ""}},
       true,
       false},
      {"an empty table", {}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Checker k;
    Configuration cfg;
    cfg.IniPath = "varno.ini";
    cfg.UplinkTable = c.table;
    // The status is checked inside the handler, which is not entered when nothing is thrown. The
    // flag lets the comparison after it catch a missing stop as well as an unwanted one.
    bool stopped = false;
    try {
      CheckSubscribedListEntry(cfg, k.io, c.require_linked);
    } catch (const ProgramEnd& e) {
      stopped = true;
      EXPECT_EQ(e.status, 2);
    }
    EXPECT_EQ(stopped, c.stops) << k.out;
  }
}

TEST(ResolveRelativePaths, FromTheConfigurationsDirectory) {
  TempDir t;
  test::MakeDirs(t / "fido");
  const struct {
    const char* label;
    std::string ini;
    std::string base;  // the expected BaseDir
  } cases[] = {
      {"elsewhere", t / "fido/varno.ini", t / "fido"},
      {"a DOS path elsewhere", "C:" + t.path() + "\\FIDO\\varno.ini", "C:" + t.path() + "\\FIDO"},
      {"the current directory by a full path", t / "varno.ini", ""},
      {"a bare name", "varno.ini", ""},
  };
  char old[4096];
  // The current directory belongs to the whole process, so it is kept here and put back at the
  // end. A failed EXPECT in the loop does not leave the test, so the way back is still reached.
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(t.path().c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Configuration cfg;
    cfg.IniPath = c.ini;
    cfg.UplinkTable = {{"2:1/1", "lists\\up1", "/abs/x.fmt", "N"}};
    cfg.Setting(NETMAIL_PATH) = "netmail\\";
    cfg.Setting(QZ_BBS) = "C:\\BBS\\AREAS.BBS";
    cfg.Setting(EDITOR) = "less";
    ResolveRelativePaths(cfg);
    EXPECT_EQ(cfg.BaseDir, c.base);
    const std::string sep = c.base.empty() ? "" : std::string(1, SeparatorFor(c.base));
    const std::string prefix = c.base.empty() ? "" : c.base + sep;
    EXPECT_EQ(cfg.UplinkTable[0].ListBase, prefix + "lists\\up1");
    EXPECT_EQ(cfg.UplinkTable[0].FormatFile, "/abs/x.fmt");
    EXPECT_EQ(cfg.Setting(NETMAIL_PATH), prefix + "netmail\\");
    EXPECT_EQ(cfg.Setting(QZ_BBS), "C:\\BBS\\AREAS.BBS");
    EXPECT_EQ(cfg.Setting(EDITOR), "less");  // a command, no path
  }
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
}  // namespace vk
