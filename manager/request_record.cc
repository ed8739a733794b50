#include "manager/request_record.h"

#include <algorithm>
#include <cstdio>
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
  return line.substr(start, pos - start);
}

// The newest modification time of the list pieces of `uplink`, 0 when it
// has none.
std::time_t NewestPiece(const Configuration& cfg, const std::string& uplink) {
  std::time_t newest = 0;
  for (size_t i = 0; i + 1 < cfg.UplinkTable.size(); ++i) {
    const UplinkEntry& u = cfg.UplinkTable[i];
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

std::vector<OpenRequest> ReadRequestRecord(const std::string& path) {
  std::vector<OpenRequest> requests;
  if (!PathExists(path)) return requests;
  try {
    InFile f(path);
    std::string line;
    OpenRequest r;
    while (f.ReadLine(line))
      if (ParseRequestLine(line, r)) requests.push_back(r);
  } catch (const RunError&) {
    // An unreadable record shows no requests; the lists themselves stand.
  }
  return requests;
}

void WriteRequestRecord(const std::string& path, const std::vector<OpenRequest>& requests) {
  if (requests.empty()) {
    RemoveFile(path);
    return;
  }
  OutFile f(path, WriteMode::kCreate);
  for (const OpenRequest& r : requests) f.WriteLine(RequestLine(r));
  f.Close();
}

int RequestDays(const Configuration& cfg) {
  const std::string value = Trim(cfg.Setting(REQUEST_DAYS));
  if (value.empty() || value.size() > 5 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return kDefaultRequestDays;
  const int days = std::stoi(value);
  return days > 0 ? days : kDefaultRequestDays;
}

std::time_t LocalSeconds(const LocalTime& t) { return static_cast<std::time_t>(EpochSecondsOf(t)); }

void LoadRequestRecord(ManagerState& s, const LocalTime& now) {
  s.RequestFile = RequestRecordPath(s.SubscribedListPath);
  s.Requests = ReadRequestRecord(s.RequestFile);
  if (s.Requests.empty()) return;
  // Each uplink's pieces are listed once, however many requests it has.
  std::map<std::string, std::time_t> newest;
  const bool settled = SettleRequests(
      s.Requests,
      [&](const std::string& uplink) {
        auto it = newest.find(uplink);
        return it != newest.end() ? it->second : newest[uplink] = NewestPiece(s.cfg, uplink);
      },
      now, RequestDays(s.cfg));
  if (!settled) return;
  try {
    WriteRequestRecord(s.RequestFile, s.Requests);
  } catch (const RunError&) {
  }
}

void RecordRequests(ManagerState& s, const std::vector<OpenRequest>& sent) {
  if (sent.empty()) return;
  for (const OpenRequest& r : sent) {
    std::erase_if(s.Requests,
                  [&r](const OpenRequest& o) { return o.Uplink == r.Uplink && o.Area == r.Area; });
    s.Requests.push_back(r);
  }
  // Without lists loaded from disk there is no place beside them.
  if (s.SubscribedListPath.empty()) return;
  if (s.RequestFile.empty()) s.RequestFile = RequestRecordPath(s.SubscribedListPath);
  WriteRequestRecord(s.RequestFile, s.Requests);
}

int RequestShownFor(const ManagerState& s, const std::string& uplink, const std::string& area) {
  for (const OpenRequest& r : s.Requests)
    if (r.Action != kListRequest && r.Area == area && r.Uplink == uplink)
      return r.NoAnswer ? kNoAnswer : kRequested;
  return kNoRequest;
}

}  // namespace vk
