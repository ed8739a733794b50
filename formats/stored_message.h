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

// The 190 header bytes. A number word above 32767 throws RunError.
std::string EncodeHeader(const StoredMessageHeader& h);
// A fixed-width text field: the value, a NUL, blanks up to `width`; a
// value of `width` characters or more is cut and has no NUL.
std::string TextField(std::string_view value, size_t width);
// "05 Mar 98  09:07:03" followed by NUL: 20 bytes.
std::string DateTimeText(const LocalTime& t);
// A number word: the low byte, then the high byte. Values above 32767
// cannot be written and throw RunError (invalid argument).
std::string EncodeWord(unsigned value);
// The value of a decimal address part ("240", "5" of "5.1": a point part
// is not part of the node number; no digits read as 0). Above 32767
// throws RunError (invalid argument).
uint16_t NumberWord(std::string_view decimal);
// The net number of an address zone:net/node (the decimal number between
// ":" and "/") and its node number (the number after "/"), as texts.
std::string AddressNetText(std::string_view address);
std::string AddressNodeText(std::string_view address);

// Whether the number at the start of a message name (none counts as 0) can
// be a message number: at most nine digits after leading zeros. A name
// such as 99999999999999999999.msg is no message of a tosser.
bool IsMessageNumberName(std::string_view name);

// One above the highest number at the start of the name of a normal file
// "*.msg" in the netmail directory (a name without a leading number counts
// as 0; a name that fails IsMessageNumberName does not count). Never 1: the
// tosser keeps 1.msg as its highwater mark, so an empty
// directory, or one whose highest number is 0, gives 2. A missing
// directory lists no files (2). Throws RunError when the highest number
// leaves no room above it.
int NextMessageNumber(std::string_view netmail_dir);

// Writes header, kludge lines, text and the terminating NUL aside and
// places the finished message under the next free number, exclusively (a
// number taken in the meantime moves on to the next). Returns the host
// path written. File errors throw RunError and leave no message behind.
std::string WriteStoredMessage(std::string_view netmail_dir, const StoredMessageHeader& h,
                               std::string_view kludges, std::string_view text);

// The two steps of WriteStoredMessage. WriteMessageAside writes the whole
// message under a hidden aside name in the netmail directory and returns
// its host path (a failure removes it and throws RunError). PlaceMessage
// gives it the next free number exclusively and removes the aside name;
// it returns the host path placed, or an empty text when an earlier
// placing of the same file had already given it its number.
std::string WriteMessageAside(std::string_view netmail_dir, const StoredMessageHeader& h,
                              std::string_view kludges, std::string_view text);
std::string PlaceMessage(std::string_view netmail_dir, const std::string& aside);

// The manager's Areafix request: header with the net and node numbers of
// both addresses, Private Crash KillSent Local, the kludge lines INTL, FMPT,
// MSGID and PID, then the body, CR LF and NUL. An own address without a
// point part gets ".0" in the MSGID, an empty own point is written as "0".
// `now` and `serial` (eight characters of "123456789abcdef") are drawn by
// the overload below. Returns the host path written; throws RunError.
struct RequestMessage {
  std::string uplink_net, uplink_node;  // the header's destination numbers
  std::string uplink_address;           // the INTL kludge's destination
  std::string own_address_no_point;     // the INTL origin and header numbers
  std::string own_point;                // FMPT ("0" when empty)
  std::string own_address_with_point;   // MSGID (".0" added without a point)
  std::string program_id;               // PID
  std::string sender, addressee, subject;
  std::string body;
};
std::string WriteRequestMessage(std::string_view netmail_dir, const RequestMessage& m,
                                const LocalTime& now, std::string_view serial);
// The same with the clock and a random serial.
std::string WriteRequestMessage(std::string_view netmail_dir, const RequestMessage& m);
// Eight random characters of "123456789abcdef".
std::string RandomSerial();

// The converter's report: from "VARNO" to `username`, subject
// "Reject-Liste", KillSent, the reject file's lines each with CR LF, NUL.
// The reject file is read completely before the message is created, so an
// unreadable one (RunError) leaves no message behind.
std::string WriteReportMessage(std::string_view netmail_dir, std::string_view username,
                               std::string_view reject_path, const LocalTime& now);
std::string WriteReportMessage(std::string_view netmail_dir, std::string_view username,
                               std::string_view reject_path);
// The report written aside only (WriteMessageAside), for placing later.
std::string WriteReportAside(std::string_view netmail_dir, std::string_view username,
                             std::string_view reject_path);

}  // namespace vk
