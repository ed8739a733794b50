#include "formats/stored_message.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>

#include "common/files.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "common/strings.h"

namespace vk {
namespace {

constexpr unsigned kMaxWord = 32767;
constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr const char* kSerialChars = "123456789abcdef";

// A message number taken by someone else between listing and creating
// moves us on; this many in a row means something else is wrong.
constexpr int kCreateAttempts = 1000;

void CheckWord(unsigned v, const char* what) {
  if (v > kMaxWord)
    throw RunError(kErrInvalidArgument,
                   std::string(what) + " " + std::to_string(v) + " does not fit a number word");
}

}  // namespace

std::string TextField(std::string_view value, size_t width) {
  std::string f(value.substr(0, width));
  if (f.size() < width) {
    f += '\0';
    f.resize(width, ' ');
  }
  return f;
}

std::string DateTimeText(const LocalTime& t) {
  const int m = (t.month >= 1 && t.month <= 12) ? t.month : 1;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d %.3s %02d  %02d:%02d:%02d", t.day % 100,
                kMonths + 3 * (m - 1), t.year % 100, t.hour % 100, t.minute % 100, t.second % 100);
  std::string s(buf);
  s += '\0';
  return s;
}

std::string EncodeWord(unsigned value) {
  CheckWord(value, "number");
  std::string w(2, '\0');
  w[0] = static_cast<char>(value & 0xFF);
  w[1] = static_cast<char>(value >> 8);
  return w;
}

uint16_t NumberWord(std::string_view decimal) {
  const long long v = LeadingNumber(decimal);
  if (v > kMaxWord)
    throw RunError(kErrInvalidArgument,
                   "address number " + std::string(decimal) + " does not fit a number word");
  return static_cast<uint16_t>(v);
}

std::string AddressNetText(std::string_view address) {
  const size_t colon = address.find(':');
  const size_t from = colon == std::string_view::npos ? 0 : colon + 1;
  const size_t slash = address.find('/', from);
  return std::string(address.substr(
      from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
}

std::string AddressNodeText(std::string_view address) {
  const size_t slash = address.find('/');
  if (slash == std::string_view::npos) return {};
  std::string_view node = address.substr(slash + 1);
  return std::string(node.substr(0, node.find('.')));
}

std::string EncodeHeader(const StoredMessageHeader& h) {
  std::string b;
  b.reserve(kHeaderSize);
  b += TextField(h.fromUserName, 36);
  b += TextField(h.toUserName, 36);
  b += TextField(h.subject, 72);
  std::string dt = h.dateTime.substr(0, 20);
  dt.resize(20, '\0');
  b += dt;
  for (uint16_t w : {h.timesRead, h.destNode, h.origNode, h.cost, h.origNet, h.destNet, h.destZone,
                     h.origZone, h.destPoint, h.origPoint, h.replyTo, h.Attribute, h.nextReply})
    b += EncodeWord(w);
  return b;
}

bool IsMessageNumberName(std::string_view name) {
  size_t i = 0;
  while (i < name.size() && name[i] == '0') ++i;
  size_t digits = 0;
  while (i + digits < name.size() && name[i + digits] >= '0' && name[i + digits] <= '9') ++digits;
  return digits <= 9;
}

int NextMessageNumber(std::string_view netmail_dir) {
  long long highest = 0;
  for (const DirEntry& e : ListFiles(WithTrailingSeparator(netmail_dir) + "*.msg", 0)) {
    const std::string& n = e.name;
    // A name that does not start with a digit counts as 0.
    if (n.empty() || n[0] < '0' || n[0] > '9' || !IsMessageNumberName(n)) continue;
    highest = std::max(highest, LeadingNumber(n));
  }
  if (highest >= INT_MAX - kCreateAttempts)
    throw RunError(kErrBadFileName, "no message number free above " + std::to_string(highest));
  // 1.msg is the tosser's highwater mark: a message written under that
  // name would be overwritten by it.
  return std::max(static_cast<int>(highest) + 1, 2);
}

std::string WriteMessageAside(std::string_view netmail_dir, const StoredMessageHeader& h,
                              std::string_view kludges, std::string_view text) {
  const std::string header = EncodeHeader(h);
  // A name of our own, created new: the netmail directory is shared with
  // the tosser, and an entry found under the name (a link someone put
  // there, a file of a killed run with the same process number) is never
  // written through. Only the owner may read it: a request carries the
  // uplink's Areafix password, the report the operator's lists.
  OutFile f;
  const std::string aside =
      CreateAsideFile(f, NewAsideHostPath(netmail_dir), WriteMode::kCreateNewPrivate);
  try {
    f.Write(header);
    f.Write(kludges);
    f.Write(text);
    f.Write(std::string_view("\0", 1));
    // On the disk before it gets its number: a tosser never finds the
    // message empty after a power loss.
    f.Sync();
    f.Close();
  } catch (const RunError&) {
    // A message that could not be written completely is never left for
    // the tosser, not even under its aside name.
    try {
      f.Close();
    } catch (const RunError&) {
    }
    RemoveHostFile(aside);
    throw;
  }
  return aside;
}

std::string PlaceMessage(std::string_view netmail_dir, const std::string& aside) {
  // Two names: an earlier placing ended between giving the message its
  // number and removing the aside name.
  if (HostNameCount(aside) > 1) {
    RemoveHostFile(aside);
    return {};
  }
  const std::string dir = WithTrailingSeparator(netmail_dir);
  int number = NextMessageNumber(netmail_dir);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt, ++number) {
    const std::string host = HostPath(dir + std::to_string(number) + ".msg");
    // Placed new, never over an existing file: a number that was taken in
    // the meantime moves on to the next.
    const IoResult linked = LinkHostFile(aside, host);
    if (linked) {
      RemoveHostFile(aside);
      return host;
    }
    if (linked.NameTaken()) continue;
    if (!linked.NoSecondNames()) ThrowIoError(linked, host);
    // A file system without second names: the number is taken by an empty
    // file and the finished message renamed over it.
    OutFile reserve;
    if (!reserve.OpenHost(host, WriteMode::kCreateNew)) continue;
    reserve.Close();
    RenameHostFile(aside, host, host);
    return host;
  }
  throw RunError(kErrPathFileAccess, "no free message number in " + dir);
}

std::string WriteStoredMessage(std::string_view netmail_dir, const StoredMessageHeader& h,
                               std::string_view kludges, std::string_view text) {
  const std::string aside = WriteMessageAside(netmail_dir, h, kludges, text);
  std::string placed;
  try {
    placed = PlaceMessage(netmail_dir, aside);
  } catch (const RunError&) {
    RemoveHostFile(aside);
    throw;
  }
  // The message is in place; its name is made durable as far as the file
  // system allows.
  if (!placed.empty()) SyncDirectoryOf(placed);
  return placed;
}

std::string WriteRequestMessage(std::string_view netmail_dir, const RequestMessage& m,
                                const LocalTime& now, std::string_view serial) {
  StoredMessageHeader h;
  h.fromUserName = m.sender;
  h.toUserName = m.addressee;
  h.subject = m.subject;
  h.dateTime = DateTimeText(now);
  h.destNet = NumberWord(m.uplink_net);
  h.destNode = NumberWord(m.uplink_node);
  h.origNet = NumberWord(AddressNetText(m.own_address_no_point));
  h.origNode = NumberWord(AddressNodeText(m.own_address_no_point));
  h.Attribute = kAttrPrivate | kAttrCrash | kAttrKillSent | kAttrLocal;

  // The MSGID address always carries a point part, FMPT 0 for a node.
  std::string msgid_address = m.own_address_with_point;
  if (msgid_address.find('.') == std::string::npos) msgid_address += ".0";
  const std::string point = m.own_point.empty() ? std::string("0") : m.own_point;

  std::string k;
  k += "\x01"
       "INTL " +
       m.uplink_address + " " + m.own_address_no_point + "\r";
  k += "\x01"
       "FMPT " +
       point + "\r";
  k += "\x01"
       "MSGID: " +
       msgid_address + " " + std::string(serial) + "\r";
  k += "\x01"
       "PID: " +
       m.program_id + "\r";
  return WriteStoredMessage(netmail_dir, h, k, m.body + "\r\n");
}

std::string WriteRequestMessage(std::string_view netmail_dir, const RequestMessage& m) {
  return WriteRequestMessage(netmail_dir, m, Now(), RandomSerial());
}

std::string RandomSerial() {
  // Seeded once from the time of day; the serial need not be unique.
  static std::mt19937 gen(static_cast<unsigned>(SecondsSinceMidnight() * 1000.0));
  std::uniform_int_distribution<int> pick(1, 15);
  std::string s;
  for (int i = 0; i < 8; ++i) s += kSerialChars[pick(gen) - 1];
  return s;
}

namespace {

StoredMessageHeader ReportHeader(std::string_view username, const LocalTime& now) {
  StoredMessageHeader h;
  h.fromUserName = "VARNO";
  h.toUserName = std::string(username);
  h.subject = "Reject-Liste";
  h.dateTime = DateTimeText(now);
  h.Attribute = kAttrKillSent;
  return h;
}

std::string ReportText(std::string_view reject_path) {
  std::string text;
  InFile in(reject_path);
  std::string line;
  while (in.ReadLine(line)) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

std::string WriteReportMessage(std::string_view netmail_dir, std::string_view username,
                               std::string_view reject_path, const LocalTime& now) {
  const std::string text = ReportText(reject_path);
  return WriteStoredMessage(netmail_dir, ReportHeader(username, now), {}, text);
}

std::string WriteReportMessage(std::string_view netmail_dir, std::string_view username,
                               std::string_view reject_path) {
  return WriteReportMessage(netmail_dir, username, reject_path, Now());
}

std::string WriteReportAside(std::string_view netmail_dir, std::string_view username,
                             std::string_view reject_path) {
  const std::string text = ReportText(reject_path);
  return WriteMessageAside(netmail_dir, ReportHeader(username, Now()), {}, text);
}

}  // namespace vk
