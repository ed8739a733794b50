/*
 * Turns the last-scan marker into a rule for which messages are new, and builds the next marker
 * from the minute a run listed the directory. ScanMinuteStart gives the second that
 * LastScanMarkerText stores and from which it derives the stamp one minute earlier;
 * ReadLastScanRule reads both back for IsNewMessage. The lines after the second are
 * MessageIdentity strings, compared byte for byte, so writer and reader must keep one format.
 */
#include "converter/last_scan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/host/clock.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/finish.h"

namespace vk {
namespace {

constexpr const char* kTag = "VARNO-LASTSCAN";
// A marker is a few lines; more than this is not one of ours.
constexpr size_t kMaxMarkerLines = 100000;

std::string StampKeyAt(long long t) { return StampKeyOf(LocalTimeAt(t)); }

// Whether a minute stamped no later than `stamp` comes again between
// `since` and two hours after now: the clock turns back in that time.
bool ClockTurnsBack(long long since, const std::string& stamp) {
  // A listing at 02:30 gives the stamp minute 02:29; if the clock goes from 03:00 back to 02:00,
  // the new 02:00 sorts at or below that stamp, and a rule by stamp alone would pass over its
  // messages.
  const long long until = EpochSecondsNow() + 2 * 3600;
  // A run that waited a whole day is not searched minute by minute.
  if (until - since > 26 * 3600) return true;
  for (long long t = since; t <= until; t += 60)
    if (StampKeyAt(t) <= stamp) return true;
  return false;
}

}  // namespace

LastScanRule StampRule(const std::string& stamp) {
  LastScanRule rule;
  rule.stamp = stamp;
  return rule;
}

// Each early return leaves by_time false, so a short or inconsistent marker falls back to its
// stamp.
LastScanRule ReadLastScanRule(const std::string& path) {
  LastScanRule rule;
  InFile f(path);
  std::string line;
  if (!f.ReadLine(line)) return rule;
  rule.stamp = line;
  if (!f.ReadLine(line)) return rule;
  // The second line repeats the first: one that does not was edited by hand.
  const std::string head = std::string(kTag) + " " + rule.stamp + " ";
  if (!line.starts_with(head)) return rule;
  const std::string second = line.substr(head.size());
  // Eighteen digits at most always fit a long long, so std::stoll cannot throw for range.
  if (second.empty() || second.size() > 18 ||
      second.find_first_not_of("0123456789") != std::string::npos)
    return rule;
  rule.since = std::stoll(second);
  rule.by_time = true;
  for (size_t n = 0; n < kMaxMarkerLines && f.ReadLine(line); ++n)
    if (!line.empty()) rule.converted.insert(line);
  return rule;
}

bool IsPastStampRule(const LastScanRule& rule, const LocalTime& now, long long now_seconds) {
  const std::string& s = rule.stamp;
  // Fixed width and digits only are what make the field offsets valid and the string comparison
  // below chronological.
  if (s.size() != 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto field = [&s](size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
  const int month = field(2), day = field(4), hour = field(6), minute = field(8);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return false;
  if (rule.by_time && rule.since > now_seconds) return false;
  // Compared with the century: "9912312359" is the last minute of 1999.
  char at_now[32];
  std::snprintf(at_now, sizeof at_now, "%04d%02d%02d%02d%02d", now.year % 10000, now.month % 100,
                now.day % 100, now.hour % 100, now.minute % 100);
  return (field(0) >= 80 ? "19" : "20") + s <= std::string(at_now);
}

bool IsNewMessage(const LastScanRule& rule, const DirEntry& e, const std::string& key) {
  // Strictly greater: a message of the stamp's own minute counts as old, which is why the marker
  // names the minute before the listing.
  if (!rule.by_time) return key > rule.stamp;
  return static_cast<long long>(e.mtime) >= rule.since &&
         !rule.converted.contains(MessageIdentity(e));
}

std::string MessageIdentity(const DirEntry& e) {
  // The seconds, a point and the nanoseconds in nine digits.
  char time[48];
  size_t len = 0;
  if (e.mtime_nsec >= 0 && e.mtime_nsec < 1'000'000'000) {
    char* p = std::to_chars(time, time + 24, static_cast<long long>(e.mtime)).ptr;
    *p++ = '.';
    char nsec[16];
    char* end = std::to_chars(nsec, nsec + sizeof nsec, e.mtime_nsec).ptr;
    const size_t digits = static_cast<size_t>(end - nsec);
    // Leading zeros keep the fraction at nine digits: 5000000 nanoseconds have seven digits, get
    // two zeros and become "005000000".
    for (size_t d = digits; d < 9; ++d) *p++ = '0';
    p = std::copy(nsec, end, p);
    len = static_cast<size_t>(p - time);
  } else {
    len = static_cast<size_t>(std::snprintf(time, sizeof time, "%lld.%09ld",
                                            static_cast<long long>(e.mtime), e.mtime_nsec));
  }
  const size_t slash = e.host_path.rfind('/');
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(e.host_path)
                                    : std::string_view(e.host_path).substr(slash + 1);
  char size[24];
  char* size_end = std::to_chars(size, size + sizeof size, e.size).ptr;
  std::string id;
  id.reserve(len + 2 + static_cast<size_t>(size_end - size) + name.size());
  id.append(time, len).append(" ").append(size, size_end).append(" ").append(name);
  return id;
}

long long ScanMinuteStart(long long listed) {
  // A listing at 12:00:01 counts as 11:59:59 and so gives 11:59:00.
  const long long t = listed - 2;
  return t - LocalTimeAt(t).second;
}

std::string LastScanMarkerText(long long since, const std::vector<std::string>& converted) {
  // Since `since` begins a minute, one second less falls in the minute before: 12:00:00 gives the
  // stamp of 11:59.
  const std::string stamp = StampKeyAt(since - 1);
  std::string text = stamp + "\r\n";
  // Converted messages need the long form, because the reader takes identities only after a valid
  // second line.
  if (!converted.empty() || ClockTurnsBack(since, stamp)) {
    text += std::string(kTag) + " " + stamp + " " + std::to_string(since) + "\r\n";
    for (const std::string& c : converted) text += c + "\r\n";
  }
  return text;
}

std::string LastScanMarkerAside(const std::string& path) { return HostPath(path) + ".new"; }

void WriteLastScanMarker(const std::string& path, long long since,
                         const std::vector<std::string>& converted) {
  ReplacingFile f(path);
  f.Write(LastScanMarkerText(since, converted));
  f.Commit();
}

}  // namespace vk
