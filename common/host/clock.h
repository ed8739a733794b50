// The local clock: date and time of day, seconds since midnight.
#pragma once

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

}  // namespace vk
