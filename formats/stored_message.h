// Stored messages ("*.msg", the 190-byte FTS-0001 header followed by the
// text) in the netmail directory: the header layout, the next free message
// number, and the two writers: the manager's Areafix request and the
// converter's report netmail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/clock.h"

namespace vk {

constexpr size_t kHeaderSize = 190;
constexpr uint16_t kAttrPrivate = 0x0001;
constexpr uint16_t kAttrCrash = 0x0002;
constexpr uint16_t kAttrKillSent = 0x0080;
constexpr uint16_t kAttrLocal = 0x0100;

struct StoredMessageHeader {
  std::string fromUserName;  // 36 bytes on disk
  std::string toUserName;    // 36
  std::string subject;       // 72
  std::string dateTime;      // 20 bytes on disk, the NUL included
  uint16_t timesRead = 0, destNode = 0, origNode = 0, cost = 0, origNet = 0, destNet = 0,
           destZone = 0, origZone = 0, destPoint = 0, origPoint = 0, replyTo = 0, Attribute = 0,
           nextReply = 0;
};

// The 190 header bytes.
std::string EncodeHeader(const StoredMessageHeader& h);
// A fixed-width text field: the value, a NUL, blanks up to `width`; a
// value of `width` characters or more is cut and has no NUL.
std::string TextField(std::string_view value, size_t width);
// "05 Mar 98  09:07:03" followed by NUL: 20 bytes.
std::string DateTimeText(const LocalTime& t);

// One above the highest number at the start of a "*.msg" name in the
// netmail directory (never 1: the tosser keeps 1.msg as its highwater
// mark, so an empty directory gives 2).
int NextMessageNumber(std::string_view netmail_dir);

// Creates the next free message file exclusively (a number taken in the
// meantime moves on to the next) and writes header, kludge lines, text and
// the terminating NUL. Returns the host path written. File errors throw
// RunError.
std::string WriteStoredMessage(std::string_view netmail_dir, const StoredMessageHeader& h,
                               std::string_view kludges, std::string_view text);

// The manager's Areafix request. `now` and `serial` (eight characters of
// "123456789abcdef") are drawn by the caller's overload below.
std::string WriteRequestMessage(std::string_view netmail_dir, std::string_view uplink_net,
                                std::string_view uplink_node, std::string_view uplink_address,
                                std::string_view own_address_no_point, std::string_view own_point,
                                std::string_view program_id, std::string_view sender,
                                std::string_view addressee, std::string_view subject,
                                std::string_view own_address_with_point, std::string_view body,
                                const LocalTime& now, std::string_view serial);
// The same with the clock and a random serial.
std::string WriteRequestMessage(std::string_view netmail_dir, std::string_view uplink_net,
                                std::string_view uplink_node, std::string_view uplink_address,
                                std::string_view own_address_no_point, std::string_view own_point,
                                std::string_view program_id, std::string_view sender,
                                std::string_view addressee, std::string_view subject,
                                std::string_view own_address_with_point, std::string_view body);
// Eight random characters of "123456789abcdef".
std::string RandomSerial();

// The converter's report: from "VARNO" to `username`, subject
// "Reject-Liste", KillSent, the reject file's lines each with CR LF.
std::string WriteReportMessage(std::string_view netmail_dir, std::string_view username,
                               std::string_view reject_path, const LocalTime& now);
std::string WriteReportMessage(std::string_view netmail_dir, std::string_view username,
                               std::string_view reject_path);

}  // namespace vk
