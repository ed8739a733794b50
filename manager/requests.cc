#include "manager/requests.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "common/editor.h"
#include "common/files.h"
#include "common/host/cp437.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "common/windows.h"
#include "formats/mailbox_blocks.h"
#include "formats/request_forms.h"
#include "formats/stored_message.h"
#include "manager/list_reload.h"
#include "manager/request_plan.h"
#include "manager/request_record.h"
#include "manager/startup.h"
#include "manager/texts.h"

namespace vk {
namespace {

// The attribute of the notices about uplinks that cannot be asked.
constexpr int kProblemAttr = 12;

ScreenLibrary& Lib(ManagerScreen& screen) {
  if (screen.lib == nullptr) throw RunError(kErrInvalidArgument, "the full screen is not open");
  return *screen.lib;
}

void Notice(ManagerScreen& screen, const std::string& line, int attr) {
  NoticeBox(Lib(screen), {line.substr(0, kNoticeWidth)}, 1, attr);
}

std::string NoUplinkText(long long line, const std::string& area) {
  return area.empty() ? Tr("Zeile ") + std::to_string(line) + Tr(": keine Uplink-Adresse")
                      : Tr("Keine Uplink-Adresse für ") + area;
}

// The netmail directory with its trailing separator; empty when the
// configuration names none (a notice has said so: a request written into
// the root directory would never reach the mailer).
std::string NetmailDirectory(ManagerScreen& screen, const Configuration& cfg) {
  const std::string& path = cfg.Setting(NETMAIL_PATH);
  if (path.empty()) {
    const std::string head = Tr("NETMAIL_PATH fehlt in ");
    Notice(screen, NoticeNaming(head, cfg.IniPath), kProblemAttr);
    return {};
  }
  return WithTrailingSeparator(path);
}

// The notice for a NETMAIL_PATH `path` that is no directory kesta can read.
std::string NetmailMissingText(const std::string& path) {
  const std::string head = Tr("NETMAIL_PATH nicht gefunden oder nicht lesbar: ");
  return NoticeNaming(head, path);
}

bool NetmailDirectoryReadable(const std::string& path) {
  return IsReadableDirectory(HostPath(WithTrailingSeparator(path)));
}

// True unless the configuration names a netmail directory that is not
// there (a typo, a disk not mounted): then a notice names it. Without a
// NETMAIL_PATH the request step itself says what is missing.
bool NetmailDirectoryThere(ManagerScreen& screen, const Configuration& cfg) {
  const std::string& path = cfg.Setting(NETMAIL_PATH);
  if (path.empty() || NetmailDirectoryReadable(path)) return true;
  Notice(screen, NetmailMissingText(path), kProblemAttr);
  return false;
}

// The notice for a request that the netmail directory `netmail` did not take.
std::string NotWrittenText(const std::string& netmail) {
  const std::string head = Tr("Request nicht geschrieben in ");
  return NoticeNaming(head, netmail);
}

// The notice for a record of open requests that could not be written.
std::string NotRecordedText(const std::string& file) {
  const std::string head = Tr("Anforderungen nicht gespeichert: ");
  return NoticeNaming(head, file);
}

// The blocks of the mailbox configuration, checked where a request needs
// them. When the file is not named, missing or unreadable, a notice names
// it and nothing is written: the operator's marks stay set.
std::optional<std::vector<MailboxBlock>> MailboxBlocksOrNotice(ManagerScreen& screen,
                                                               const Configuration& cfg) {
  std::string problem;
  std::optional<std::vector<MailboxBlock>> blocks = LoadMailboxBlocks(cfg, problem);
  if (!blocks) Notice(screen, problem, kProblemAttr);
  return blocks;
}

}  // namespace

RequestMessage AreafixRequest(const std::string& uplink, const MailboxBlock& b,
                              const std::string& program_id, const std::string& body) {
  // The MSGID names the own address always with its point part.
  std::string own = b.own_address;
  if (own.find('.') == std::string::npos) own += ".0";
  const size_t dot = own.find('.');
  RequestMessage m;
  m.uplink_net = AddressNetText(uplink);
  m.uplink_node = AddressNodeText(uplink);
  m.uplink_address = uplink;
  m.own_address_no_point = own.substr(0, dot);
  m.own_point = own.substr(dot + 1);
  m.own_address_with_point = own;
  m.program_id = program_id;
  m.sender = b.user_name;
  m.addressee = "Areafix";
  m.subject = b.password;
  m.body = body;
  return m;
}

namespace {

// Writes one request to `uplink` from the uplink's block `b`; returns the
// name of the message file.
// Throws RequestNotWritten when the message cannot be written.
std::string WriteRequest(const std::string& netmail, const std::string& uplink,
                         const MailboxBlock& b, const std::string& program_id,
                         const std::string& body, const RequestStamp& stamp) {
  try {
    return WriteRequestMessage(netmail, AreafixRequest(uplink, b, program_id, body), stamp.now(),
                               stamp.serial());
  } catch (const RunError& e) {
    throw RequestNotWritten(e, netmail);
  }
}

// The list request to `uplink` written at `when`, as the record keeps it.
OpenRequest ListRequestRecord(const std::string& uplink, const LocalTime& when) {
  return OpenRequest{uplink, kListRequestArea, kListRequest, when, false};
}

}  // namespace

std::optional<std::vector<MailboxBlock>> LoadMailboxBlocks(const Configuration& cfg,
                                                           std::string& problem) {
  const std::string& name = cfg.Setting(QZ_CONFIG_FILE);
  if (name.empty()) {
    const std::string head = Tr("QZ_CONFIG_FILE fehlt in ");
    problem = NoticeNaming(head, cfg.IniPath);
    return std::nullopt;
  }
  std::optional<std::vector<MailboxBlock>> blocks;
  try {
    blocks = ReadMailboxBlocks(name);
  } catch (const RunError&) {
    blocks.reset();
  }
  if (!blocks) {
    const std::string head = Tr("Mailbox-Konfiguration nicht lesbar: ");
    problem = NoticeNaming(head, name);
  }
  return blocks;
}

std::string WriteListRequest(const std::string& netmail, const std::string& uplink,
                             const MailboxBlock& b, const RequestForms& forms,
                             const RequestStamp& stamp) {
  return WriteRequest(netmail, uplink, b, "KESTA", RequestBody("", true, forms), stamp);
}

RequestStamp SystemStamp() {
  return RequestStamp{[] { return Now(); }, [] { return RandomSerial(); }};
}

std::string RequestUplink(const AreaRecord& r) {
  // A line of the subscribed-areas list holds the area name, two blanks and
  // the uplink the area is subscribed at.
  return r.Address == "Linked" ? r.Description : r.Address;
}

void RequestTarget(ManagerLists& lists, const Configuration& cfg, long long n, std::string& uplink,
                   std::string& area) {
  const AreaRecord r = ReadAreaRecord(lists, cfg, n);
  area = r.Name;
  uplink = RequestUplink(r);
}

std::string NoticeNaming(const std::string& head, const std::string& name) {
  return head + ShortenMiddle(name, static_cast<int>(kNoticeWidth - head.size()));
}

std::string NoBlockText(const std::string& uplink, const std::string& file) {
  const std::string who = ShortenMiddle(uplink, 24);
  const std::string head = Tr("Kein Eintrag für ") + who + Tr(" in ");
  return NoticeNaming(head, file);
}

ReadyUplink ReadyToAsk(const Configuration& cfg, const std::vector<MailboxBlock>& blocks,
                       const std::string& uplink) {
  ReadyUplink r;
  const MailboxBlock* b = FindBlock(blocks, uplink);
  if (b == nullptr) {
    r.problem = NoBlockText(uplink, cfg.Setting(QZ_CONFIG_FILE));
    return r;
  }
  r.block = *b;
  std::string path;
  if (const std::string why = ReadUplinkRequestForms(cfg, uplink, r.forms, path); !why.empty())
    r.problem = NoticeNaming(why + ": ", path);
  return r;
}

namespace {

// A request step of the main screen: only with the netmail directory
// there, and a request it cannot write is a notice. The requests written
// before it are sent and recorded; this one's marks and those of every
// later uplink stay set.
template <typename Step>
void RequestStepFromTheScreen(ManagerScreen& screen, const Configuration& cfg, Step step) {
  if (!NetmailDirectoryThere(screen, cfg)) return;
  try {
    step(SystemStamp());
  } catch (const RequestNotWritten& e) {
    Notice(screen, NotWrittenText(e.netmail()), kProblemAttr);
  }
}

// Records the requests `sent` as open. False when the record cannot be
// written: the requests are sent all the same.
bool Recorded(ManagerRequests& requests, const Configuration& cfg,
              const std::string& subscribed_list, const std::vector<OpenRequest>& sent) {
  try {
    RecordRequests(requests, cfg, subscribed_list, sent);
  } catch (const RunError&) {
    return false;
  }
  return true;
}

}  // namespace

void WriteAreafixRequests(const CommandParts& p) {
  RequestStepFromTheScreen(p.screen, p.cfg,
                           [&p](const RequestStamp& stamp) { WriteAreafixRequests(p, stamp); });
}

namespace {

// The question whether "%LIST" goes into every request of this step. Only
// the field's content counts, whichever key ended it.
bool AskForListRequest(ScreenLibrary& lib) {
  std::string answer = "N";
  std::string key;
  InputBox(lib, {Tr("%LIST an die Mails anfügen?"), Tr("'J' für Ja, alles andere für Nein!")}, 2,
           Tr("Echolistupdate (J/N) ?"), answer, 1, lib.KeyboardChars, "\x1b" + lib.EnterKey, key);
  return MeansYes(answer);
}

// The marked lines of the table in table order, each with its line number.
struct MarkedLines {
  std::vector<MarkedEntry> entries;
  std::vector<long long> lines;
};

// The marked lines that a request can name. A name that the robot would
// read as a command or a pattern loses its mark with a notice; a line
// without an uplink address cannot be sent anywhere: it keeps its action,
// and the first such line is told.
MarkedLines CollectMarkedLines(ManagerLists& lists, const Configuration& cfg,
                               ManagerScreen& screen) {
  MarkedLines m;
  bool told_no_uplink = false;
  const long long total = std::min(lists.TotalLines, lists.Areas.size());
  for (long long n = 1; n <= total; ++n) {
    const int action = lists.Areas.Action(n);
    if (action == kActionNone) continue;
    MarkedEntry e;
    RequestTarget(lists, cfg, n, e.uplink, e.area);
    // However its line got its mark, such a name never goes into a request.
    if (const std::string why = MarkRefusal(e.area); !why.empty()) {
      lists.Areas.SetActionCode(n, kActionNone);
      lists.MarkNames.erase(n);
      Notice(screen, Tr("Nicht angefordert: ") + e.area, kProblemAttr);
      continue;
    }
    if (e.uplink.empty()) {
      if (!told_no_uplink) Notice(screen, NoUplinkText(n, e.area), kProblemAttr);
      told_no_uplink = true;
      continue;
    }
    e.action = action;
    m.entries.push_back(std::move(e));
    m.lines.push_back(n);
  }
  return m;
}

// Resets the actions of the marked lines `first` to `end` (exclusive),
// just sent in a request to `uplink`, and returns them (with the list
// request when it was asked for) as the open requests to record.
std::vector<OpenRequest> MarkSent(ManagerLists& lists, const MarkedLines& m, size_t first,
                                  size_t end, const std::string& uplink, bool list_request,
                                  const LocalTime& when) {
  std::vector<OpenRequest> sent;
  for (size_t i = first; i < end; ++i) {
    lists.Areas.SetActionCode(m.lines[i], kActionNone);
    lists.MarkNames.erase(m.lines[i]);
    sent.push_back(OpenRequest{uplink, m.entries[i].area, m.entries[i].action, when, false});
  }
  if (list_request) sent.push_back(ListRequestRecord(uplink, when));
  return sent;
}

// Every marked uplink made ready: its robot gets the request lines in the
// forms of its format file, read afresh for this request step.
std::map<std::string, ReadyUplink> ReadyUplinks(const Configuration& cfg,
                                                const std::vector<MailboxBlock>& blocks,
                                                const MarkedLines& marked) {
  std::map<std::string, ReadyUplink> ready;
  for (const MarkedEntry& e : marked.entries)
    if (ready.find(e.uplink) == ready.end())
      ready.emplace(e.uplink, ReadyToAsk(cfg, blocks, e.uplink));
  return ready;
}

// The request `r` for the marked entries `first` to `end` (exclusive) written
// and recorded, their lines' actions reset. A record that cannot be written
// is told once (`told_record`), not fatal.
void SendRequest(const CommandParts& p, const std::string& netmail, const PlannedRequest& r,
                 const ReadyUplink& u, const MarkedLines& marked, size_t first, size_t end,
                 bool list_request, const RequestStamp& stamp, const LocalTime& when,
                 bool& told_record) {
  WriteRequest(netmail, r.uplink, u.block, r.program_id,
               RequestBody(r.lines, list_request, u.forms), stamp);
  // The request stays visible until the uplink's next list arrives; it
  // is recorded as soon as it is written, so that a later failure does
  // not lose it.
  const std::vector<OpenRequest> sent =
      MarkSent(p.lists, marked, first, end, r.uplink, list_request, when);
  if (!Recorded(p.requests, p.cfg, p.SubscribedListPath, sent) && !told_record) {
    Notice(p.screen, NotRecordedText(p.requests.RequestFile), kProblemAttr);
    told_record = true;
  }
}

}  // namespace

void WriteAreafixRequests(const CommandParts& p, const RequestStamp& stamp) {
  const bool list_request = AskForListRequest(Lib(p.screen));
  // The question waited for a key: the lists may have been rewritten, and
  // a request must name the area the operator marked.
  if (ReloadChangedLists(p).Deferred) return;

  const std::string netmail = NetmailDirectory(p.screen, p.cfg);
  if (netmail.empty()) return;
  const std::optional<std::vector<MailboxBlock>> blocks = MailboxBlocksOrNotice(p.screen, p.cfg);
  if (!blocks) return;
  const MarkedLines marked = CollectMarkedLines(p.lists, p.cfg, p.screen);
  const std::map<std::string, ReadyUplink> ready = ReadyUplinks(p.cfg, *blocks, marked);
  const auto forms_of = [&](const std::string& uplink) -> const RequestForms& {
    return ready.at(uplink).forms;
  };

  // One request for each run of consecutive entries of the same uplink, in
  // the order of the runs.
  const std::vector<PlannedRequest> planned = PlanRequests(marked.entries, forms_of);
  std::set<std::string> told;
  const LocalTime when = stamp.now();
  bool told_record = false;
  size_t first = 0;
  for (const PlannedRequest& r : planned) {
    size_t end = first;
    while (end < marked.entries.size() && marked.entries[end].uplink == r.uplink) ++end;
    const ReadyUplink& u = ready.at(r.uplink);
    // Nothing the operator marked for an uplink that is not ready is lost:
    // the lines keep their actions for a later Enter.
    if (!u.problem.empty()) {
      if (told.insert(r.uplink).second) Notice(p.screen, u.problem, kProblemAttr);
    } else {
      SendRequest(p, netmail, r, u, marked, first, end, list_request, stamp, when, told_record);
    }
    first = end;
  }
}

void OrderAreaList(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                   ManagerRequests& requests, const std::string& subscribed_list) {
  RequestStepFromTheScreen(screen, cfg, [&](const RequestStamp& stamp) {
    OrderAreaList(lists, cfg, screen, requests, subscribed_list, stamp);
  });
}

void OrderAreaList(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                   ManagerRequests& requests, const std::string& subscribed_list,
                   const RequestStamp& stamp) {
  const std::string netmail = NetmailDirectory(screen, cfg);
  if (netmail.empty()) return;
  const std::optional<std::vector<MailboxBlock>> blocks = MailboxBlocksOrNotice(screen, cfg);
  if (!blocks) return;
  std::string uplink, area;
  RequestTarget(lists, cfg, screen.Window.CursorLine, uplink, area);
  if (uplink.empty()) {
    Notice(screen, NoUplinkText(screen.Window.CursorLine, area), kProblemAttr);
    return;
  }
  const ReadyUplink u = ReadyToAsk(cfg, *blocks, uplink);
  if (!u.problem.empty()) {
    Notice(screen, u.problem, kProblemAttr);
    return;
  }
  // Written first, then told: the notice waits for a key, and a kill or a
  // closed terminal meanwhile must not lose what it announces.
  const LocalTime when = stamp.now();
  WriteListRequest(netmail, uplink, u.block, u.forms,
                   RequestStamp{[when] { return when; }, stamp.serial});
  const bool recorded = Recorded(requests, cfg, subscribed_list, {ListRequestRecord(uplink, when)});
  Notice(screen, Tr("Liste bestellt bei ") + u.block.uplink_address, 3);
  if (!recorded) Notice(screen, NotRecordedText(requests.RequestFile), kProblemAttr);
}

void OrderListFromCommandLine(ReaderIo& io, const Configuration& cfg, ManagerRequests& requests,
                              const std::string& uplink, const RequestStamp& stamp) {
  auto stop = [&io](const std::string& text) {
    ShowNotice(io, text);
    throw ProgramEnd{kExitSetupStop};
  };
  // Only an uplink of the configuration can be asked: a typo in a schedule
  // would otherwise send a request into the void.
  bool known = false;
  for (size_t i = 0; i + 1 < cfg.UplinkTable.size(); ++i)
    known = known || cfg.UplinkTable[i].Address == uplink;
  if (uplink.empty()) stop(Tr("/L braucht die Adresse eines Uplinks, z. B. kesta /L 2:240/5"));
  if (!known)
    stop(Tr("Uplink ") + uplink + Tr(" steht nicht in [Node and filename] von ") + cfg.IniPath);
  const std::string& path = cfg.Setting(NETMAIL_PATH);
  if (path.empty()) stop(Tr("NETMAIL_PATH fehlt in ") + cfg.IniPath);
  if (!NetmailDirectoryReadable(path))
    stop(Tr("NETMAIL_PATH ") + path + Tr(" nicht gefunden oder nicht lesbar."));
  std::string problem;
  const std::optional<std::vector<MailboxBlock>> blocks = LoadMailboxBlocks(cfg, problem);
  if (!blocks) stop(problem);
  const ReadyUplink u = ReadyToAsk(cfg, *blocks, uplink);
  if (!u.problem.empty()) stop(u.problem);
  const LocalTime when = stamp.now();
  std::string file;
  try {
    file = WriteListRequest(WithTrailingSeparator(path), uplink, u.block, u.forms,
                            RequestStamp{[when] { return when; }, stamp.serial});
  } catch (const RequestNotWritten& e) {
    stop(Tr("Request nicht geschrieben in ") + e.netmail());
  }
  ShowNotice(io, Tr("Liste bestellt bei ") + uplink + ": " + file);
  // The request shows as open at the next start, beside the lists.
  const std::string subscribed_list = SubscribedListPathOf(cfg);
  requests.RequestFile = RequestRecordPath(subscribed_list);
  if (!Recorded(requests, cfg, subscribed_list, {ListRequestRecord(uplink, when)}))
    ShowNotice(io, NotRecordedText(requests.RequestFile));
}

}  // namespace vk
