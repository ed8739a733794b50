// The local clock: date and time of day, seconds since midnight.
#pragma once

// std::time_t, the type of a moment in seconds since the epoch, for the
// code above that keeps file times and moments.
#include <ctime>

namespace vk {

struct LocalTime {
  int year = 0;  // four digits
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

LocalTime Now();
// The local date and time of `seconds` since the epoch (a file's time).
LocalTime LocalTimeAt(long long seconds);
// Seconds since local midnight, with fractions.
double SecondsSinceMidnight();
// Seconds since the epoch, now.
long long EpochSecondsNow();
// The seconds since the epoch of a local date and time (summer time as the
// local rules have it then).
long long EpochSecondsOf(const LocalTime& t);
// Seconds on a clock that never goes back (for intervals only).
double MonotonicSeconds();

}  // namespace vk
