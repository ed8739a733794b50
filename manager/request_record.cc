#include "manager/request_record.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "common/files.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "formats/config.h"
#include "manager/area_table.h"
#include "manager/state.h"

namespace vk {
namespace {

int ActionOfMark(std::string_view mark) {
  if (mark == "%") return kListRequest;
  if (mark == "+") return kActionSubscribe;
  if (mark == "&") return kActionRescan;
  if (mark == "-") return kActionUnsubscribe;
  return kActionNone;
}

// The next blank-separated word of `line` from `pos` on.
std::string_view NextWord(std::string_view line, size_t& pos) {
  while (pos < line.size() && line[pos] == ' ') ++pos;
  const size_t start = pos;
  while (pos < line.size() && line[pos] != ' ') ++pos;
  // At the end of the line start equals size(), which substr accepts, so a missing field comes
  // back empty.
  return line.substr(start, pos - start);
}

// The newest modification time of the list pieces of `uplink`, 0 when it
// has none.
std::time_t NewestPiece(const Configuration& cfg, const std::string& uplink) {
  std::time_t newest = 0;
  // The table's last entry is left out; adding to i instead of subtracting from size() keeps an
  // empty table from wrapping around.
  for (size_t i = 0; i + 1 < cfg.UplinkTable.size(); ++i) {
    const UplinkEntry& u = cfg.UplinkTable[i];
    // The search goes on after a match, so an uplink with several entries gets the newest time
    // over all their pieces.
    if (u.Address != uplink) continue;
    for (const DirEntry& e : ListFiles(u.ListBase + ".0*", 0)) newest = std::max(newest, e.mtime);
  }
  return newest;
}

}  // namespace

std::string RequestLine(const OpenRequest& r) {
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", r.When.year, r.When.month,
                r.When.day, r.When.hour, r.When.minute, r.When.second);
  const char mark = r.Action == kListRequest ? '%' : ActionMark(r.Action);
  return r.Uplink + " " + mark + " " + when + " " + r.Area;
}

bool ParseRequestLine(std::string_view line, OpenRequest& r) {
  size_t pos = 0;
  const std::string_view uplink = NextWord(line, pos);
  const std::string_view mark = NextWord(line, pos);
  const std::string_view date = NextWord(line, pos);
  const std::string_view time = NextWord(line, pos);
  const std::string_view area = NextWord(line, pos);
  if (uplink.empty() || area.empty() || ActionOfMark(mark) == kActionNone) return false;
  if (ActionOfMark(mark) == kListRequest && area != kListRequestArea) return false;
  LocalTime t;
  char end = 0;
  if (std::sscanf(std::string(date).c_str(), "%4d-%2d-%2d%c", &t.year, &t.month, &t.day, &end) !=
          3 ||
      std::sscanf(std::string(time).c_str(), "%2d:%2d:%2d%c", &t.hour, &t.minute, &t.second,
                  &end) != 3)
    return false;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
      t.second > 60)
    return false;
  r = OpenRequest{std::string(uplink), std::string(area), ActionOfMark(mark), t, false};
  return true;
}

std::string RequestRecordPath(const std::string& subscribed_list) {
  return DirectoryWithSeparator(subscribed_list) + kRequestRecordName;
}

namespace {

// The requests of the record file, none when it does not exist; throws
// RunError when it exists and cannot be read.
std::vector<OpenRequest> ReadRequestRecordOrThrow(const std::string& path) {
  std::vector<OpenRequest> requests;
  if (!PathExists(path)) return requests;
  InFile f(path);
  std::string line;
  OpenRequest r;
  while (f.ReadLine(line))
    if (ParseRequestLine(line, r)) requests.push_back(r);
  return requests;
}

// Puts `sent` into `requests`: a request for the same uplink and area
// replaces the older one.
void AddRequests(std::vector<OpenRequest>& requests, const std::vector<OpenRequest>& sent) {
  for (const OpenRequest& r : sent) {
    std::erase_if(requests,
                  [&r](const OpenRequest& o) { return o.Uplink == r.Uplink && o.Area == r.Area; });
    requests.push_back(r);
  }
}

}  // namespace

std::vector<OpenRequest> ReadRequestRecord(const std::string& path) {
  try {
    return ReadRequestRecordOrThrow(path);
  } catch (const RunError&) {
    // An unreadable record shows no requests; the lists themselves stand.
    return {};
  }
}

void WriteRequestRecord(const std::string& path, const std::vector<OpenRequest>& requests) {
  if (requests.empty()) {
    RemoveFile(path);
    return;
  }
  ReplacingFile f(path);
  for (const OpenRequest& r : requests) f.WriteLine(RequestLine(r));
  f.Commit();
}

namespace {

// The lock file of the record file `path`: hidden, beside it.
std::string RequestRecordLockPath(const std::string& path) {
  return DirectoryWithSeparator(path) + "." + kRequestRecordName + ".lck";
}

}  // namespace

std::vector<OpenRequest> UpdateRequestRecord(
    const std::string& path, const std::function<void(std::vector<OpenRequest>&)>& change) {
  // Another manager on the same lists may have written requests since
  // this one read the record: they are read again under the lock and kept.
  FileLock lock;
  lock.Lock(RequestRecordLockPath(path));
  std::vector<OpenRequest> requests = ReadRequestRecordOrThrow(path);
  change(requests);
  WriteRequestRecord(path, requests);
  return requests;
}

int RequestDays(const Configuration& cfg) {
  const std::string value = Trim(cfg.Setting(REQUEST_DAYS));
  // Five digits at most keep stoi from overflowing; "100000", "-3" and "7 days" all give the
  // default, and "0" does so below.
  if (value.empty() || value.size() > 5 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return kDefaultRequestDays;
  const int days = std::stoi(value);
  return days > 0 ? days : kDefaultRequestDays;
}

std::time_t LocalSeconds(const LocalTime& t) { return static_cast<std::time_t>(EpochSecondsOf(t)); }

void LoadRequestRecord(ManagerRequests& requests, const Configuration& cfg,
                       const std::string& subscribed_list, const LocalTime& now) {
  requests.RequestFile = RequestRecordPath(subscribed_list);
  requests.Requests = ReadRequestRecord(requests.RequestFile);
  if (requests.Requests.empty()) return;
  // Each uplink's pieces are listed once, however many requests it has.
  std::map<std::string, std::time_t> newest;
  const auto newest_of = [&](const std::string& uplink) {
    auto it = newest.find(uplink);
    return it != newest.end() ? it->second : newest[uplink] = NewestPiece(cfg, uplink);
  };
  const int days = RequestDays(cfg);
  if (!SettleRequests(requests.Requests, newest_of, now, days)) return;
  try {
    requests.Requests =
        UpdateRequestRecord(requests.RequestFile, [&](std::vector<OpenRequest>& record) {
          SettleRequests(record, newest_of, now, days);
        });
  } catch (const RunError&) {
  }
}

void RecordRequests(ManagerRequests& requests, const Configuration& cfg,
                    const std::string& subscribed_list, const std::vector<OpenRequest>& sent) {
  if (sent.empty()) return;
  AddRequests(requests.Requests, sent);
  // Without lists loaded from disk there is no place beside them.
  if (subscribed_list.empty()) return;
  if (requests.RequestFile.empty()) requests.RequestFile = RequestRecordPath(subscribed_list);
  std::vector<OpenRequest> recorded =
      UpdateRequestRecord(requests.RequestFile,
                          [&sent](std::vector<OpenRequest>& record) { AddRequests(record, sent); });
  // The requests another manager recorded show here too, aged as at the
  // time the new ones were written.
  std::time_t latest = 0;
  for (const OpenRequest& r : sent) latest = std::max(latest, LocalSeconds(r.When));
  const std::time_t days = static_cast<std::time_t>(RequestDays(cfg)) * 86400;
  for (OpenRequest& r : recorded) r.NoAnswer = latest - LocalSeconds(r.When) > days;
  requests.Requests = std::move(recorded);
}

int RequestShownFor(const ManagerRequests& requests, const std::string& uplink,
                    const std::string& area) {
  for (const OpenRequest& r : requests.Requests)
    if (r.Action != kListRequest && r.Area == area && r.Uplink == uplink)
      return r.NoAnswer ? kNoAnswer : kRequested;
  return kNoRequest;
}

}  // namespace vk
