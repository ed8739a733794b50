// The test clock that stands in for the host's: UTC dates both ways, the
// local time of an offset that changes (summer time), and the installed
// clock answering every question for the time.
#include "common/host/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/twin.h"

namespace vk {
namespace {

std::string Text(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

TEST(TestClockTest, UtcDatesBothWays) {
  const struct {
    long long seconds;
    const char* utc;
  } cases[] = {
      // clang-format off
      {0, "1970-01-01 00:00:00"},
      {-1, "1969-12-31 23:59:59"},
      {951782400, "2000-02-29 00:00:00"},
      {1797847200, "2026-12-21 10:00:00"},
      {4107542399, "2100-02-28 23:59:59"},
      {4107542400, "2100-03-01 00:00:00"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utc);
    EXPECT_EQ(Text(UtcTimeOf(c.seconds)), c.utc);
    EXPECT_EQ(SecondsOfUtcTime(UtcTimeOf(c.seconds)), c.seconds);
  }
}

// The clock turned back at 01:00 UTC from UTC+2 to UTC+1: the local hour
// from 02:00 comes twice; its first coming is the answer for it.
TEST(TestClockTest, AnOffsetThatChanges) {
  const long long turn = 1792890000;  // 2026-10-25 01:00:00 UTC
  TestClock clock(turn - 1800, 250'000'000);
  clock.SetUtcOffset(7200);
  clock.SetUtcOffsetFrom(turn, 3600);
  test::InstalledClock in(&clock);
  EXPECT_EQ(Text(Now()), "2026-10-25 02:30:00");
  EXPECT_DOUBLE_EQ(SecondsSinceMidnight(), 2 * 3600 + 30 * 60 + 0.25);
  EXPECT_EQ(Text(LocalTimeAt(turn)), "2026-10-25 02:00:00");
  EXPECT_EQ(EpochSecondsOf(LocalTime{2026, 10, 25, 2, 30, 0}), turn - 1800);
  EXPECT_EQ(EpochSecondsOf(LocalTime{2026, 10, 25, 3, 30, 0}), turn + 3600 + 1800);
  const double before = MonotonicSeconds();
  clock.Advance(3'600'000'000'000);
  EXPECT_EQ(EpochSecondsNow(), turn + 1800);
  EXPECT_DOUBLE_EQ(MonotonicSeconds() - before, 3600.0);
  EXPECT_EQ(Text(Now()), "2026-10-25 02:30:00");  // the same hour once more
}

}  // namespace
}  // namespace vk
