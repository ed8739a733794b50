/*
 * Exercises the swapping of area descriptions in an uplink's list lines for the texts of a
 * replacement file beside the configuration. The work has two stages that share one index: loading
 * notes a key sum and a byte offset for each usable line, and replacing goes back to the open file
 * at those offsets for the name and the new text. A harness sets up a run in a temporary directory
 * and collects the screen output. A test writes the file, loads the index and only then replaces,
 * because lines are matched through the entries loaded before. The index also carries a flag from
 * one list line to the next, so lines must go through in list order.
 */
#include "converter/replacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/host/error.h"
#include "common/host/keys.h"
#include "common/strings.h"
#include "converter/run.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

// Followed by a blank at the start of a list line, this byte makes the line a continuation of the
// description above it.
const std::string kMark = "\xFF";
// The ruled line around a group heading in a list. It names no area, so replacement must pass it
// through unchanged.
const std::string kRule = std::string(40, '-') + " " + std::string(40, '-');

// A converter run after a conversion of one reply, with the configuration
// "varno.ini" in a temporary directory and replacement switched on.
class ReplacementHarness {
 public:
  ReplacementHarness()
      : console_([this](std::string_view s) { screen_.append(s); }, false, false),
        run_(console_, keys_) {
    // Only the name counts here, no configuration is written: the replacement file's path is
    // derived from it and must come out as RepPath() gives it.
    run_.cfg.IniPath = dir_ / "varno.ini";
    run_.Setting(REPLACE_DESCRIPTION) = "YES";
    // With a count of 0 and a replacement file present, loading would build no index and print
    // nothing, and every later replacement would leave its line as it was.
    run_.scan.ConvertedCount = 1;
    run_.format.Format[kActiveAreaMarker] = "*";
  }

  ConverterRun& run() { return run_; }
  ReplacementIndex& index() { return index_; }
  std::string RepPath() const { return dir_ / "varno.rep"; }
  // May be called again after Load(). The index then keeps the offsets of the earlier contents,
  // which one test uses on purpose.
  void WriteRep(const std::string& bytes) { WriteFile(RepPath(), bytes); }

  void Load() {
    LoadReplacementIndex(run_.console, run_.InternalPosition, run_.cfg, run_.scan, index_);
  }
  // What the generation of an uplink's list pieces does around the lines.
  std::vector<std::string> Replace(const std::vector<std::string>& lines,
                                   const std::string& address) {
    index_.file.Open(ReplacementFilePath(run_.cfg));
    // The flag says that the last area's description was replaced and its continuation lines are
    // to be dropped. Left over from an earlier call, it could swallow a continuation line at the
    // head of this list.
    index_.replaced_flag = false;
    std::vector<std::string> out;
    // The order of the lines matters: whether a continuation line is dropped depends on what
    // happened to the lines before it. A dropped line comes back as "", so the result has as many
    // elements as the input.
    for (const std::string& l : lines)
      out.push_back(ReplaceDescription(run_.format, index_, l, address));
    // After this the index still has its entries but no file to read the names from, so a direct
    // call to ReplaceDescription finds no match.
    index_.file.Close();
    return out;
  }
  std::string Screen() {
    // Text may still wait in the console, so it is flushed into screen_ before the string is
    // copied out.
    console_.Flush();
    return screen_;
  }

 private:
  // The order of the members matters: the console's callback appends to screen_, and run_ is built
  // from console_ and keys_. Each is therefore declared after what it uses, and destroyed before
  // it.
  TempDir dir_;
  std::string screen_;
  Console console_;
  ScriptedKeys keys_;
  ConverterRun run_;
  ReplacementIndex index_;
};

// The path is cut at its last dot, wherever that stands. "point.cfg.ini" loses only ".ini", but
// "/home/op.d/varno" is cut inside the directory name, and "varno" without a dot leaves nothing
// but ".rep".
TEST(ReplacementFilePath, ConfigurationNameWithRep) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\FIDO\\varno.ini", "C:\\FIDO\\varno.rep"},
      {"/home/op/fido/varno.ini", "/home/op/fido/varno.rep"},
      {"/home/op/fido/point.cfg.ini", "/home/op/fido/point.cfg.rep"},
      {"/home/op.d/varno", "/home/op.rep"},
      {"varno", ".rep"},
  };
  for (const auto& [ini, rep] : cases) {
    SCOPED_TRACE(ini);
    ReplacementHarness h;
    h.run().cfg.IniPath = ini;
    EXPECT_EQ(ReplacementFilePath(h.run().cfg), rep);
  }
}

// A missing file is reported and switches replacement off even when nothing was converted. A file
// that is there is not indexed in that case, and the setting stays "YES". A line is usable when it
// has an address, an area name of two or more characters and a blank after the name; thus "2:240/5
// AB" does not count. A file without one usable line switches the setting to "NO".
TEST(LoadReplacementIndex, MessagesAndSwitchingOff) {
  struct Case {
    const char* name;
    std::optional<std::string> rep;  // nullopt: no replacement file
    int converted;
    std::string setting;
    std::string screen;  // with "@" standing for the file's path
    std::string setting_after;
    size_t entries;
  };
  const std::string missing =
      "\nReplacement-Datei nicht gefunden  (@)\nBeschreibungen werden nicht ersetzt!\n";
  const std::string empty = "\nErsetze Beschreibungen\nReplace-File leer, nix wird ersetzt!\n";
  const std::vector<Case> cases = {
      {"no replacement file", std::nullopt, 1, "YES", missing, "NO", 0},
      {"no replacement file, nothing converted", std::nullopt, 0, "YES", missing, "NO", 0},
      {"only blank lines", "   \r\n\r\n  \r\n", 1, "YES", empty, "NO", 0},
      {"no usable line", "2:240/5 X\r\nOHNEBLANK\r\n2:240/5 AB\r\n", 1, "YES", empty, "NO", 0},
      {"nothing converted: no index, nothing printed", "2:240/5 AB Neu\r\n", 0, "YES", "", "YES",
       0},
      {"usable lines", "2:240/5 AB Neu\r\n\r\n2:240/6 CD Neu\r\n", 1, "YES",
       "\nErsetze Beschreibungen...", "YES", 2},
      {"switched off", "2:240/5 AB Neu\r\n", 1, "NO", "", "NO", 0},
      {"not set", std::nullopt, 1, "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplacementHarness h;
    if (c.rep) h.WriteRep(*c.rep);
    h.run().scan.ConvertedCount = c.converted;
    h.run().Setting(REPLACE_DESCRIPTION) = c.setting;
    h.Load();
    std::string screen = c.screen;
    // The temporary directory differs from run to run, so the path can only be put into the
    // expected text here.
    if (size_t at = screen.find('@'); at != std::string::npos) screen.replace(at, 1, h.RepPath());
    EXPECT_EQ(h.Screen(), screen);
    EXPECT_EQ(h.run().Setting(REPLACE_DESCRIPTION), c.setting_after);
    EXPECT_EQ(h.index().entries.size(), c.entries);
    // The position is set in each case, also when replacement is switched off or the file is
    // missing.
    EXPECT_EQ(h.run().InternalPosition, "5.0.1");
  }
}

// The key sum adds up the characters of the area name alone, 65 + 66 = 131 for "AB"; the same name
// at the end of the description does not add to it.
TEST(LoadReplacementIndex, KeySumAndOffsetPerUsableLine) {
  ReplacementHarness h;
  // CR LF, a bare CR and a bare LF end lines; the last line has no end.
  h.WriteRep("2:240/5 AB Neu AB\r\n\r\n2:240/5 CD Neu CD\rjunk\n2:240/5 EF Neu EF");
  h.Load();
  ASSERT_EQ(h.index().entries.size(), 3u);
  const int32_t sums[] = {'A' + 'B', 'C' + 'D', 'E' + 'F'};
  // Each usable line has 17 bytes. The first with its CR LF and the empty line's CR LF make 17 + 2
  // + 2 = 21; the second with its bare CR and "junk" with its LF make 21 + 18 + 5 = 44. Skipped
  // lines thus still count towards the offsets.
  const int32_t offsets[] = {0, 21, 44};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h.index().entries[i].key_sum, sums[i]);
    EXPECT_EQ(h.index().entries[i].line_offset, offsets[i]);
  }
  EXPECT_EQ(h.Replace({"AB a", "CD c", "EF e"}, "2:240/5"),
            (std::vector<std::string>{"AB  Neu AB", "CD  Neu CD", "EF  Neu EF"}));
}

TEST(LoadReplacementIndex, LinesAcrossReadBlocks) {
  ReplacementHarness h;
  // The CR LF of the first line falls on both sides of 64 KiB; the third
  // line runs across 128 KiB.
  const std::string first = "2:240/5 ERSTE.AREA " + std::string(65535 - 19, 'e');
  const std::string third = "2:240/5 DRITTE.AREA Neu " + std::string(70000, 'd');
  h.WriteRep(first + "\r\n" + "2:240/5 ZWEITE.AREA Zweite\r\n" + third + "\r" +
             "2:240/5 VIERTE.AREA Vierte\n");
  h.Load();
  ASSERT_EQ(h.index().entries.size(), 4u);
  EXPECT_EQ(h.index().entries[0].line_offset, 0);
  // The first line fills bytes 0 to 65534, its CR is byte 65535, the last of the first 64 KiB, and
  // its LF is byte 65536. Taking the two for separate line ends would do no harm to the offset,
  // but losing one would shift all later entries.
  EXPECT_EQ(h.index().entries[1].line_offset, 65537);
  EXPECT_EQ(h.index().entries[2].line_offset, 65537 + 28);
  // The third line has 24 bytes before its 70000 letters and ends with a single CR, hence 70024 +
  // 1.
  EXPECT_EQ(h.index().entries[3].line_offset, 65537 + 28 + 70024 + 1);
  // The offsets are used here to read the lines back. Descriptions are cut to 34 characters, so
  // the third keeps "Neu " and 30 letters.
  EXPECT_EQ(
      h.Replace({"ERSTE.AREA x", "ZWEITE.AREA x", "DRITTE.AREA x", "VIERTE.AREA x"}, "2:240/5"),
      (std::vector<std::string>{"ERSTE.AREA  " + std::string(34, 'e'), "ZWEITE.AREA  Zweite",
                                "DRITTE.AREA  Neu " + std::string(30, 'd'),
                                "VIERTE.AREA  Vierte"}));
}

// The limit applies to usable lines, not to lines of the file: 2000 entries with as many blank
// lines between them and an unusable one at the end still fit.
TEST(LoadReplacementIndex, AtMost2000Lines) {
  std::string rep;
  for (int i = 0; i < 2000; ++i) rep += "2:240/5 AREA" + std::to_string(i) + " Neu\r\n\r\n";
  {
    SCOPED_TRACE("2000 usable lines and blank ones");
    ReplacementHarness h;
    h.WriteRep(rep + "OHNEBLANK\r\n");
    h.Load();
    EXPECT_EQ(h.index().entries.size(), 2000u);
  }
  {
    SCOPED_TRACE("2001 usable lines");
    ReplacementHarness h;
    h.WriteRep(rep + "2:240/5 EINE.ZUVIEL Neu\r\n");
    // The exception is caught by hand because its number and the position left in the run are both
    // checked.
    try {
      h.Load();
      ADD_FAILURE() << "the index took a 2001st line";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kErrIndexOutOfRange);
      EXPECT_EQ(h.run().InternalPosition, "5.0.1");
    }
  }
}

struct ReplaceCase {
  const char* name;
  std::string rep;
  std::string address;
  std::vector<std::string> lines;
  std::vector<std::string> result;  // "" where a line is dropped
  // The character that marks an active area in the list's format. It is the last member so that a
  // case can leave it out and get "*".
  std::string marker = "*";
};

// One area for each of two uplinks, and "AB", whose key sum equals that of "BA", to show that an
// equal sum alone is no match.
const std::string kRep = CrLf({"2:240/5 FIDO.GERMAN Meine deutsche Beschreibung",
                               "2:240/6 FIDO.AUSTRIA Nur fuer 240/6", "2:240/5 AB Nur AB"});

// A replaced line is the area name, two blanks and the new text, trimmed and cut to 34 characters.
// Only an active line is padded to those 34, so that the mark follows directly. Dropping
// continuation lines ends at the next line that is not one: after a rule or a group heading they
// are kept again. An address may be followed by up to three blanks in all; with four the area is
// not found.
TEST(ReplaceDescription, Lines) {
  // clang-format off
  const std::vector<ReplaceCase> cases = {
      {"area replaced", kRep, "2:240/5",
       {"FIDO.GERMAN Deutsche Fido-Echos"},
       {"FIDO.GERMAN  Meine deutsche Beschreibung"}},
      {"active mark stays the last character, behind 34 characters", kRep, "2:240/5",
       {"FIDO.GERMAN " + PadRight("Deutsche Fido-Echos", 36) + "*"},
       {"FIDO.GERMAN  " + PadRight("Meine deutsche Beschreibung", 34) + "*"}},
      {"another format's marker is not taken for active", kRep, "2:240/5",
       {"FIDO.GERMAN " + PadRight("Deutsche Fido-Echos", 36) + "*"},
       {"FIDO.GERMAN  Meine deutsche Beschreibung"}, "#"},
      {"another uplink's area stays, with its continuation", kRep, "2:240/5",
       {"FIDO.AUSTRIA Oesterreich", kMark + " mehr"},
       {"FIDO.AUSTRIA Oesterreich", kMark + " mehr"}},
      {"the named uplink's area is replaced", kRep, "2:240/6",
       {"FIDO.AUSTRIA Oesterreich", kMark + " mehr", "FIDO.GERMAN Deutsch"},
       {"FIDO.AUSTRIA  Nur fuer 240/6", "", "FIDO.GERMAN Deutsch"}},
      {"same key sum, other name", kRep, "2:240/5",
       {"BA Beschreibung BA", "AB Beschreibung AB"},
       {"BA Beschreibung BA", "AB  Nur AB"}},
      {"continuation of a replaced description dropped, of another kept", kRep, "2:240/5",
       {"FIDO.GERMAN x", kMark + " mehr", "FIDO.OTHER y", kMark + " mehr2"},
       {"FIDO.GERMAN  Meine deutsche Beschreibung", "", "FIDO.OTHER y", kMark + " mehr2"}},
      {"every continuation line of a replaced description dropped", kRep, "2:240/5",
       {"FIDO.GERMAN x", kMark + " a" + kMark + "b ", kMark + " c", "FIDO.OTHER y",
        kMark + " d"},
       {"FIDO.GERMAN  Meine deutsche Beschreibung", "", "", "FIDO.OTHER y", kMark + " d"}},
      {"lines without an area stay", kRep, "2:240/5",
       {"FIDO.GERMAN x", kRule, "-[Gruppe] Beschreibung", kRule, kMark + " nach Kopf", "",
        "   ", " eingerueckt", "OHNEBLANK"},
       {"FIDO.GERMAN  Meine deutsche Beschreibung", kRule, "-[Gruppe] Beschreibung", kRule,
        kMark + " nach Kopf", "", "   ", " eingerueckt", "OHNEBLANK"}},
      {"area names compared with case", kRep, "2:240/5",
       {"fido.german x"}, {"fido.german x"}},
      {"new description cut to 34", "2:240/5 LANG.AREA " + std::string(40, 'x') + "\r\n",
       "2:240/5", {"LANG.AREA alt", "LANG.AREA " + PadRight("alt", 36) + "*"},
       {"LANG.AREA  " + std::string(34, 'x'), "LANG.AREA  " + std::string(34, 'x') + "*"}},
      {"new description trimmed", "2:240/5 FIDO.TRIM     Mit Blanks     \r\n", "2:240/5",
       {"FIDO.TRIM alt"}, {"FIDO.TRIM  Mit Blanks"}},
      {"empty new description", "2:240/5 FIDO.LEER \r\n", "2:240/5",
       {"FIDO.LEER alt", "FIDO.LEER " + PadRight("alt", 36) + "*"},
       {"FIDO.LEER  ", "FIDO.LEER  " + std::string(34, ' ') + "*"}},
      {"the first matching line wins",
       CrLf({"2:240/6 FIDO.ECHO Fuer 6", "2:240/5 FIDO.ECHO Erste", "2:240/5 FIDO.ECHO Zweite"}),
       "2:240/5", {"FIDO.ECHO alt"}, {"FIDO.ECHO  Erste"}},
      {"up to two extra blanks before the area name",
       CrLf({"2:240/5   DREI.BLANKS Drei", "2:240/5    VIER.BLANKS Vier"}), "2:240/5",
       {"DREI.BLANKS alt", "VIER.BLANKS alt"}, {"DREI.BLANKS  Drei", "VIER.BLANKS alt"}},
      {"an area name of one character is not found", "2:240/5 X Ein Buchstabe\r\n", "2:240/5",
       {"X alt"}, {"X alt"}},
      {"a file written with LF line ends", "2:240/5 AB Neu\n2:240/5 CD Neu CD\n", "2:240/5",
       {"AB alt", "CD alt"}, {"AB  Neu", "CD  Neu CD"}},
  };
  // clang-format on
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case, so that no entries, flag or file of the case before can play a
    // part.
    ReplacementHarness h;
    h.run().format.Format[kActiveAreaMarker] = c.marker;
    h.WriteRep(c.rep);
    h.Load();
    EXPECT_EQ(h.Replace(c.lines, c.address), c.result);
  }
}

// The second entry's offset is 25, the 23 bytes of the first line and its CR LF. The shortened
// file is exactly 25 bytes long, so nothing is left to read there, and the area keeps its old
// description while the first is still replaced.
TEST(ReplaceDescription, LineThatCannotBeReadAgainDoesNotMatch) {
  ReplacementHarness h;
  h.WriteRep("2:240/5 FIDO.GERMAN Neu\r\n2:240/5 FIDO.AUSTRIA Neu\r\n");
  h.Load();
  ASSERT_EQ(h.index().entries.size(), 2u);
  // The operator edits the file while the run goes on.
  h.WriteRep("2:240/5 FIDO.GERMAN Neu\r\n");
  EXPECT_EQ(h.Replace({"FIDO.GERMAN alt", "FIDO.AUSTRIA alt"}, "2:240/5"),
            (std::vector<std::string>{"FIDO.GERMAN  Neu", "FIDO.AUSTRIA alt"}));
  // Without the open file nothing matches.
  EXPECT_EQ(ReplaceDescription(h.run().format, h.index(), "FIDO.GERMAN alt", "2:240/5"),
            "FIDO.GERMAN alt");
}

TEST(ReplaceDescription, ManyLinesOfEqualKeySums) {
  // Names whose digits are permuted share their key sum; several uplinks
  // name the same areas; a name comes twice. The line that counts is the
  // first in the file with the uplink and the area.
  std::vector<std::string> rep;
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) {
    // 37 and 250 have no common factor, so the 250 numbers from 1000 to 1249 all occur before one
    // repeats. Their digits give only 20 different sums, so many names share each key sum on
    // average.
    std::string digits = std::to_string(1000 + (i * 37) % 250);
    std::string name = "AREA" + digits + ".GER";
    names.push_back(name);
    // A name returns 250 lines later under the next uplink: AREA1000.GER stands at 0 for 2:240/0,
    // at 250 for 2:240/1 and at 500 for 2:240/2.
    rep.push_back("2:240/" + std::to_string(i % 3) + " " + name + " Neu " + std::to_string(i));
  }
  for (int i = 0; i < 10; ++i)
    rep.push_back("2:240/" + std::to_string(i % 3) + " " + names[static_cast<size_t>(i)] +
                  " Spaeter");
  ReplacementHarness h;
  h.WriteRep(CrLf(rep));
  h.Load();
  ASSERT_EQ(h.index().entries.size(), rep.size());
  // No line names 2:240/9, so with it every list line must come back unchanged, however many key
  // sums agree.
  for (const std::string address : {"2:240/0", "2:240/1", "2:240/9"}) {
    SCOPED_TRACE(address);
    std::vector<std::string> lines, want;
    for (const std::string& name : names) {
      lines.push_back(name + " alt");
      std::string expected = name + " alt";
      for (size_t i = 0; i < rep.size(); ++i) {
        // A search backwards from position 0 can match only at the start, so this tests for a
        // prefix. This plain walk through the file in order gives the result that the index must
        // reproduce.
        if (rep[i].rfind(std::string(address) + " " + name + " ", 0) == 0) {
          // The index i is also the number in the text, as the first match is never one of the
          // "Spaeter" lines at 600 to 609.
          expected = name + "  Neu " + std::to_string(i);
          break;
        }
      }
      want.push_back(expected);
    }
    EXPECT_EQ(h.Replace(lines, address), want);
  }
}

}  // namespace
}  // namespace vk
