/*
 * Gathers marked entries in one pass into a request per run of neighbours with the same uplink, so
 * an uplink that returns after another gets a second request.
 */
#include "manager/request_plan.h"

namespace vk {

std::string RequestLine(int action, const std::string& area) {
  return RequestLine(RequestForms{}, action, area);
}

std::vector<PlannedRequest> PlanRequests(const std::vector<MarkedEntry>& marked) {
  const RequestForms defaults;
  // Without the written return type the lambda would return a copy, and the reference handed on
  // would dangle.
  return PlanRequests(marked, [&](const std::string&) -> const RequestForms& { return defaults; });
}

std::vector<PlannedRequest> PlanRequests(const std::vector<MarkedEntry>& marked,
                                         const UplinkForms& forms) {
  std::vector<PlannedRequest> out;
  std::string current, lines;
  for (const MarkedEntry& e : marked) {
    // An unmarked entry neither ends a run nor affects its program name.
    if (e.action == 0) continue;
    if (e.uplink != current && !current.empty()) {
      // The request of the run that ends here names the program with its
      // version when the entry that ends the run subscribes.
      out.push_back(PlannedRequest{current, lines, e.action == 1 ? "KESTA 1.40" : "KESTA"});
      lines.clear();
    }
    current = e.uplink;
    lines += RequestLine(forms(e.uplink), e.action, e.area);
  }
  // No entry follows the last run, so it is added here, always with the short name: A+, A-, B+
  // give A "KESTA 1.40" and B "KESTA".
  if (!lines.empty()) out.push_back(PlannedRequest{current, lines, "KESTA"});
  return out;
}

std::string RequestBody(const std::string& lines, bool list_request) {
  return RequestBody(lines, list_request, RequestForms{});
}

std::string RequestBody(const std::string& lines, bool list_request, const RequestForms& forms) {
  return lines + (list_request ? forms[kRequestList] : "") + "\r\r--- KESTA 1.40";
}

}  // namespace vk
