// The record of the requests kesta has written: per uplink the areas it
// asked to subscribe or unsubscribe and when. It lies beside the lists
// ("kesta.anf" in the directory of the subscribed-areas list), one request
// a line:
//   <uplink> <mark> <YYYY-MM-DD> <HH:MM:SS> <area>
// with the mark of the action ("+", "&" or "-"), or "%" and the word
// "%LIST" for a request of the uplink's area list. Until the uplink's next
// list arrives (a list piece of the uplink written after the request) the
// area shows as requested; a request older than REQUEST_DAYS days (14 when
// the setting is empty) shows as without answer. The next list settles it
// and the record forgets it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/clock.h"

namespace vk {

struct ManagerRequests;
struct Configuration;

inline constexpr const char* kRequestRecordName = "kesta.anf";
inline constexpr int kDefaultRequestDays = 14;

// The action of a request of the uplink's area list (no area): "%LIST".
inline constexpr int kListRequest = 4;
inline constexpr const char* kListRequestArea = "%LIST";

// What a line's open request shows: none, requested, or without answer.
enum RequestShown : int { kNoRequest = 0, kRequested = 1, kNoAnswer = 2 };

struct OpenRequest {
  std::string Uplink;
  std::string Area;
  int Action = 0;  // 1 subscribe, 2 subscribe with rescan, 3 unsubscribe, 4 %LIST
  LocalTime When;
  bool NoAnswer = false;  // older than the set number of days
};

// The record's line for `r` (without its end).
std::string RequestLine(const OpenRequest& r);
// Reads one line of the record; false for a line that is not a request
// (it is passed over).
bool ParseRequestLine(std::string_view line, OpenRequest& r);

// The record file of a manager whose subscribed-areas list is
// `subscribed_list`: the same directory, kRequestRecordName.
std::string RequestRecordPath(const std::string& subscribed_list);

// The requests of the record file; a missing or unreadable file gives none.
std::vector<OpenRequest> ReadRequestRecord(const std::string& path);
// Replaces the record file with `requests` (an empty list removes it): the
// new record is written aside and renamed into place, so that a failure
// leaves the old one. Throws RunError when it cannot be written.
void WriteRequestRecord(const std::string& path, const std::vector<OpenRequest>& requests);
// Changes the record file as `change` does to the requests it holds now:
// under the record's lock (waiting while another manager holds it) the
// file is read again, changed and replaced. Returns the requests written.
// Throws RunError when the record cannot be read or written (it then
// stays as it was) or the lock cannot be taken.
std::vector<OpenRequest> UpdateRequestRecord(
    const std::string& path, const std::function<void(std::vector<OpenRequest>&)>& change);

// The days of REQUEST_DAYS; 14 when empty or not a positive number.
int RequestDays(const Configuration& cfg);

// Seconds since the epoch of a local time.
std::time_t LocalSeconds(const LocalTime& t);

// Settles the requests: drops each whose uplink's newest list piece
// (`newest` gives its modification time, 0 when none) was written after
// it, and marks those older than `days` days at `now` as without answer.
// Returns true when one was dropped.
template <typename Newest>
bool SettleRequests(std::vector<OpenRequest>& requests, Newest&& newest, const LocalTime& now,
                    int days) {
  bool dropped = false;
  std::vector<OpenRequest> open;
  const std::time_t current = LocalSeconds(now);
  for (OpenRequest& r : requests) {
    const std::time_t asked = LocalSeconds(r.When);
    if (newest(r.Uplink) > asked) {
      dropped = true;
      continue;
    }
    r.NoAnswer = current - asked > static_cast<std::time_t>(days) * 86400;
    open.push_back(std::move(r));
  }
  requests = std::move(open);
  return dropped;
}

// The start-up's part: reads the record beside `subscribed_list`, settles
// it by the list pieces of the uplinks of `cfg` and rewrites it when a
// request was settled (an error on writing is passed over: the request
// then stays until the next start).
void LoadRequestRecord(ManagerRequests& requests, const Configuration& cfg,
                       const std::string& subscribed_list, const LocalTime& now);

// Adds the requests just written (a request for the same uplink and area
// replaces the older one) to the record as it is on disk now, with what
// another manager recorded meanwhile, and shows that (only in memory when
// no subscribed-areas list `subscribed_list` has been created). Throws
// RunError when the record cannot be written.
void RecordRequests(ManagerRequests& requests, const Configuration& cfg,
                    const std::string& subscribed_list, const std::vector<OpenRequest>& sent);

// What line `n`'s open request shows (kNoRequest when there is none) for
// the line's uplink `uplink` and area `area`; a list request shows on no
// line.
int RequestShownFor(const ManagerRequests& requests, const std::string& uplink,
                    const std::string& area);

}  // namespace vk
