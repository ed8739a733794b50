// The clock: the current time, its local date and time of day, and a clock
// for intervals, behind one interface that every question for the time
// goes through: the host's own, or a clock that a test installs and sets.
#pragma once

// std::time_t, the type of a moment in seconds since the epoch, for the
// code above that keeps file times and moments.
#include <ctime>
#include <map>

namespace vk {

struct LocalTime {
  int year = 0;  // four digits
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// A moment as seconds and nanoseconds since 1970 (UTC).
struct WallTime {
  long long seconds = 0;
  long nanoseconds = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The current moment.
  virtual WallTime CurrentTime() = 0;
  // The local date and time of `seconds` since 1970.
  virtual LocalTime LocalTimeOf(long long seconds) = 0;
  // The seconds since 1970 of a local date and time (summer time as the
  // local rules have it then).
  virtual long long SecondsOfLocalTime(const LocalTime& t) = 0;
  // Seconds on a clock that never goes back (for intervals only).
  virtual double SteadySeconds() = 0;
};

// The clock of the host, in its time zone.
Clock& HostClock();
// The clock every question for the time goes through: the host's unless a
// test installed another.
Clock& CurrentClock();
// Makes `clock` the current clock (nullptr: the host's again) and returns
// the one before.
Clock* InstallClock(Clock* clock);

LocalTime Now();
// The local date and time of `seconds` since the epoch (a file's time).
LocalTime LocalTimeAt(long long seconds);
// Seconds since local midnight, with fractions (to the microsecond).
double SecondsSinceMidnight();
// Seconds since the epoch, now.
long long EpochSecondsNow();
// The seconds since the epoch of a local date and time (summer time as the
// local rules have it then).
long long EpochSecondsOf(const LocalTime& t);
// Seconds on a clock that never goes back (for intervals only).
double MonotonicSeconds();

// A clock that stands where it is set and moves only when told. Its local
// time is UTC shifted by an offset, which may change at given moments (the
// clock turned back or forward for summer time). Its steady clock is its
// current time.
class TestClock : public Clock {
 public:
  explicit TestClock(long long seconds = 0, long nanoseconds = 0) : now_{seconds, nanoseconds} {}
  void Set(long long seconds, long nanoseconds = 0) { now_ = {seconds, nanoseconds}; }
  // Moves the clock on by `nanoseconds` (which may be more than a second).
  void Advance(long long nanoseconds);
  // The offset of local time from UTC, in seconds, from the start of time
  // on, or from the moment `from` (seconds since 1970) on.
  void SetUtcOffset(long long offset) { offsets_ = {{kBeginning, offset}}; }
  void SetUtcOffsetFrom(long long from, long long offset) { offsets_[from] = offset; }

  WallTime CurrentTime() override { return now_; }
  LocalTime LocalTimeOf(long long seconds) override;
  // Of a local time that comes twice (the clock turned back) the first; of
  // one that never comes (turned forward) the moment the offset before
  // gives.
  long long SecondsOfLocalTime(const LocalTime& t) override;
  double SteadySeconds() override;

 private:
  static constexpr long long kBeginning = -(1LL << 62);
  WallTime now_;
  std::map<long long, long long> offsets_{{kBeginning, 0}};
};

// The UTC date and time of `seconds` since 1970, and the reverse.
LocalTime UtcTimeOf(long long seconds);
long long SecondsOfUtcTime(const LocalTime& t);

}  // namespace vk
