// The scan's loads of format files, reply after reply: a load of the file
// loaded just before leaves every value, pattern and section line as a
// full load would, [Truncate] lines an earlier file left behind included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/host/error.h"
#include "common/host/keys.h"
#include "converter/format_file.h"
#include "converter/run.h"
#include "formats/config.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

// The console's callback writes through `this` into `screen`, so a Box must stay where it was
// built: a copy or a move would go on appending to the old one. `run` is built from `console` and
// `keys`, so both are declared before it.
struct Box {
  std::string screen;
  Console console{[this](std::string_view s) { screen.append(s); }, false, false};
  ScriptedKeys keys;
  ConverterRun run{console, keys};

  // ReadIniFile gets no path argument, so IniPath has to be set first.
  void Read(const TempDir& t, const std::string& ini) {
    WriteFile(t / "varno.ini", ini);
    run.cfg.IniPath = t / "varno.ini";
    ReadIniFile(run.cfg, run.io);
  }
};

// Compares both the texts of the format and the values derived from them, so a shortened load that
// restores one but leaves the other stale is noticed.
void ExpectSameState(const ConverterRun& a, const ConverterRun& b) {
  EXPECT_EQ(a.format.Format.values, b.format.Format.values);
  EXPECT_EQ(a.format.IgnoreCount, b.format.IgnoreCount);
  EXPECT_EQ(a.format.TruncateCount, b.format.TruncateCount);
  // These settings live in `cfg`, not in the format state, yet a format file can write them: a.fmt
  // sets USERNAME and b.fmt QZ_BBS.
  for (SettingKey k : {USERNAME, QZ_CONFIG_FILE, QZ_BBS})
    EXPECT_EQ(a.cfg.Setting(k), b.cfg.Setting(k));
  // Slots and lines count from 1. An ASSERT that fails here leaves only this function: the checks
  // below are skipped, but the caller's loop goes on.
  for (int slot = 1; slot <= kSectionSlots; ++slot)
    for (int i = 1; i <= kSectionLines; ++i) {
      const SectionLine& x = a.cfg.Sections.at(slot, i);
      const SectionLine& y = b.cfg.Sections.at(slot, i);
      ASSERT_EQ(x.field1, y.field1) << slot << " " << i;
      ASSERT_EQ(x.field2, y.field2) << slot << " " << i;
    }
  const FormatValues& v = a.format.Values;
  const FormatValues& w = b.format.Values;
  EXPECT_EQ(v.next_line, w.next_line);
  EXPECT_EQ(v.fillup, w.fillup);
  EXPECT_EQ(v.filter, w.filter);
  EXPECT_EQ(v.description_column, w.description_column);
  EXPECT_EQ(v.area_column, w.area_column);
  EXPECT_EQ(v.marked_column, w.marked_column);
  EXPECT_EQ(v.mark, w.mark);
  EXPECT_EQ(v.fill, w.fill);
  EXPECT_EQ(v.active, w.active);
  EXPECT_EQ(v.separator, w.separator);
  EXPECT_EQ(v.ignore_count, w.ignore_count);
  EXPECT_EQ(v.ignore_all, w.ignore_all);
  EXPECT_EQ(v.ignore_first, w.ignore_first);
  EXPECT_EQ(a.format.Patterns.area.text(), b.format.Patterns.area.text());
  EXPECT_EQ(a.format.Patterns.continuation.text(), b.format.Patterns.continuation.text());
  EXPECT_EQ(a.format.Patterns.header.text(), b.format.Patterns.header.text());
  EXPECT_EQ(a.format.Patterns.rest.text(), b.format.Patterns.rest.text());
  EXPECT_EQ(a.format.Patterns.list_start.text(), b.format.Patterns.list_start.text());
  EXPECT_EQ(a.format.Patterns.area.empty(), b.format.Patterns.area.empty());
}

TEST(FormatSequenceTest, RepeatedLoadLeavesWhatAFullLoadLeaves) {
  TempDir t;
  // A's [Truncate] lines lose a pair of quotes at every load that finds
  // them in use; B has one line of its own, so A's others stay behind.
  WriteFile(t / "a.fmt",
            CrLf({"[Settings]", "AREAFIX_ID Areafix", "USERNAME Sysop A",
                  "AREA_DEF_AREA_COLUMN 1", "AREA_LINE_PATTERN ^(?<name>\\S+)\\s+(?<desc>.*)$",
                  "AREAFIX_LIST_PART (part #)", "[Ignore]", "A1", "A2", "[Truncate]", "''-''",
                  "''''''", "'''+'''", "[Checking_Ignore]", "ACHK"}));
  WriteFile(t / "b.fmt", CrLf({"[Settings]", "ACTIVE_AREA_MARKER #", "QZ_BBS bbs.cfg",
                               "DESCRIPTION_IN_NEXT_LINE YES", "[Ignore]", "B1", "[Truncate]",
                               "''=''"}));
  // Uplinks 1 and 3 share a.fmt, so a change of uplink is not always a change of file. The ini
  // brings [Truncate] entries with three, two, one and no pairs of quotes.
  const std::string ini = CrLf({"[Node and filename]", "2:1/1 la " + t.path() + "/a.fmt x",
                                "2:1/2 lb " + t.path() + "/b.fmt x",
                                "2:1/3 lc " + t.path() + "/a.fmt x", "[Truncate]", "'''I'''",
                                "''J''", "'K'", "x", "[Summary]", "USERNAME Op"});
  // In the second order, loads 2, 3, 5, 6 and 8 (from 0) repeat the file before them, load 6
  // through uplink 3 after uplink 1. The last order ends with four loads of B, one more than the
  // three pairs of quotes around A's "+".
  const std::vector<std::vector<int>> orders = {
      {2, 2, 2, 2}, {1, 2, 2, 2, 1, 1, 3, 2, 2}, {1, 3, 1, 2, 3, 3}, {2, 1, 1, 2, 2, 2, 2}};
  for (const std::vector<int>& order : orders) {
    Box full, in_turn;
    full.Read(t, ini);
    in_turn.Read(t, ini);
    // Empty means that no file was loaded yet; it has to outlive the inner loop's passes, as each
    // load compares with the one before.
    std::string last;
    for (size_t n = 0; n < order.size(); ++n) {
      SCOPED_TRACE(::testing::Message() << "order starting " << order[0] << ", load " << n);
      full.run.format.CurrentUplink = order[n];
      ReadFormatFile(full.run.format, full.run.cfg, full.run.io);
      in_turn.run.format.CurrentUplink = order[n];
      ReadFormatFileInSequence(in_turn.run.format, in_turn.run.cfg, in_turn.run.io, last);
      // Checked after every load, since a later full load could cover up a difference.
      ExpectSameState(in_turn.run, full.run);
    }
    // A repeated load must also report the same as a full one.
    EXPECT_EQ(in_turn.screen, full.screen);
  }
}

TEST(FormatSequenceTest, FailedLoadIsNotTakenForTheLastOne) {
  TempDir t;
  WriteFile(t / "a.fmt", CrLf({"[Settings]", "AREAFIX_ID Areafix"}));
  Box b;
  // none.fmt is never written, so the load for uplink 2 fails.
  b.Read(t, CrLf({"[Node and filename]", "2:1/1 la " + t.path() + "/a.fmt x",
                  "2:1/2 lb " + t.path() + "/none.fmt x"}));
  std::string last;
  b.run.format.CurrentUplink = 1;
  ReadFormatFileInSequence(b.run.format, b.run.cfg, b.run.io, last);
  EXPECT_EQ(last, t.path() + "/a.fmt");
  b.run.format.CurrentUplink = 2;
  EXPECT_THROW(ReadFormatFileInSequence(b.run.format, b.run.cfg, b.run.io, last), RunError);
  // With the path of a.fmt still in `last`, a following load of a.fmt would count as a repeat
  // although another load failed in between.
  EXPECT_EQ(last, "");
  EXPECT_NE(b.screen.find("not found!"), std::string::npos);
}

}  // namespace
}  // namespace vk
