#include "manager/requests.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "common/cp437.h"
#include "common/editor.h"
#include "common/files.h"
#include "common/host/error.h"
#include "common/host/paths.h"
#include "common/host/terminal.h"
#include "common/windows.h"
#include "formats/stored_message.h"
#include "manager/mailbox_blocks.h"
#include "manager/request_plan.h"

namespace vk {
namespace {

// The widest line a notice box can show on the 80 columns.
constexpr size_t kNoticeWidth = 76;
// The attribute of the notices about uplinks that cannot be asked.
constexpr int kProblemAttr = 12;

ScreenLibrary& Lib(ManagerState& s) {
  if (s.lib == nullptr) throw RunError(kErrInvalidArgument, "the full screen is not open");
  return *s.lib;
}

void Notice(ManagerState& s, const std::string& line, int attr) {
  NoticeBox(Lib(s), {line.substr(0, kNoticeWidth)}, 1, attr);
}

std::string NoUplinkText(long long line, const std::string& area) {
  return area.empty() ? "Zeile " + std::to_string(line) + ": keine Uplink-Adresse"
                      : Cp("Keine Uplink-Adresse für ") + area;
}

// The netmail directory with its trailing separator; empty when the
// configuration names none (a notice has said so: a request written into
// the root directory would never reach the mailer).
std::string NetmailDirectory(ManagerState& s) {
  const std::string& path = s.cfg.Setting(NETMAIL_PATH);
  if (path.empty()) {
    const std::string head = "NETMAIL_PATH fehlt in ";
    Notice(s, head + ShortenMiddle(s.cfg.IniPath, static_cast<int>(kNoticeWidth - head.size())),
           kProblemAttr);
    return {};
  }
  return WithTrailingSeparator(path);
}

// The blocks of the mailbox configuration. When the file is missing the
// request cannot be built at all: the terminal is given back, the report
// printed, and the program ends.
std::vector<MailboxBlock> MailboxBlocksOrStop(ManagerState& s) {
  const std::string& name = s.cfg.Setting(QZ_CONFIG_FILE);
  std::optional<std::vector<MailboxBlock>> blocks = ReadMailboxBlocks(name);
  if (blocks) return std::move(*blocks);
  s.lib = nullptr;
  RestoreTerminal();
  Console& c = s.console;
  c.SetColour(7);
  if (c.Column() > 1) c.EndLine();
  c.PrintLine("Ini-File: " + name + " not found.");
  c.Flush();
  throw ProgramEnd{kExitSetupStop};
}

// Writes one request to `uplink` from the uplink's block `b`.
void WriteRequest(const std::string& netmail, const std::string& uplink, const MailboxBlock& b,
                  const std::string& program_id, const std::string& body,
                  const RequestStamp& stamp) {
  // The MSGID names the own address always with its point part.
  std::string own = b.own_address;
  if (own.find('.') == std::string::npos) own += ".0";
  const size_t dot = own.find('.');
  WriteRequestMessage(netmail, AddressNetText(uplink), AddressNodeText(uplink), uplink, own.substr(0, dot),
                      own.substr(dot + 1), program_id, b.user_name, "Areafix", b.password, own,
                      body, stamp.now(), stamp.serial());
}

}  // namespace

RequestStamp SystemStamp() {
  return RequestStamp{[] { return Now(); }, [] { return RandomSerial(); }};
}

void RequestTarget(ManagerState& s, long long n, std::string& uplink, std::string& area) {
  const AreaRecord r = ReadAreaRecord(s, n);
  area = r.Name;
  // A line of the subscribed-areas list holds the area name, two blanks and
  // the uplink the area is subscribed at.
  uplink = r.Address == "Linked" ? r.Description : r.Address;
}

std::string NoBlockText(const std::string& uplink, const std::string& file) {
  const std::string who = ShortenMiddle(uplink, 24);
  const std::string head = Cp("Kein Eintrag für ") + who + " in ";
  return head + ShortenMiddle(file, static_cast<int>(kNoticeWidth - head.size()));
}

void WriteAreafixRequests(ManagerState& s) { WriteAreafixRequests(s, SystemStamp()); }

void WriteAreafixRequests(ManagerState& s, const RequestStamp& stamp) {
  ScreenLibrary& lib = Lib(s);
  // Only the field's content counts, whichever key ended it.
  std::string answer = "N";
  std::string key;
  InputBox(lib, {Cp("%LIST an die Mails anfügen?"), Cp("'J' für Ja, alles andere für Nein!")}, 2,
           "Echolistupdate (J/N) ?", answer, 1, lib.KeyboardChars, "\x1b" + lib.EnterKey, key);
  const bool list_request = answer == "J" || answer == "j";

  const std::string netmail = NetmailDirectory(s);
  if (netmail.empty()) return;
  const std::vector<MailboxBlock> blocks = MailboxBlocksOrStop(s);
  const std::string& blocks_file = s.cfg.Setting(QZ_CONFIG_FILE);

  // The marked lines in table order. A line without an uplink address
  // cannot be sent anywhere: it keeps its action.
  std::vector<MarkedEntry> marked;
  std::vector<long long> lines;
  bool told_no_uplink = false;
  const long long total = std::min(s.TotalLines, s.Areas.size());
  for (long long n = 1; n <= total; ++n) {
    const int action = s.Areas.Action(n);
    if (action == kActionNone) continue;
    MarkedEntry e;
    RequestTarget(s, n, e.uplink, e.area);
    if (e.uplink.empty()) {
      if (!told_no_uplink) Notice(s, NoUplinkText(n, e.area), kProblemAttr);
      told_no_uplink = true;
      continue;
    }
    e.action = action;
    marked.push_back(std::move(e));
    lines.push_back(n);
  }

  // One request for each run of consecutive entries of the same uplink, in
  // the order of the runs.
  const std::vector<PlannedRequest> planned = PlanRequests(marked);
  std::set<std::string> told;
  size_t first = 0;
  for (const PlannedRequest& r : planned) {
    size_t end = first;
    while (end < marked.size() && marked[end].uplink == r.uplink) ++end;
    const MailboxBlock* b = FindBlock(blocks, r.uplink);
    if (b == nullptr) {
      // Nothing the operator marked for this uplink is lost: the lines
      // keep their actions for a later Enter.
      if (told.insert(r.uplink).second) Notice(s, NoBlockText(r.uplink, blocks_file), kProblemAttr);
    } else {
      WriteRequest(netmail, r.uplink, *b, r.program_id, RequestBody(r.lines, list_request), stamp);
      for (size_t i = first; i < end; ++i) s.Areas.SetActionCode(lines[i], kActionNone);
    }
    first = end;
  }
}

void OrderAreaList(ManagerState& s) { OrderAreaList(s, SystemStamp()); }

void OrderAreaList(ManagerState& s, const RequestStamp& stamp) {
  const std::string netmail = NetmailDirectory(s);
  if (netmail.empty()) return;
  const std::vector<MailboxBlock> blocks = MailboxBlocksOrStop(s);
  std::string uplink, area;
  RequestTarget(s, s.Window.CursorLine, uplink, area);
  if (uplink.empty()) {
    Notice(s, NoUplinkText(s.Window.CursorLine, area), kProblemAttr);
    return;
  }
  const MailboxBlock* b = FindBlock(blocks, uplink);
  if (b == nullptr) {
    Notice(s, NoBlockText(uplink, s.cfg.Setting(QZ_CONFIG_FILE)), kProblemAttr);
    return;
  }
  Notice(s, "Liste bestellt bei " + b->uplink_address, 3);
  WriteRequest(netmail, uplink, *b, "KESTA", RequestBody("", true), stamp);
}

}  // namespace vk
