/*
 * Routes questions about the time through one replaceable clock. The free functions ask
 * CurrentClock at each call, so an installed clock takes effect at once. Host wraps the C library,
 * while TestClock keeps its own moment and a table of UTC offsets and works out local times with
 * the calendar arithmetic below, independent of the host's time zone.
 */
#include "common/host/clock.h"

#include <ctime>
#include <iterator>

namespace vk {
namespace {

class Host : public Clock {
 public:
  WallTime CurrentTime() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return WallTime{static_cast<long long>(ts.tv_sec), ts.tv_nsec};
  }
  LocalTime LocalTimeOf(long long seconds) override {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
  }
  long long SecondsOfLocalTime(const LocalTime& t) override {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // A negative value lets mktime decide whether summer time applies.
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm));
  }
  double SteadySeconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
  }
};

// Not owned: an installed clock must outlive its use. Passing InstallClock's result back to it
// restores the previous state, also when that was nullptr.
Clock* current = nullptr;

// The floor of a / b for b > 0.
long long FloorDiv(long long a, long long b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

Clock& HostClock() {
  static Host host;
  return host;
}

Clock& CurrentClock() { return current != nullptr ? *current : HostClock(); }

Clock* InstallClock(Clock* clock) {
  Clock* before = current;
  current = clock;
  return before;
}

LocalTime Now() { return LocalTimeAt(EpochSecondsNow()); }

LocalTime LocalTimeAt(long long seconds) { return CurrentClock().LocalTimeOf(seconds); }

long long EpochSecondsNow() { return CurrentClock().CurrentTime().seconds; }

long long EpochSecondsOf(const LocalTime& t) { return CurrentClock().SecondsOfLocalTime(t); }

double MonotonicSeconds() { return CurrentClock().SteadySeconds(); }

double SecondsSinceMidnight() {
  // One reading serves both the time of day and the fraction; two could fall on different sides of
  // a second or of midnight.
  const WallTime now = CurrentClock().CurrentTime();
  const LocalTime t = CurrentClock().LocalTimeOf(now.seconds);
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + (now.nanoseconds / 1000) / 1e6;
}

LocalTime UtcTimeOf(long long seconds) {
  // The civil date of a day number (days since 1970-03-01 shifted to an
  // era of 400 years, the year starting in March).
  const long long days = FloorDiv(seconds, 86400);
  // Because days is floored, rest lies in 0 to 86399 even before 1970: second -1 is day -1 with
  // rest 86399, so 23:59:59.
  const long long rest = seconds - days * 86400;
  // z counts days from 1 March of year 0, which puts a leap day last in its year. Day 11016 gives
  // z = 730484, era 4, doe 146096, yoe 399, doy 365 and mp 11, which is 29 February 2000.
  const long long z = days + 719468;
  const long long era = FloorDiv(z, 146097);
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return LocalTime{
      static_cast<int>(year),        static_cast<int>(month),          static_cast<int>(day),
      static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

long long SecondsOfUtcTime(const LocalTime& t) {
  // The day number of a civil date: the reverse of UtcTimeOf.
  const long long y = t.year - (t.month <= 2 ? 1 : 0);
  const long long era = FloorDiv(y, 400);
  const long long yoe = y - era * 400;
  const long long mp = t.month > 2 ? t.month - 3 : t.month + 9;
  const long long doy = (153 * mp + 2) / 5 + t.day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097 + doe - 719468;
  return days * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second;
}

void TestClock::Advance(long long nanoseconds) {
  // Flooring keeps the nanoseconds within 0 to 999,999,999 for negative steps too: one back from a
  // full second gives the second before and 999,999,999.
  const long long total = now_.nanoseconds + nanoseconds;
  now_.seconds += FloorDiv(total, 1'000'000'000);
  now_.nanoseconds = static_cast<long>(total - FloorDiv(total, 1'000'000'000) * 1'000'000'000);
}

LocalTime TestClock::LocalTimeOf(long long seconds) {
  // upper_bound finds the first span starting after `seconds`, so the one before it applies; a
  // span's first second already has the new offset.
  auto it = offsets_.upper_bound(seconds);
  --it;  // the beginning is always there
  return UtcTimeOf(seconds + it->second);
}

long long TestClock::SecondsOfLocalTime(const LocalTime& t) {
  const long long wall = SecondsOfUtcTime(t);
  // The first offset under which the local time falls into its span.
  for (auto it = offsets_.begin(); it != offsets_.end(); ++it) {
    // If the offset falls from 7200 to 3600 at moment 10000, wall time 15000 fits both as 7800 and
    // 11400; the earlier span wins.
    const long long s = wall - it->second;
    auto next = std::next(it);
    if (s >= it->first && (next == offsets_.end() || s < next->first)) return s;
  }
  // A local time the clock skips: as the offset before the skip gives it.
  long long s = wall - offsets_.begin()->second;
  // If the offset rises from 3600 to 7200 at 10000, wall time 15000 gives 11400 and 7800, neither
  // inside its span. Only the first is not before its span's start, so 11400 stays.
  for (const auto& [from, offset] : offsets_)
    if (wall - offset >= from) s = wall - offset;
  return s;
}

double TestClock::SteadySeconds() {
  return static_cast<double>(now_.seconds) + now_.nanoseconds / 1e9;
}

}  // namespace vk
