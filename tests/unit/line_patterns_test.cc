/*
 * Checks LinePattern by itself, then how the patterns of a format file reach the run's format.
 * Compile takes a pattern with a list of group names, and after a match Group and Took are asked
 * by the position in that list. Reader holds a run whose screen goes to a string, and Load turns a
 * stop of that run into its exit status. ReadFormatFile fills the format for the current uplink,
 * while CheckFormatPatterns tries the uplinks' files beforehand and leaves the format as it was.
 */
#include "converter/line_patterns.h"

#include <gtest/gtest.h>

#include "common/host/error.h"
#include "converter/format_file.h"
#include "converter/run.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

TEST(LinePatternTest, GroupsCompileErrorsAndLimits) {
  const struct {
    const char* label;
    std::string pattern;
    std::string message;  // empty: compiles
    size_t offset;
  } compile[] = {
      {"good", "^(?<mark>[*])?(?<name>[^ ]+) (?<desc>.*)$", "", 0},
      {"empty pattern", "", "", 0},
      {"unbalanced", "^(?<name>[^ ]+", "missing closing parenthesis", 14},
      {"no name group", "^(?<area>[^ ]+)", "Gruppe (?<name>...) fehlt", 15},
      {"UTF mode refused", "(*UTF)^(?<name>x)", "using UTF is disabled by the application", 6},
  };
  // Offsets count bytes from the pattern's start: the unclosed pattern fails at its end, 14, and
  // the UTF switch right behind its six bytes. A missing name group is reported at the pattern's
  // full length, 15.
  for (const auto& c : compile) {
    SCOPED_TRACE(c.label);
    LinePattern p;
    std::string message;
    // No case expects 99, so Compile has to set the offset on success too.
    size_t offset = 99;
    EXPECT_EQ(p.Compile(c.pattern, {"name", "mark", "desc"}, message, offset), c.message.empty());
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(offset, c.offset);
    // An empty pattern compiles without an error but still counts as empty, just as one that
    // failed to compile does.
    EXPECT_EQ(p.empty(), !c.message.empty() || c.pattern.empty());
  }

  LinePattern p;
  std::string message;
  size_t offset = 0;
  ASSERT_TRUE(p.Compile("^(?<mark>[*])?(?<name>[^ ]+)(?: (?<desc>.*))?$", {"name", "mark", "desc"},
                        message, offset));
  ASSERT_EQ(p.Match("*GER.TALK Plaudern \x84\x94\x81"), PatternMatch::kMatch);
  EXPECT_EQ(p.Group(kGroupName), "GER.TALK");
  EXPECT_EQ(p.Group(kGroupMark), "*");
  // CP437 bytes are characters of their own.
  EXPECT_EQ(p.Group(kGroupDesc), "Plaudern \x84\x94\x81");
  // The optional groups take no part here and must give empty texts, not those of the line before.
  ASSERT_EQ(p.Match("FIDOTEST"), PatternMatch::kMatch);
  EXPECT_EQ(p.Group(kGroupMark), "");
  EXPECT_EQ(p.Group(kGroupDesc), "");
  EXPECT_EQ(p.Match(" blank first"), PatternMatch::kNoMatch);

  // A pattern that backtracks without end on a long line reaches a limit:
  // the line is given up, the program goes on.
  LinePattern slow;
  // The nested repeats split a row of a's in exponentially many ways, and the "!" at the end makes
  // each of them fail.
  ASSERT_TRUE(slow.Compile("^(?<name>(?:a|aa)+)+$", {"name"}, message, offset));
  EXPECT_EQ(slow.Match(std::string(5000, 'a') + "!"), PatternMatch::kLimit);
  // Reaching the limit does not spoil the pattern for later lines.
  EXPECT_EQ(slow.Match("aaa"), PatternMatch::kMatch);
}

struct Reader {
  std::string out;
  // The order of the members matters: the console writes to out, and run is built from console and
  // keys. The captured this also ties the console to this one object, so a Reader must stay where
  // it was made.
  Console console{[this](std::string_view s) { out.append(s); }, false, false};
  ScriptedKeys keys;
  ConverterRun run{console, keys};
};

// Loads uplink `n`'s format file; the exit status of a stop, or -1.
int Load(Reader& r, int n) {
  // Uplinks count from 1, so 1 stands for the first entry of UplinkTable.
  r.run.format.CurrentUplink = n;
  try {
    ReadFormatFile(r.run.format, r.run.cfg, r.run.io);
  } catch (const ProgramEnd& e) {
    return e.status;
  }
  return -1;
}

TEST(FormatFileTest, LinePatternsBelongToTheirFile) {
  TempDir t;
  std::vector<std::string> a = {"[Settings]", "AREA_LINE_PATTERN '^ (?<name>[^ ]+) '",
                                "HEADER_LINE_PATTERN '^(?<text>G.*)$'"};
  // Lines after the 17th still set a pattern; other keys there do not.
  for (int i = 0; i < 16; ++i) a.push_back("HEADER_ENCLOSURE_LEFT [");
  a.push_back("CONTINUATION_LINE_PATTERN '^  +(?<text>.*)$'");
  a.push_back("AREAFIX_ID late");
  WriteFile(t / "a.fmt", CrLf(a));
  WriteFile(t / "b.fmt", CrLf({"[Settings]", "AREA_DEF_DESCRIPTION_COLUMN 30"}));
  WriteFile(t / "bad.fmt",
            CrLf({"[Settings]", "AREAFIX_ID x", "AREA_LINE_PATTERN '^(?<name>[^ ]+'"}));
  Reader r;
  r.run.cfg.UplinkTable = {{"2:1/1", "la", t / "a.fmt", ""},
                           {"2:1/2", "lb", t / "b.fmt", ""},
                           {"2:1/3", "lc", t / "bad.fmt", ""}};
  r.run.cfg.UplinkCount = 3;

  ASSERT_EQ(Load(r, 1), -1);
  EXPECT_FALSE(r.run.format.Patterns.area.empty());
  EXPECT_FALSE(r.run.format.Patterns.header.empty());
  // The setting holds the pattern's text without the quotes around it.
  EXPECT_EQ(r.run.format.Format[kContinuationLinePattern], "^  +(?<text>.*)$");
  EXPECT_FALSE(r.run.format.Patterns.continuation.empty());
  EXPECT_EQ(r.run.format.Format[kAreafixId], "");

  // A file without patterns is read by its columns, whatever came before.
  ASSERT_EQ(Load(r, 2), -1);
  // The same Reader has just loaded a.fmt, so its patterns would still be here if the second load
  // did not clear them.
  EXPECT_TRUE(r.run.format.Patterns.area.empty());
  EXPECT_TRUE(r.run.format.Patterns.continuation.empty());
  EXPECT_TRUE(r.run.format.Patterns.header.empty());
  EXPECT_EQ(r.run.format.Format[kAreaLinePattern], "");

  // Emptied so that the comparison below sees the output of the third load alone.
  r.out.clear();
  EXPECT_EQ(Load(r, 3), 2);
  EXPECT_EQ(r.out, "\nHoppla!\nFehler in Datei: " + t / "bad.fmt" +
                       "\nMuster AREA_LINE_PATTERN: missing closing parenthesis (Offset 14)\n"
                       "Kann leider nicht weitermachen...\n\n");
}

TEST(FormatFileTest, PatternCheckBeforeTheRunLeavesTheFormatAlone) {
  TempDir t;
  // Sets a marker, a pattern and an [Ignore] entry, so that each would show below if the check
  // left something behind.
  WriteFile(t / "good.fmt", CrLf({"[Settings]", "ACTIVE_AREA_MARKER #",
                                  "AREA_LINE_PATTERN '^(?<name>x)'", "[Ignore]", "G1"}));
  WriteFile(t / "columns.fmt", CrLf({"[Settings]", "NO_SUCH_KEY 1"}));  // left to the conversion
  WriteFile(t / "bad.fmt", CrLf({"[Settings]", "HEADER_LINE_PATTERN '(?<text>[a-'"}));
  Reader r;
  // none.fmt is never written: a missing file does not stop this check either.
  r.run.cfg.UplinkTable = {{"2:1/1", "la", t / "good.fmt", ""},
                           {"2:1/2", "lb", t / "columns.fmt", ""},
                           {"2:1/4", "ld", t / "none.fmt", ""}};
  r.run.cfg.UplinkCount = 3;
  CheckFormatPatterns(r.run.format, r.run.cfg, r.run.console);
  EXPECT_EQ(r.run.format.Format[kActiveAreaMarker], "");
  EXPECT_EQ(r.run.format.Format[kAreaLinePattern], "");
  EXPECT_TRUE(r.run.format.Patterns.area.empty());
  EXPECT_EQ(r.run.cfg.Sections.at(kSlotIgnore, 1).field1, "");
  EXPECT_EQ(r.out, "");

  // The bad file comes last, so the check has to get past the three others to find it. UplinkCount
  // must grow with the table.
  r.run.cfg.UplinkTable.push_back({"2:1/3", "lc", t / "bad.fmt", ""});
  r.run.cfg.UplinkCount = 4;
  try {
    CheckFormatPatterns(r.run.format, r.run.cfg, r.run.console);
    // Reached when the check returns without a stop, and ends the test there.
    FAIL();
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.status, 2);
  }
  EXPECT_NE(
      r.out.find(
          "Muster HEADER_LINE_PATTERN: missing terminating ] for character class (Offset 11)"),
      std::string::npos)
      << r.out;
}

// A pattern moved to another place keeps its groups, and the place it
// left matches nothing.
TEST(LinePatternTest, AMovedPatternKeepsItsGroups) {
  LinePattern p;
  std::string message;
  size_t offset = 0;
  // "open" has no group in the pattern, which Compile accepts; a missing name group, by contrast,
  // is an error.
  ASSERT_TRUE(p.Compile("^(?<mark>[*])?(?<name>[^ ]+)(?: (?<desc>.+))?$",
                        {"name", "mark", "desc", "open"}, message, offset));
  LinePattern moved(std::move(p));
  // Asking the pattern that was moved from is intended: it has to behave as an empty one.
  EXPECT_TRUE(p.empty());
  EXPECT_EQ(p.Match("*ECHO Text"), PatternMatch::kNoMatch);
  EXPECT_EQ(p.Group(0), "");
  const struct {
    const char* line;
    std::string name, mark, desc;
    bool took_mark, took_desc;
  } cases[] = {
      {"*ECHO Text", "ECHO", "*", "Text", true, true},
      {"ECHO", "ECHO", "", "", false, false},
  };
  LinePattern again;
  // Covers the move by assignment, after the move by construction above.
  again = std::move(moved);
  EXPECT_TRUE(moved.empty());
  // The line with both optional groups comes first, so the second one shows that nothing of it
  // remains.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(again.Match(c.line), PatternMatch::kMatch);
    EXPECT_EQ(again.Group(0), c.name);
    EXPECT_EQ(again.Group(1), c.mark);
    EXPECT_EQ(again.Group(2), c.desc);
    // Group gives an empty text for a group that took no part, so Took is what tells whether it
    // did.
    EXPECT_EQ(again.Took(1), c.took_mark);
    EXPECT_EQ(again.Took(2), c.took_desc);
    // A group that is not in the pattern, and one past the groups given.
    EXPECT_FALSE(again.Took(3));
    EXPECT_EQ(again.Group(4), "");
  }
}

}  // namespace
}  // namespace vk
