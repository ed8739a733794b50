// Turning the pending actions of the area table into Areafix requests:
// one request for each run of consecutive marked entries that belong to
// the same uplink, with the request lines, the body and the program
// identification of the request.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formats/request_forms.h"

namespace vk {

// One marked entry in table order: uplink address, area name, action
// (1 subscribe, 2 subscribe with rescan, 3 unsubscribe).
struct MarkedEntry {
  std::string uplink;
  std::string area;
  int action = 0;
};

struct PlannedRequest {
  std::string uplink;
  std::string lines;       // the request lines, each ending in CR
  std::string program_id;  // "KESTA 1.40" or "KESTA"
};

// The request line of an action in the forms of a format file without
// request keys: "+AREA", "+AREA, R" or "-AREA", with CR.
std::string RequestLine(int action, const std::string& area);

// The request forms of each uplink.
using UplinkForms = std::function<const RequestForms&(const std::string& uplink)>;

// The requests for the marked entries, in the order they are written,
// with the lines in the forms of each uplink (the defaults without
// `forms`).
std::vector<PlannedRequest> PlanRequests(const std::vector<MarkedEntry>& marked);
std::vector<PlannedRequest> PlanRequests(const std::vector<MarkedEntry>& marked,
                                         const UplinkForms& forms);

// The body handed to the writer: the request lines, the list request
// ("%LIST" or the uplink's form) when asked for, CR, CR and the tear line
// "--- KESTA 1.40".
std::string RequestBody(const std::string& lines, bool list_request);
std::string RequestBody(const std::string& lines, bool list_request, const RequestForms& forms);

}  // namespace vk
