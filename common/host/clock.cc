#include "common/host/clock.h"

#include <ctime>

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
};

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

long long EpochSeconds() { return CurrentClock().CurrentTime().seconds; }

LocalTime Now() { return LocalTimeAt(EpochSeconds()); }

LocalTime LocalTimeAt(long long seconds) { return CurrentClock().LocalTimeOf(seconds); }

double SecondsSinceMidnight() {
  const WallTime now = CurrentClock().CurrentTime();
  const LocalTime t = CurrentClock().LocalTimeOf(now.seconds);
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + (now.nanoseconds / 1000) / 1e6;
}

LocalTime UtcTimeOf(long long seconds) {
  // The civil date of a day number (days since 1970-03-01 shifted to an
  // era of 400 years, the year starting in March).
  const long long days = FloorDiv(seconds, 86400);
  const long long rest = seconds - days * 86400;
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

void TestClock::Advance(long long nanoseconds) {
  const long long total = now_.nanoseconds + nanoseconds;
  now_.seconds += FloorDiv(total, 1'000'000'000);
  now_.nanoseconds = static_cast<long>(total - FloorDiv(total, 1'000'000'000) * 1'000'000'000);
}

LocalTime TestClock::LocalTimeOf(long long seconds) {
  auto it = offsets_.upper_bound(seconds);
  --it;  // the beginning is always there
  return UtcTimeOf(seconds + it->second);
}

}  // namespace vk
