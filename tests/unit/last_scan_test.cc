#include "converter/last_scan.h"

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

DirEntry Entry(std::time_t mtime, const std::string& name) {
  DirEntry e;
  e.name = name;
  e.host_path = "/net/" + name;
  e.mtime = mtime;
  e.mtime_nsec = 5;
  e.size = 300;
  return e;
}

// What the reader makes of a marker: only one whose second line repeats
// its first line, with a number behind, counts by the time; everything
// else by its first line alone, as a marker written by hand.
TEST(LastScanRuleTest, MarkerLines) {
  const DirEntry converted = Entry(1000000060, "3.msg");
  const DirEntry fresh = Entry(1000000061, "4.msg");
  const DirEntry old = Entry(1000000059, "2.msg");
  const struct {
    const char* label;
    std::vector<std::string> lines;
    bool by_time;
    std::string stamp;
  } cases[] = {
      {"one line", {"2612210350"}, false, "2612210350"},
      {"empty file", {}, false, ""},
      {"second line of another stamp",
       {"2612210350", "VARNO-LASTSCAN 2612210349 1000000060"},
       false,
       "2612210350"},
      {"second line without a number",
       {"2612210350", "VARNO-LASTSCAN 2612210350 x"},
       false,
       "2612210350"},
      {"second line of something else", {"2612210350", "hallo"}, false, "2612210350"},
      {"as written by a run",
       {"2612210350", "VARNO-LASTSCAN 2612210350 1000000060", MessageIdentity(converted)},
       true,
       "2612210350"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    WriteFile(t / "varno.scn", CrLf(c.lines));
    const LastScanRule rule = ReadLastScanRule(t / "varno.scn");
    EXPECT_EQ(rule.by_time, c.by_time);
    EXPECT_EQ(rule.stamp, c.stamp);
    if (c.by_time) {
      // The key does not count, the time and the list do.
      EXPECT_FALSE(IsNewMessage(rule, converted, "9912312359"));
      EXPECT_TRUE(IsNewMessage(rule, fresh, "0001010000"));
      EXPECT_FALSE(IsNewMessage(rule, old, "9912312359"));
      // The same name, written anew: another message.
      DirEntry rewritten = converted;
      rewritten.mtime_nsec = 6;
      EXPECT_TRUE(IsNewMessage(rule, rewritten, "0001010000"));
    } else {
      // A later minute than the stamp is new (every one after an empty stamp).
      EXPECT_TRUE(IsNewMessage(rule, converted, "2612210351"));
      EXPECT_EQ(IsNewMessage(rule, converted, "2612210350"), c.stamp.empty());
    }
  }
}

TEST(LastScanRuleTest, WrittenMarker) {
  TempDir t;
  const long long since = ScanMinuteStart(std::time(nullptr));
  // Nothing converted in the minute: one line, the minute before.
  WriteLastScanMarker(t / "varno.scn", since, {});
  const std::string one = test::ReadFile(t / "varno.scn");
  ASSERT_EQ(one.size(), 12u) << one;
  const LastScanRule plain = ReadLastScanRule(t / "varno.scn");
  EXPECT_FALSE(plain.by_time);
  // A reply converted in the minute is named; the rule reads it back.
  const DirEntry e = Entry(static_cast<std::time_t>(since + 3), "7.msg");
  WriteLastScanMarker(t / "varno.scn", since, {MessageIdentity(e)});
  const LastScanRule rule = ReadLastScanRule(t / "varno.scn");
  EXPECT_TRUE(rule.by_time);
  EXPECT_EQ(rule.stamp, one.substr(0, 10));
  EXPECT_EQ(rule.since, since);
  EXPECT_FALSE(IsNewMessage(rule, e, "9912312359"));
  EXPECT_FALSE(test::Exists(t / "varno.scn.new"));
}

// A message's identity as the marker names it: the seconds, a point, the
// nanoseconds in nine digits, the size and the name, blank between.
TEST(LastScanRuleTest, MessageIdentityText) {
  const struct {
    long long mtime;
    long nsec;
    long long size;
    const char* path;
    const char* id;
  } cases[] = {
      {1797847200, 0, 2206, "/box/net/1.msg", "1797847200.000000000 2206 1.msg"},
      {1797847200, 5, 0, "net/12.msg", "1797847200.000000005 0 12.msg"},
      {1797847200, 999999999, 123456789012, "7.MSG", "1797847200.999999999 123456789012 7.MSG"},
      {0, 120000000, 190, "/a b/3.msg", "0.120000000 190 3.msg"},
      {-1, 1, 1, "/n/9.msg", "-1.000000001 1 9.msg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    DirEntry e;
    e.mtime = static_cast<std::time_t>(c.mtime);
    e.mtime_nsec = c.nsec;
    e.size = c.size;
    e.host_path = c.path;
    EXPECT_EQ(MessageIdentity(e), c.id);
  }
}

}  // namespace
}  // namespace vk
