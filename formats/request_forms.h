// The forms of the Areafix request lines that an uplink's robot
// understands: subscribe, subscribe with rescan, unsubscribe and the list
// request, and the number of messages a rescan asks for. They stand in
// the uplink's format file; a format file without them gives the forms
// "+AREA", "+AREA, R", "-AREA" and "%LIST".
#pragma once

#include <array>
#include <string>

#include "common/key_names.h"

namespace vk {

struct Configuration;

// The request keys of a format file's [Settings], in their table order.
enum RequestFormKey : int {
  kRequestSubscribe,
  kRequestRescan,
  kRequestUnsubscribe,
  kRequestList,
  kRequestRescanCount,
  kRequestFormKeyCount
};
inline constexpr std::array<const char*, kRequestFormKeyCount> kRequestFormKeyNames =
    KeyNames<kRequestFormKeyCount>({"REQUEST_SUBSCRIBE", "REQUEST_RESCAN", "REQUEST_UNSUBSCRIBE",
                                    "REQUEST_LIST", "REQUEST_RESCAN_COUNT"});

// In a form, {AREA} stands for the area name and {N} for the rescan count.
inline constexpr const char* kAreaPlaceholder = "{AREA}";
inline constexpr const char* kCountPlaceholder = "{N}";

// The five values in key order; the defaults are the forms of a format
// file without request keys.
struct RequestForms {
  std::array<std::string, kRequestFormKeyCount> values{"+{AREA}", "+{AREA}, R", "-{AREA}", "%LIST",
                                                       ""};
  const std::string& operator[](RequestFormKey k) const { return values[static_cast<size_t>(k)]; }
};

// Reads the request keys of the format file at `path` over the defaults;
// the file's other keys are not looked at. Returns an empty text when the
// forms can be used, else what is wrong (CP437, without the path): the
// file is missing or unreadable, has content before its first section, a
// subscribe, rescan or unsubscribe form without {AREA}, an empty list
// request, or a rescan form with {N} and a count that is not a number.
std::string ReadRequestForms(const std::string& path, RequestForms& forms);

// The forms for requests to `uplink`: those of the format file of its
// entry in the uplink table (its path into `path`), or the defaults when
// the uplink has no entry or its entry names no format file (`path`
// empty). Returns what is wrong, as ReadRequestForms.
std::string ReadUplinkRequestForms(const Configuration& cfg, const std::string& uplink,
                                   RequestForms& forms, std::string& path);

// The request line of `action` (1 subscribe, 2 subscribe with rescan, 3
// unsubscribe) for `area`, ending in CR; empty for any other action.
std::string RequestLine(const RequestForms& forms, int action, const std::string& area);

}  // namespace vk
