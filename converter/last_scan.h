// The last-scan marker "varno.scn": which stored messages the next run
// examines. Its first line is a stamp YYMMDDHHMM; the next run examines the
// messages stamped in a later minute. A complete run writes there the minute
// before the one in which it listed the netmail directory, so that every
// message stored in that minute or later, also while the run was still
// going on, is examined by the next run. Two kinds of later lines follow only
// when they are needed:
//  - "VARNO-LASTSCAN <stamp> <second>": the start of that minute in seconds
//    since 1970, which the hour the clock turns back cannot confuse; the
//    next run compares the modification times with it instead of the stamp;
//  - the replies of that minute that the run has converted already, one a
//    line ("<seconds>.<nanoseconds> <size> <name>"), which the next run
//    does not convert again.
// A marker of one line, or one whose first line no longer matches its
// second (edited by hand), is read by its stamp alone.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "common/host/clock.h"
#include "common/host/dir_search.h"

namespace vk {

struct LastScanRule {
  std::string stamp;                // the first line; "0" without a marker
  bool by_time = false;             // the marker carries the second of its minute
  long long since = 0;              // by_time: messages modified at or after it are new
  std::set<std::string> converted;  // messages of that minute not to convert again
};

// The rule of a stamp alone: messages of a later minute are new.
LastScanRule StampRule(const std::string& stamp);

// The rule of the marker file at `path` (which exists). An empty file gives
// the empty stamp: every message is new.
LastScanRule ReadLastScanRule(const std::string& path);

// Whether the rule read from a marker names a moment that has passed at
// `now` (local time; `now_seconds` since 1970): its stamp is ten digits
// of a date and a time (a year from 80 on is of the 1900s, as the stamps
// of DOS begin in 1980) no later than now, and the second of its minute,
// where the marker carries one, is no later than now. A marker that a
// wrong clock set ahead, or one that is no stamp at all, would pass over
// every reply waiting.
bool IsPastStampRule(const LastScanRule& rule, const LocalTime& now, long long now_seconds);

// Whether the message `e`, whose stamp key is `key`, is new under `rule`.
bool IsNewMessage(const LastScanRule& rule, const DirEntry& e, const std::string& key);

// What tells one stored message from every other: modification time to the
// nanosecond, size and name.
std::string MessageIdentity(const DirEntry& e);

// The start of the local minute of a directory listing made at `listed`,
// as seconds since 1970. Two seconds earlier are taken for it, as the
// times that the system gives to files may lag behind its clock.
long long ScanMinuteStart(long long listed);

// Writes the marker for a run that listed the directory in the minute that
// begins at `since` and converted the messages `converted` of that minute
// or later: into a new file beside it, renamed over the old one, so that a
// full disk or a killed run leaves the old marker as it was. The later
// lines are written only when `converted` is not empty or the clock turns
// back between the listing and two hours after now. Throws RunError when
// the file cannot be written.
void WriteLastScanMarker(const std::string& path, long long since,
                         const std::vector<std::string>& converted);
// The text WriteLastScanMarker writes, and the host path of the new file
// beside the marker `path` ("varno.scn.new") that it is written to before
// it takes the marker's place.
std::string LastScanMarkerText(long long since, const std::vector<std::string>& converted);
std::string LastScanMarkerAside(const std::string& path);

}  // namespace vk
