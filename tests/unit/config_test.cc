/*
 * Writes small configuration and format files into temporary directories, loads them through the
 * readers and checks the tables, the screen text and the kind of stop that result. A Reader joins
 * a captured console with one run, so the settings, section lines and uplinks that a configuration
 * leaves are the start state for the format file tests. Those set the current uplink first and
 * then load; as a load overwrites only what its file names, the order of loads decides the
 * expected values. One test goes without the Reader and checks the fault record that the reading
 * function returns.
 */
#include "formats/config.h"

#include <gtest/gtest.h>

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "converter/format_file.h"
#include "converter/run.h"
#include "formats/request_forms.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

// Declaration order matters: run takes console and keys, and the console callback holds this to
// append to out, so out is built first and run last. Because of the captured this, a Reader must
// stay where it was built and must not be copied or moved. Text collects in out over several loads
// until a test clears it.
struct Reader {
  std::string out;
  Console console{[this](std::string_view s) { out.append(s); }, false, false};
  ScriptedKeys keys;
  ConverterRun run{console, keys};

  // Reads `text` as the configuration; returns the exit status of a stop,
  // or -1 when reading completed.
  int Read(const TempDir& t, const std::string& text, ReaderProgram p = ReaderProgram::kConverter) {
    WriteFile(t / "varno.ini", text);
    run.cfg.IniPath = t / "varno.ini";
    run.io.program = p;
    // Only ProgramEnd is turned into a return value. A RunError passes through to the caller,
    // which is what the tests for an index out of range and for an uplink line without a blank
    // rely on.
    try {
      if (p == ReaderProgram::kManager)
        ReadConfiguration(run.cfg, run.io);
      else
        ReadIniFile(run.cfg, run.io);
    } catch (const ProgramEnd& e) {
      return e.status;
    }
    return -1;
  }
};

TEST(ConfigTest, LineKindsSectionsAndQuotes) {
  TempDir t;
  Reader r;
  // Keys are matched without regard to case, so both spellings of NETMAIL_PATH set one value. The
  // first FOO line begins with a blank and is skipped; without that blank it would be an unknown
  // key and stop with status 2. The second one is a proper key line, but it stands after ---+++,
  // where reading ends.
  ASSERT_EQ(r.Read(t, CrLf({"&& comment", "", "     indented comment", "[summary]",
                            "NETMAIL_PATH 'C:\\MAIL\\ '", "netmail_path C:\\MAIL\\'",
                            "  && after blanks", "REJECTFILE_PATH    'C:\\X\\REJ.TXT'",
                            "replace_description yes", "LASTSCAN no", " FOO bar",
                            "[Ignore]", "---", "&", "[Ignore] ", "[Node and filename]",
                            "2:240/5 C:\\LISTS\\UP1 C:\\FMT\\UP1.FMT Hauptlink",
                            "Linked  lists\\linked fmt\\x.fmt Bestellt", "---+++",
                            "[Summary]", "FOO bar"})),
            -1);
  const Configuration& c = r.run.cfg;
  EXPECT_EQ(c.Setting(NETMAIL_PATH), "C:\\MAIL\\");  // the later line wins, one quote off
  EXPECT_EQ(c.Setting(REJECTFILE_PATH), "C:\\X\\REJ.TXT");
  EXPECT_EQ(c.Setting(REPLACE_DESCRIPTION), "YES");
  EXPECT_EQ(c.Setting(LASTSCAN), "no");
  // "&" alone is content; "[Ignore] " with a blank is content of [Ignore].
  EXPECT_EQ(c.Sections.at(kSlotIgnore, 1).field1, "---");
  EXPECT_EQ(c.Sections.at(kSlotIgnore, 2).field1, "&");
  EXPECT_EQ(c.Sections.at(kSlotIgnore, 3).field1, "[Ignore] ");
  ASSERT_EQ(c.UplinkCount, 2);
  EXPECT_EQ(c.UplinkTable[0].Address, "2:240/5");
  EXPECT_EQ(c.UplinkTable[0].ListBase, "C:\\LISTS\\UP1");
  EXPECT_EQ(c.UplinkTable[0].FormatFile, "C:\\FMT\\UP1.FMT");
  // Two blanks after the address leave the list base empty.
  EXPECT_EQ(c.UplinkTable[1].ListBase, "");
  // The text has no [Checking_Ignore] section, and still the end value is 1, so a loop up to it
  // runs once.
  EXPECT_EQ(c.CheckingIgnoreEnd, 1);
}

TEST(ConfigTest, ValueQuoting) {
  TempDir t;
  Reader r;
  ASSERT_EQ(r.Read(t, CrLf({"[Summary]", "NETMAIL_PATH 'C:\\MAIL\\ '"})), -1);
  EXPECT_EQ(r.run.cfg.Setting(NETMAIL_PATH), "C:\\MAIL\\ ");
}

TEST(ConfigTest, ElevenLineRuleAndUnknownKeys) {
  TempDir t;
  std::vector<std::string> lines = {"[Summary]"};
  const char* keys[] = {"NETMAIL_PATH", "REJECTFILE_PATH", "LASTSCAN", "LINESIZE",
                        "QZ_CONFIG_FILE", "QZ_BBS", "REPLACE_DESCRIPTION", "USERNAME",
                        "WAIT_AFTER", "LIST_REJECTFILE", "EDITOR"};
  for (const char* k : keys) lines.push_back(std::string(k) + " v");
  lines.push_back("GENERATE_NETMAIL YES");
  lines.push_back("FOO bar");  // line 13: never split, no effect
  Reader r;
  ASSERT_EQ(r.Read(t, CrLf(lines)), -1);
  EXPECT_EQ(r.run.cfg.Setting(EDITOR), "v");
  EXPECT_EQ(r.run.cfg.Setting(GENERATE_NETMAIL), "");

  Reader bad;
  EXPECT_EQ(bad.Read(t, CrLf({"[Summary]", "NETMAIL_PATH x", "FOO bar"})), 2);
  EXPECT_EQ(bad.out, CrLf({}) + "\n\nEieiei!     :(\nFehler in Datei " + (t / "varno.ini") +
                         ", Zeile 3\nParameter 'FOO' ist nicht korrekt.\n" + Cp("Bitte prüfen, muss leider abbrechen...") +
                         "\n\nTip:\n- Mag sein obiger Parameter ist garnicht mehr aktiv!\n"
                         "  Verwendest du die neuesten .INI oder .FMT-Files?!\n"
                         "- Alles richtig geschrieben?! \n\n\n");

  Reader manager;
  // The manager also stops with status 2 but words its report differently, and it names the key in
  // capitals: foo in the file becomes 'FOO' in the text.
  EXPECT_EQ(manager.Read(t, CrLf({"[Summary]", "foo bar"}), ReaderProgram::kManager), 2);
  EXPECT_NE(manager.out.find("Hoppla!\nFehler in Datei "), std::string::npos);
  EXPECT_NE(manager.out.find("Parameter 'FOO' nicht in interner Liste.\n"), std::string::npos);
  // The same key alone on its line (no blank) is ignored.
  Reader alone;
  EXPECT_EQ(alone.Read(t, CrLf({"[Summary]", "foo"}), ReaderProgram::kManager), -1);
}

// The days of an open request may follow the eleven lines that the other
// keys fill; any other key there stays without effect.
TEST(ConfigTest, RequestDaysAfterTheElevenLines) {
  TempDir t;
  std::vector<std::string> lines = {"[Summary]"};
  const char* keys[] = {"NETMAIL_PATH",   "REJECTFILE_PATH", "LINESIZE",
                        "QZ_CONFIG_FILE", "QZ_BBS",          "REPLACE_DESCRIPTION",
                        "USERNAME",       "WAIT_AFTER",      "LIST_REJECTFILE",
                        "EDITOR",         "GENERATE_NETMAIL"};
  for (const char* k : keys) lines.push_back(std::string(k) + " v");
  lines.push_back("LASTSCAN NO");
  lines.push_back("request_days '21'");
  Reader r;
  ASSERT_EQ(r.Read(t, CrLf(lines), ReaderProgram::kManager), -1);
  EXPECT_EQ(r.run.cfg.Setting(REQUEST_DAYS), "21");
  EXPECT_EQ(r.run.cfg.Setting(GENERATE_NETMAIL), "v");
  EXPECT_EQ(r.run.cfg.Setting(LASTSCAN), "");
}

TEST(ConfigTest, StopsAndLimits) {
  TempDir t;
  Reader r;
  EXPECT_EQ(r.Read(t, CrLf({"&& c", "content before", "[Summary]"})), 2);
  EXPECT_EQ(r.out, "VARNO: Konnte keinen Abschnitt im INI-File finden.\nVARNO: Fehler in INI-File.\n");
  Reader m;
  EXPECT_EQ(m.Read(t, CrLf({"x"}), ReaderProgram::kManager), 2);
  EXPECT_EQ(m.out, "KESTA: Keine Section gefunden!\nKESTA: Error in INI-File.\n");

  // Only comments, blanks and the end marker: an empty configuration.
  Reader empty;
  EXPECT_EQ(empty.Read(t, CrLf({"&& only", "   ", "---+++", "[Summary]", "FOO bar"})), -1);
  EXPECT_EQ(empty.run.cfg.UplinkCount, 0);

  std::vector<std::string> many = {"[Ignore]"};
  // With x0 to x49 the section holds 50 lines, the highest count that is accepted. The line added
  // below is number 51 and raises a RunError for an index out of range, which Read does not catch.
  for (int i = 0; i < 50; ++i) many.push_back("x" + std::to_string(i));
  Reader fifty;
  EXPECT_EQ(fifty.Read(t, CrLf(many)), -1);
  many.push_back("one more");
  Reader fiftyone;
  try {
    fiftyone.Read(t, CrLf(many));
    FAIL() << "51 lines accepted";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrIndexOutOfRange);
  }
  // A section header that comes again starts its section again at line 1.
  Reader again;
  EXPECT_EQ(again.Read(t, CrLf({"[Ignore]", "a", "b", "[Ignore]", "c"})), -1);
  EXPECT_EQ(again.run.cfg.Sections.at(kSlotIgnore, 1).field1, "c");
  EXPECT_EQ(again.run.cfg.Sections.at(kSlotIgnore, 2).field1, "b");

  // An uplink line without any blank is a run-time error.
  Reader noblank;
  EXPECT_THROW(noblank.Read(t, CrLf({"[Node and filename]", "2:240/5"})), RunError);
}

TEST(ConfigTest, BadBytesLongLinesAndMissingLineEnd) {
  TempDir t;
  std::string binary = "[Summary]\r\nUSERNAME ";
  // Starting at 1 leaves out NUL, and the condition leaves out the two line end characters, which
  // would split the value. The other 253 bytes go into one USERNAME line and must not stop the
  // reading.
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') binary += static_cast<char>(b);
  binary += "\r\n[Ignore]\r\n" + std::string(100000, 'x') + "\r\nno line end";
  Reader r;
  EXPECT_EQ(r.Read(t, binary), -1);
  EXPECT_EQ(r.run.cfg.Sections.at(kSlotIgnore, 1).field1.size(), 100000u);
  EXPECT_EQ(r.run.cfg.Sections.at(kSlotIgnore, 2).field1, "no line end");
  // LF-only lines read like CR LF lines.
  Reader lf;
  EXPECT_EQ(lf.Read(t, "[Summary]\nLINESIZE 50\n"), -1);
  EXPECT_EQ(lf.run.cfg.Setting(LINESIZE), "50");
}

TEST(ConfigTest, ManagerNotes) {
  TempDir t;
  Reader r;
  // The second uplink line has three words instead of four. The manager then takes the third word
  // as the note and leaves the format file empty; with four words the third is the format file and
  // the fourth the note.
  ASSERT_EQ(r.Read(t, CrLf({"[Node and filename]", "2:240/5 C:\\LISTS\\UP1 C:\\FMT\\UP1.FMT Mein_Uplink",
                            "2:240/6 C:\\LISTS\\UP2 Dritter"}),
                   ReaderProgram::kManager),
            -1);
  EXPECT_EQ(r.run.cfg.UplinkTable[0].Note, "Mein_Uplink");
  EXPECT_EQ(r.run.cfg.UplinkTable[1].Note, "Dritter");
  EXPECT_EQ(r.run.cfg.UplinkTable[1].FormatFile, "");
}

// The reader returns what went wrong, with the file, the line and the key,
// and prints nothing: the report is the reading program's.
TEST(ConfigTest, ReaderReturnsWhatWentWrong) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    ConfigFault fault;
    int line;
    std::string text;
    std::string key;
  } cases[] = {
      {"all read", {"[Summary]", "NETMAIL_PATH x", "[Ignore]", "A"}, ConfigFault::kNone, 0, "", ""},
      {"content on the first line", {"x", "[Summary]"}, ConfigFault::kNoSection, 1, "x", ""},
      {"content after comments and blanks",
       {"&& c", "", "     indented", "2:240/5 a b c", "[Summary]"},
       ConfigFault::kNoSection,
       4,
       "2:240/5 a b c",
       ""},
      {"an unknown key",
       {"[Summary]", "NETMAIL_PATH x", "foo bar"},
       ConfigFault::kUnknownKey,
       3,
       "foo bar",
       "foo"},
      {"an unknown key with a quoted value after comments",
       {"&& c", "[summary]", "  && after blanks", "Editr 'x y'"},
       ConfigFault::kUnknownKey,
       4,
       "Editr 'x y'",
       "Editr"},
      {"the first of two unknown keys",
       {"[Summary]", "A 1", "B 2"},
       ConfigFault::kUnknownKey,
       2,
       "A 1",
       "A"},
      {"a section read again keeps the lines it does not write",
       {"[Summary]", "NETMAIL_PATH a", "X 1", "[Summary]", "USERNAME y"},
       ConfigFault::kUnknownKey,
       3,
       "X 1",
       "X"},
      {"a key alone on its line", {"[Summary]", "foo"}, ConfigFault::kNone, 0, "", ""},
      {"an unknown key on line 12 of [Summary]",
       {"[Summary]", "EDITOR 1", "EDITOR 2", "EDITOR 3", "EDITOR 4", "EDITOR 5", "EDITOR 6",
        "EDITOR 7", "EDITOR 8", "EDITOR 9", "EDITOR 10", "EDITOR 11", "EDITR 12"},
       ConfigFault::kNone,
       0,
       "",
       ""},
      {"after the end marker", {"---+++", "x"}, ConfigFault::kNone, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    Configuration cfg;
    cfg.IniPath = t / "varno.ini";
    WriteFile(cfg.IniPath, CrLf(c.lines));
    const ConfigProblem p = ReadConfigurationFile(cfg);
    EXPECT_EQ(p.fault, c.fault);
    EXPECT_EQ(static_cast<bool>(p), c.fault != ConfigFault::kNone);
    EXPECT_EQ(p.line, c.line);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.key, c.key);
    EXPECT_EQ(p.file, p ? cfg.IniPath : "");
  }
}

// Two uplinks whose format files set different keys and ignore lines.
TEST(FormatFileTest, CarryOverAndReplacementByPosition) {
  TempDir t;
  WriteFile(t / "a.fmt", CrLf({"[Settings]", "DESCRIPTION_IN_NEXT_LINE YES", "AREAFIX_ID 'AreaFix '",
                               "USERNAME Sysop A", "[Ignore]", "A1", "A2", "A3", "[Truncate]",
                               "' - '"}));
  WriteFile(t / "b.fmt", CrLf({"[Settings]", "AREA_DEF_AREA_COLUMN 2", "[Ignore]", "B1"}));
  Reader r;
  ASSERT_EQ(r.Read(t, CrLf({"[Node and filename]", "2:1/1 " + t.path() + "/la " + t.path() + "/a.fmt x",
                            "2:1/2 " + t.path() + "/lb " + t.path() + "/b.fmt x", "[Ignore]", "C1",
                            "C2", "C3", "C4", "[Summary]", "USERNAME Op"})),
            -1);
  ConverterRun& run = r.run;
  // CurrentUplink counts from 1, while UplinkTable counts from 0. It selects the format file, so
  // it has to be set before the load.
  run.format.CurrentUplink = 1;
  ReadFormatFile(run.format, run.cfg, run.io);
  EXPECT_EQ(run.format.Format[kAreafixId], "AreaFix ");
  EXPECT_EQ(run.cfg.Setting(USERNAME), "Sysop A");
  EXPECT_EQ(run.format.TruncateCount, 1);
  EXPECT_EQ(run.TruncateEntry(1), " - ");
  run.format.CurrentUplink = 2;
  ReadFormatFile(run.format, run.cfg, run.io);
  EXPECT_EQ(run.format.Format[kDescriptionInNextLine], "YES");  // kept from A
  EXPECT_EQ(run.format.Format[kAreaDefAreaColumn], "2");
  ASSERT_EQ(run.format.IgnoreCount, 4);
  EXPECT_EQ(run.IgnoreEntry(1), "B1");
  EXPECT_EQ(run.IgnoreEntry(2), "A2");
  EXPECT_EQ(run.IgnoreEntry(3), "A3");
  EXPECT_EQ(run.IgnoreEntry(4), "C4");
}

TEST(FormatFileTest, ReadOncePerRunAndWrittenAgainAtEveryLoad) {
  TempDir t;
  WriteFile(t / "a.fmt", CrLf({"[Settings]", "AREAFIX_ID Areafix", "[Ignore]", "A1", "A2",
                               "[Truncate]", "'-'", "[Ignore]", "A0"}));
  WriteFile(t / "b.fmt",
            CrLf({"[Settings]", "ACTIVE_AREA_MARKER #", "[Ignore]", "B1", "B2", "B3"}));
  const std::string ini = CrLf({"[Node and filename]", "2:1/1 la " + t.path() + "/a.fmt x",
                                "2:1/2 lb " + t.path() + "/b.fmt x", "[Summary]", "USERNAME Op"});
  // The loads of a run in the order of its replies; every load leaves the
  // tables as a reading of the file at that point would.
  const int order[] = {1, 2, 1, 1, 2, 2, 1};
  Reader once;
  ASSERT_EQ(once.Read(t, ini), -1);
  for (size_t n = 0; n < std::size(order); ++n) {
    SCOPED_TRACE(n);
    once.run.format.CurrentUplink = order[n];
    ReadFormatFile(once.run.format, once.run.cfg, once.run.io);
    Reader fresh;  // a run whose loads so far are read anew each time
    ASSERT_EQ(fresh.Read(t, ini), -1);
    // What a load leaves depends on the loads before it, because lines that a file does not write
    // stay. The comparison run therefore replays the whole prefix: for n = 2 it loads uplinks 1, 2
    // and 1. Clearing FormatFiles ahead of each load forces a new reading of the file.
    for (size_t k = 0; k <= n; ++k) {
      fresh.run.format.CurrentUplink = order[k];
      fresh.run.format.FormatFiles.clear();
      ReadFormatFile(fresh.run.format, fresh.run.cfg, fresh.run.io);
    }
    EXPECT_EQ(once.run.format.Format.values, fresh.run.format.Format.values);
    EXPECT_EQ(once.run.format.IgnoreCount, fresh.run.format.IgnoreCount);
    EXPECT_EQ(once.run.format.TruncateCount, fresh.run.format.TruncateCount);
    for (int slot = 1; slot <= kSectionSlots; ++slot)
      for (int i = 1; i <= kSectionLines; ++i)
        ASSERT_EQ(once.run.cfg.Sections.at(slot, i).field1,
                  fresh.run.cfg.Sections.at(slot, i).field1)
            << slot << " " << i;
  }
  // Read once: a file changed or gone during the run does not matter.
  ASSERT_EQ(std::remove((t / "b.fmt").c_str()), 0);
  once.run.format.CurrentUplink = 2;
  // A second reading would fail here with a RunError for the missing file, so the values below can
  // only come from what the run has kept.
  ReadFormatFile(once.run.format, once.run.cfg, once.run.io);
  EXPECT_EQ(once.run.format.Format[kActiveAreaMarker], "#");
  EXPECT_EQ(once.run.IgnoreEntry(1), "B1");
}

TEST(FormatFileTest, SeventeenLinesUnknownKeyAndMissingFile) {
  TempDir t;
  std::vector<std::string> lines = {"[Settings]"};
  for (int i = 0; i < 16; ++i) lines.push_back("HEADER_ENCLOSURE_LEFT [" + std::to_string(i));
  lines.push_back("ACTIVE_AREA_MARKER *");  // line 17: evaluated
  lines.push_back("AREAFIX_ID late");       // line 18: no effect
  WriteFile(t / "a.fmt", CrLf(lines));
  WriteFile(t / "bad.fmt", CrLf({"[Settings]", "NO_SUCH_KEY 1"}));
  Reader r;
  ASSERT_EQ(r.Read(t, CrLf({"[Node and filename]", "2:1/1 la " + t.path() + "/a.fmt x",
                            "2:1/2 lb " + t.path() + "/bad.fmt x", "2:1/3 lc " + t.path() + "/none.fmt x"})),
            -1);
  r.run.format.CurrentUplink = 1;
  ReadFormatFile(r.run.format, r.run.cfg, r.run.io);
  EXPECT_EQ(r.run.format.Format[kActiveAreaMarker], "*");
  EXPECT_EQ(r.run.format.Format[kAreafixId], "");
  EXPECT_EQ(r.run.format.Format[kHeaderEnclosureLeft], "[15");

  r.out.clear();
  r.run.format.CurrentUplink = 2;
  try {
    ReadFormatFile(r.run.format, r.run.cfg, r.run.io);
    FAIL();
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.status, 2);
  }
  EXPECT_EQ(r.out, "\nHoppla!\nFehler in Datei: " + t.path() + "/bad.fmt" +
                       "\nParameter 'NO_SUCH_KEY' nicht in interner Liste gefunden.\n" + Cp("Bitte prüfen!") +
                       "\n\nTip:\n- Mag sein obiger Parameter ist garnicht mehr aktiv!\n"
                       "  Verwendest du die neuesten .INI oder .FMT-Files?!\n"
                       "- Alles richtig geschrieben?! \n\n\n");
  r.out.clear();
  r.run.format.CurrentUplink = 3;
  try {
    ReadFormatFile(r.run.format, r.run.cfg, r.run.io);
    FAIL();
  } catch (const RunError& e) {
    // A missing format file raises a RunError after its message is printed, unlike an unknown key,
    // which ends the program with status 2.
    EXPECT_EQ(e.number(), kErrFileNotFound);
  }
  EXPECT_EQ(r.out, "FormatFile: " + t.path() + "/none.fmt not found!\n");
}

// The request keys that kesta reads are keys of the converter's table
// too: a format file with them loads like one without, the layout values
// the same, with no stop.
TEST(FormatFileTest, RequestKeysAreAcceptedAndChangeNoLayoutValue) {
  // The request keys must lie in the converter's table as one block from kFmtRequestSubscribe on,
  // in the same order as in kRequestFormKeyNames, because the index is computed by adding k.
  for (int k = 0; k < kRequestFormKeyCount; ++k)
    EXPECT_STREQ(kFormatKeyNames[static_cast<size_t>(kFmtRequestSubscribe + k)],
                 kRequestFormKeyNames[static_cast<size_t>(k)]);
  TempDir t;
  const std::vector<std::string> layout = {"[Settings]", "AREAFIX_ID Areafix",
                                           "AREA_DEF_AREA_COLUMN 6", "ACTIVE_AREA_MARKER *"};
  std::vector<std::string> with = layout;
  with.insert(with.end(),
              {"REQUEST_SUBSCRIBE +{AREA}", "request_rescan '{AREA} /r={N}'",
               "REQUEST_UNSUBSCRIBE -{AREA}", "REQUEST_LIST %LIST", "REQUEST_RESCAN_COUNT 50"});
  WriteFile(t / "without.fmt", CrLf(layout));
  WriteFile(t / "with.fmt", CrLf(with));
  // The array ends where the request keys begin, so it takes just the values with an index below
  // kFmtRequestSubscribe. The request values themselves are set in only one of the two files and
  // must stay out of the comparison.
  std::array<std::string, kFmtRequestSubscribe> values[2];
  for (int i = 0; i < 2; ++i) {
    Reader r;
    ASSERT_EQ(
        r.Read(t, CrLf({"[Node and filename]",
                        "2:1/1 la " + t.path() + (i == 0 ? "/without.fmt x" : "/with.fmt x")})),
        -1);
    r.run.format.CurrentUplink = 1;
    ReadFormatFile(r.run.format, r.run.cfg, r.run.io);
    EXPECT_EQ(r.out, "");
    std::copy_n(r.run.format.Format.values.begin(), kFmtRequestSubscribe, values[i].begin());
  }
  EXPECT_EQ(values[0], values[1]);
  // Two sets of empty values would be equal too; this value proves that the file was really
  // loaded.
  EXPECT_EQ(values[1][kAreaDefAreaColumn], "6");
}

}  // namespace
}  // namespace vk
