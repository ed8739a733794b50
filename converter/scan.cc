// The netmail scan: selects the stored messages that arrived since the last
// complete run, recognises the Areafix list replies of the configured
// uplinks by the origin address of their INTL or MSGID kludge and the reply
// test of the uplink's format, and hands every text line of a reply to the
// area-line parser. Ends with the run summary in the reject file.
#include "converter/scan.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/files.h"
#include "common/host/clock.h"
#include "common/host/cp437.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/finish.h"
#include "converter/format_file.h"
#include "converter/last_scan.h"
#include "converter/list_files.h"
#include "converter/message_reader.h"
#include "converter/parser.h"
#include "formats/mailbox_blocks.h"
#include "formats/stored_message.h"

namespace vk {
namespace {

struct Selected {
  std::string sort_key;
  DirEntry entry;
};

// The rule that selects the new messages: the last-scan marker's, or the
// stamp given on the command line (`scan_override`).
LastScanRule CutOffRule(Console& c, const Configuration& cfg, const std::string& scan_override) {
  LastScanRule rule;
  const std::string marker = LastScanMarker(cfg);
  if (!marker.empty() && FileExists(marker)) {
    rule = ReadLastScanRule(marker);
    // A marker that names no moment past is taken as none: every stored
    // message is examined, and the newest list of each uplink wins. The
    // marker stays until a run completes.
    if (!rule.stamp.empty() && scan_override.empty() && cfg.Setting(LASTSCAN) != "NO" &&
        !IsPastStampRule(rule, Now(), EpochSecondsNow())) {
      c.PrintLine(
          TrFormat("Letzter Lauf in %1 ist kein vergangener Zeitpunkt JJMMTTHHMM: jede Netmail "
                   "wird gelesen.",
                   {marker}));
      rule = StampRule("0");
    }
  }
  // A stamp on the command line looks again at everything after it.
  if (!scan_override.empty()) rule = StampRule(scan_override);
  return rule;
}

// Says how many messages the listing holds and whether the last-scan rule
// applies; without LASTSCAN the rule `cut_off` becomes none.
void ShowListedCount(Console& c, const Configuration& cfg, int count, LastScanRule& cut_off) {
  c.Print(TrFormat("%1 Netmail(s) gefunden", {std::to_string(count)}));
  if (cfg.Setting(LASTSCAN) == "NO")
    cut_off = StampRule("");
  else
    c.Print(Tr(", mit LastScan"));
}

// Keeps the new messages of `listed` in place (the listing is compacted)
// and notes in `scan` those converted by an earlier run that the marker
// names once more.
void KeepNewMessages(const LastScanRule& cut_off, std::vector<DirEntry>& listed,
                     ScanResults& scan) {
  // A message's stamp is made only for a rule that compares it: under an
  // empty stamp every message is new, and a rule by the second of the
  // minute goes by the modification time alone.
  const bool every_one_new = !cut_off.by_time && cut_off.stamp.empty();
  size_t new_count = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (every_one_new ||
        IsNewMessage(cut_off, listed[i],
                     cut_off.by_time ? std::string() : StampKeyOf(LocalTimeAt(listed[i].mtime)))) {
      if (new_count != i) listed[new_count] = std::move(listed[i]);
      ++new_count;
    } else if (cut_off.by_time && static_cast<long long>(listed[i].mtime) >= scan.ScanMinute &&
               cut_off.converted.contains(MessageIdentity(listed[i]))) {
      // Converted by an earlier run and still in the minute that the next
      // run examines again: the marker names it once more.
      scan.ConvertedInScanMinute.push_back(MessageIdentity(listed[i]));
    }
  }
  listed.resize(new_count);
}

// The new messages `kept` in the order of their names, taken out of `kept`.
std::vector<DirEntry> SortedByName(std::string& position, std::vector<DirEntry>& kept) {
  position = "3.0.1";
  // Text order of the names padded on the left with zeros to 12 characters
  // is numeric order for the usual names; the index behind the key keeps
  // two names that differ only in case apart.
  std::vector<std::string> keys;
  keys.reserve(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string idx = std::to_string(i);
    keys.push_back(PadLeft(kept[i].name, "0", 12) + '\0' + PadLeft(idx, "0", 8));
  }
  position = "3.0.2";
  SortStrings(keys, 0, static_cast<int>(keys.size()) - 1);
  position = "3.0.5";
  std::vector<DirEntry> sorted;
  sorted.reserve(kept.size());
  for (const auto& k : keys) sorted.push_back(std::move(kept[std::stoul(k.substr(k.size() - 8))]));
  return sorted;
}

// The new messages of the listing of `mask`, sorted by name; notes the
// scan's start, its minute, the new count and the message files in `scan`.
std::vector<DirEntry> SelectMessages(Console& c, std::string& position, const Configuration& cfg,
                                     const std::string& scan_override, const std::string& mask,
                                     ScanResults& scan) {
  position = "3.0.0";
  scan.ScanStart = SecondsSinceMidnight();
  scan.ScanMinute = ScanMinuteStart(EpochSecondsNow());
  // Read first: a notice on the marker stands on a line of its own.
  LastScanRule cut_off = CutOffRule(c, cfg, scan_override);
  // The directory is listed once: the count is the listing's length.
  std::vector<DirEntry> listed = ListFiles(mask, 0);
  const int count = static_cast<int>(listed.size());
  ShowListedCount(c, cfg, count, cut_off);
  if (count == 0) {
    c.EndLine();
    return {};
  }
  KeepNewMessages(cut_off, listed, scan);
  scan.NewCount = static_cast<int>(listed.size());
  c.Print(TrFormat(", %1 neu, scanne...", {std::to_string(scan.NewCount)}));
  c.EndLine();
  if (listed.empty()) return {};

  std::vector<DirEntry> sorted = SortedByName(position, listed);
  scan.MessageFiles.clear();
  scan.MessageFiles.reserve(sorted.size());
  for (const auto& e : sorted) scan.MessageFiles.push_back(e.name);
  return sorted;
}

}  // namespace

// The origin address of the INTL kludge among the first 10 lines (the text
// after the line's last blank), or of the MSGID kludge, in the opened
// message. Leaves `reader` positioned after the kludge line. False when
// neither is found.
static bool FindOriginInMessage(MessageReader& reader, std::string& origin,
                                std::string* intl_line = nullptr) {
  for (int i = 0; i < 10 && reader.HasMore(); ++i) {
    std::string line = reader.ReadLine();
    if (line.find("INTL") != std::string::npos) {
      size_t blank = line.rfind(' ');
      origin = Trim(blank == std::string::npos ? line : line.substr(blank + 1));
      if (intl_line) *intl_line = line;
      return true;
    }
  }
  reader.Rewind();
  for (int i = 0; i < 10 && reader.HasMore(); ++i) {
    std::string line = reader.ReadLine();
    size_t m = line.find("MSGID");
    if (m == std::string::npos) continue;
    // p is the blank after "MSGID:"; the address starts behind it and ends
    // at the first separator three characters behind p or later.
    const size_t p = m + 6;
    const char sep = line.find('@') != std::string::npos ? '@' : ' ';
    size_t end = p + 3 < line.size() ? line.find(sep, p + 3) : std::string::npos;
    // A MSGID without a separator after its address: the address runs to
    // the end of the line. Netmail comes from anyone; one such message must
    // not stop every later run.
    if (end == std::string::npos) end = line.size();
    origin = p + 1 < end ? Trim(line.substr(p + 1, end - p - 1)) : std::string();
    return true;
  }
  return false;
}

bool FindOriginAddress(const std::string& host_path, MessageReader& reader, std::string& origin) {
  reader.OpenStoredMessage(host_path, kHeaderSize);
  return FindOriginInMessage(reader, origin);
}

namespace {
// The number of lines after the kludge that are not converted: 3 unless
// the format says otherwise.
long long SkippedLineCount(const std::string& value) {
  if (Trim(value).empty()) return 3;
  return std::clamp(NumberValue(value), 0LL, 1000LL);
}

// Where a reply stands in a list that a robot may split into parts.
enum class ListPart {
  kUnmarked,  // the format names no mark: every reply adds to the list
  kFirst,     // the start of a list (or a list in one piece)
  kLater,     // a later part of a long list
};

// The place of the reply whose upper-cased `subject` (up to its NUL: a
// tosser may leave older bytes behind it) holds `mark` ("#" standing for
// the part number, which makes a later part from 2 on; a mark without "#"
// makes a later part wherever it stands).
ListPart ListPartOf(const std::string& mark, const std::string& subject) {
  if (mark.empty()) return ListPart::kUnmarked;
  const std::string m = UpperAscii(mark);
  const size_t hash = m.find('#');
  if (hash == std::string::npos)
    return subject.find(m) != std::string::npos ? ListPart::kLater : ListPart::kFirst;
  const std::string before = m.substr(0, hash), after = m.substr(hash + 1);
  for (size_t at = subject.find(before); at != std::string::npos;
       at = subject.find(before, at + 1)) {
    size_t p = at + before.size(), digits = p;
    while (digits < subject.size() && subject[digits] >= '0' && subject[digits] <= '9') ++digits;
    if (digits == p || subject.compare(digits, after.size(), after) != 0) continue;
    const std::string number = subject.substr(p, std::min<size_t>(digits - p, 9));
    if (std::stol(number) >= 2) return ListPart::kLater;
  }
  return ListPart::kFirst;
}

// A later part whose start came in an earlier run continues the list the
// uplink has: its pieces, which hold working-file lines, begin the
// working file.
void StartWithListPieces(const UplinkEntry& u, OutFile& working) {
  for (int n = 1; n <= 999; ++n) {
    const std::string piece = ListPiece(u, n);
    if (!FileExists(piece)) break;
    InFile in(piece);
    std::string line;
    while (in.ReadLine(line)) working.WriteLine(line);
  }
}

std::string HeaderField(const std::string& header, size_t offset, size_t width) {
  if (header.size() <= offset) return std::string(width, '\0');
  std::string f = header.substr(offset, width);
  f.resize(width, '\0');
  return f;
}

// A stored message is a regular file that can be read, under a name whose
// number can be a message number. Anything else that a "*.msg" name stands
// for (a link that leads nowhere or to a device, a pipe, a file without
// read permission) would end or stop every run. True when `e` is one; it
// is open in `reader` then, its header being the first bytes of the
// stream that the kludge search and the parser read as lines.
bool OpenReadableMessage(const DirEntry& e, MessageReader& reader) {
  return IsMessageNumberName(e.name) && e.regular &&
         reader.TryOpenStoredMessage(e.host_path, kHeaderSize);
}

// The bytes read from the start of every message before its lines.
constexpr size_t kMessageHead = 64 * 1024;

// What becomes of a reply's lines in the uplink's list.
enum class ReplyFate {
  kUndecided,  // no area line yet
  kNewList,    // they begin the uplink's list anew
  kAdded,      // they are added to the uplink's list
  kKept,       // the list stays as it is: the reply is no list, or not all of one
};

// Appends the bytes of the host file `host_path` to `out`.
void CopyHostFile(const std::string& host_path, OutFile& out) {
  InFile in;
  in.OpenHost(host_path, true);
  char buf[4096];
  for (size_t n; (n = in.Read(buf, sizeof buf)) > 0;) out.Write(std::string_view(buf, n));
}

// The start of a new list that brought no area line (the first part of a
// long list may hold only its head): it replaces nothing by itself. Its
// lines wait aside until a reply of the same run continues the list with
// areas; without one, the uplink's list stays as it was.
struct PendingStart {
  std::string message;  // the reply's file name; empty: none waits
  std::string file;     // host path of its lines
};

// The new list (its working list file, or its pieces) that the last reply
// taken into a list left open: a reply of the same uplink that adds to the
// list goes on writing it there, so that many short replies are written in
// blocks. It is closed before a list is opened anew and when the scan
// ends; a failed write ends the run there as it would at the reply's end
// (the working file and the pieces aside are the scan's own, no list has
// been replaced yet).
struct OpenWorkingList {
  int uplink = 0;         // the uplink's number; 0: none is open
  std::string host_path;  // where the file is
  OutFile file;
};

// Closes the working list file left open, if any; throws RunError when
// its bytes could not be written.
void CloseWorkingList(OpenWorkingList& w) {
  if (w.uplink == 0) return;
  w.uplink = 0;
  w.file.Close();
}

// One list reply on its way into the uplink's working list file. Its lines
// are held back first, in memory (the reply's head is short; one longer
// than kReplyHeadInMemory goes on in an aside file); just before the first
// area line the reply's fate is decided and what was held back goes with
// it. A reply that brings no area line, or whose fate is to leave the
// list, never touches the working file.
struct ReplyInList {
  const UplinkEntry& uplink;
  ListPart part;
  int number;                // the uplink's number
  std::string working;       // the working list file
  std::string working_host;  // where the working list file is
  std::string aside;         // host path where a long head goes on
  PendingStart& pending;
  OpenWorkingList& open;
  DirectListPieces* direct;  // the run's new lists when they go straight into pieces
  ReplyOpening opening = {};
  ReplyFate fate = ReplyFate::kUndecided;
};

// The most bytes of a reply held back in memory.
constexpr size_t kReplyHeadInMemory = 256 * 1024;

// The lines `held` held back of a reply, handed over: the bytes kept in
// memory, or (`*spilled` set) the host path of the aside file that holds
// them, which the caller removes. `held` is closed then.
std::string TakeHeldLines(OutFile& held, bool* spilled) {
  *spilled = !held.InMemory();
  if (!*spilled) return held.TakeMemory();
  held.Close();
  return held.SpilledTo();
}

// Appends the lines `lines` that TakeHeldLines handed over to `out`, and
// removes the aside file that held them.
void WriteHeldLines(const std::string& lines, bool spilled, OutFile& out) {
  if (!spilled) {
    out.Write(lines);
    return;
  }
  CopyHostFile(lines, out);
  RemoveHostFile(lines);
}

// Whether the uplink's new list has begun in this run: its working list
// file exists (it exists only from the uplink's first list reply in this
// run on), or its pieces are being written.
bool ListBegun(const ReplyInList& r) {
  return r.direct ? r.direct->Begun(r.number) : FileExists(r.working);
}

// Opens `out` onto the uplink's new list: begun `anew`, or to add to it.
void OpenList(const ReplyInList& r, bool anew, OutFile& out) {
  if (r.direct)
    r.direct->Open(r.number, anew, out);
  else
    out.Open(r.working, anew ? WriteMode::kCreate : WriteMode::kAppend);
}

// The fate of `r` by what it showed before its first area line. A later
// part by its subject mark continues the list; without AREAFIX_LIST_START
// a reply that is not one begins a new list when the format marks parts
// and is added otherwise. With it, the line it names begins a new list, a
// reply whose first line is an area line continues a list begun in this
// run, and anything else (an answer to another command, a list of the
// linked areas alone) leaves the list.
ReplyFate FateOf(const UplinkFormat& format, const ReplyInList& r) {
  if (r.part == ListPart::kLater) return ReplyFate::kAdded;
  if (format.Patterns.list_start.empty())
    return r.part == ListPart::kFirst ? ReplyFate::kNewList : ReplyFate::kAdded;
  if (r.opening.list_start) return ReplyFate::kNewList;
  const bool begun = r.open.uplink == r.number || ListBegun(r) || !r.pending.message.empty();
  if (r.opening.first_line == 1 && begun) return ReplyFate::kAdded;
  return ReplyFate::kKept;
}

void DropPendingStart(PendingStart& p) {
  if (p.message.empty()) return;
  RemoveHostFile(p.file);
  p.message.clear();
}

// At the reply's first area line: decides its fate and turns `out` from
// the lines held back to the working file, with what was held back (the
// lines before the first area line), unless the list is to stay as it is.
void TakeReplyIntoList(const UplinkFormat& format, ReplyInList& r, OutFile& out) {
  r.fate = FateOf(format, r);
  if (r.fate == ReplyFate::kKept) return;
  bool spilled = false;
  const std::string held = TakeHeldLines(out, &spilled);
  if (r.fate == ReplyFate::kNewList) DropPendingStart(r.pending);
  const bool open_here = r.open.uplink == r.number;
  if (!r.pending.message.empty()) {
    // The list whose start is waiting goes on here: together they replace.
    CloseWorkingList(r.open);
    OpenList(r, true, out);
    CopyHostFile(r.pending.file, out);
    DropPendingStart(r.pending);
  } else if (r.fate == ReplyFate::kAdded && open_here) {
    out.Swap(r.open.file);
    r.open.uplink = 0;
  } else {
    const bool continues_older_run = r.part == ListPart::kLater && !open_here && !ListBegun(r);
    CloseWorkingList(r.open);
    OpenList(r, r.fate == ReplyFate::kNewList, out);
    // A later part whose start came in an earlier run continues the list
    // the uplink has.
    if (continues_older_run) StartWithListPieces(r.uplink, out);
  }
  WriteHeldLines(held, spilled, out);
}

// The reject file's note that the uplink `address` keeps its list at the
// reply `message`; the reason follows.
std::string KeptListNote(const std::string& address, const std::string& message) {
  return "Liste von " + address + " behalten: Netmail " + message;
}

// At the end of a reply that left the list as it is (`r.fate` undecided:
// no area line, or kept), whose lines `held` holds back. A start of a new
// list without areas, and what follows it without areas, waits; the
// reject file names every other one.
void SetReplyAside(const ParseContext& ctx, ReplyInList& r, const std::string& message,
                   OutFile& held) {
  const ReplyFate would =
      r.fate == ReplyFate::kUndecided ? FateOf(ctx.format, r) : ReplyFate::kKept;
  bool spilled = false;
  const std::string lines = TakeHeldLines(held, &spilled);
  if (would == ReplyFate::kNewList ||
      (would == ReplyFate::kAdded && !r.pending.message.empty())) {
    if (would == ReplyFate::kNewList) DropPendingStart(r.pending);
    {
      OutFile out;
      // A start that waits goes aside under a name made new; a later part
      // is appended to that file of this run.
      if (r.pending.message.empty())
        r.pending.file = CreateAsideFile(out, r.pending.file);
      else
        out.OpenHost(r.pending.file, WriteMode::kAppend);
      WriteHeldLines(lines, spilled, out);
      out.Close();
    }
    if (r.pending.message.empty()) r.pending.message = message;
    return;
  }
  if (spilled) RemoveHostFile(lines);
  const std::string kept = KeptListNote(r.uplink.Address, message);
  ctx.AppendRejectLine(r.fate == ReplyFate::kUndecided
                           ? kept + " bringt keine Area"
                           : kept + Cp(" ist keine vollständige Liste (") +
                                 std::to_string(ctx.parser.ReplyAreaLines) +
                                 (ctx.parser.ReplyAreaLines == 1 ? " Area" : " Areas") +
                                 Cp(" nicht übernommen)"));
}

// The parser's call before the first area line, for the time of one reply.
class FirstAreaLineHook {
 public:
  FirstAreaLineHook(ParserState& parser, const UplinkFormat& format, ReplyInList& r)
      : parser_(parser) {
    parser.BeforeFirstAreaLine = [&format, &r](OutFile& out) { TakeReplyIntoList(format, r, out); };
  }
  ~FirstAreaLineHook() { parser_.BeforeFirstAreaLine = nullptr; }
  FirstAreaLineHook(const FirstAreaLineHook&) = delete;
  FirstAreaLineHook& operator=(const FirstAreaLineHook&) = delete;

 private:
  ParserState& parser_;
};

std::string FileNameOf(const std::string& host_path) { return std::string(HostFileNameOf(host_path)); }

// An address as zone:net/node: without its point part and its "@domain".
std::string NodeOf(const std::string& address) {
  std::string a = address.substr(0, address.find('@'));
  const size_t slash = a.find('/');
  const size_t dot = slash == std::string::npos ? std::string::npos : a.find('.', slash);
  return dot == std::string::npos ? a : a.substr(0, dot);
}

// The text after the kludge `tag` (for example "\001FMPT ") in the first of
// the message's first lines that holds it, trimmed; nullopt without one.
// `head` is the first bytes of the message as the reader reads them.
std::optional<std::string> KludgeText(std::string_view head, std::string_view tag) {
  constexpr int kKludgeLines = 20;
  // The lines are searched together: a tag holds no line end, so the
  // first place it stands is in the first line that holds it, one of the
  // first lines when fewer line ends stand before it.
  const size_t at = head.find(tag);
  if (at == std::string_view::npos ||
      std::count(head.begin(), head.begin() + static_cast<long>(at), '\r') >= kKludgeLines)
    return std::nullopt;
  const size_t from = at + tag.size();
  return Trim(head.substr(from, head.find('\r', from) - from));
}

// The origin with the point the kludges name: FMPT, or without it the
// point of the MSGID address (its "@domain" left out) when that address is
// the origin's node. An origin that has a point part already stays.
std::string OriginWithPoint(const std::string& origin, std::string_view head) {
  if (origin.find('/') == std::string::npos ||
      origin.find('.', origin.find('/')) != std::string::npos)
    return origin;
  if (const auto fmpt = KludgeText(head, "\001FMPT ")) {
    const std::string point = fmpt->substr(0, fmpt->find(' '));
    return point.find_first_not_of('0') == std::string::npos ? origin : origin + "." + point;
  }
  if (const auto msgid = KludgeText(head, "\001MSGID:")) {
    const std::string address = msgid->substr(0, msgid->find_first_of(" @"));
    if (address != origin && NodeOf(address) == origin &&
        address.substr(origin.size() + 1).find_first_not_of('0') != std::string::npos)
      return address;
  }
  return origin;
}

// Net and node of an address zone:net/node[.point]; false when it has none.
bool NetAndNode(const std::string& address, long long& net, long long& node) {
  const size_t colon = address.find(':'), slash = address.find('/');
  if (slash == std::string::npos) return false;
  const size_t from = colon == std::string::npos ? 0 : colon + 1;
  const std::string n = address.substr(from, slash - from);
  const std::string f = NodeOf(address).substr(slash + 1);
  if (n.empty() || f.empty() || n.size() > 9 || f.size() > 9 ||
      n.find_first_not_of("0123456789") != std::string::npos ||
      f.find_first_not_of("0123456789") != std::string::npos)
    return false;
  net = std::stoll(n);
  node = std::stoll(f);
  return true;
}

unsigned HeaderWord(const std::string& header, size_t offset) {
  return static_cast<unsigned char>(header[offset]) |
         static_cast<unsigned>(static_cast<unsigned char>(header[offset + 1])) << 8;
}

// Why a list reply of an uplink is not taken: it is addressed to another
// node than the mailbox's own (mail in transit), or its header names
// another sender than its kludges. Empty when it is taken. `own` holds
// the mailbox's own nodes; without them the destination is not judged.
std::string ReasonNotOurs(const std::string& header, const std::string& origin,
                          const std::string& intl_line, const std::vector<std::string>& own) {
  if (!own.empty() && !intl_line.empty()) {
    const std::string words = Trim(intl_line.substr(intl_line.find("INTL") + 4));
    const std::string destination = NodeOf(words.substr(0, words.find(' ')));
    if (std::find(own.begin(), own.end(), destination) == own.end())
      return "an " + destination + " gerichtet, nicht an diese Mailbox";
  }
  // The header's origin net and node (0/0: not filled in) agree with the
  // kludges' sender.
  const unsigned net = HeaderWord(header, 172), node = HeaderWord(header, 168);
  long long kludge_net = 0, kludge_node = 0;
  if ((net != 0 || node != 0) && NetAndNode(origin, kludge_net, kludge_node) &&
      (net != kludge_net || node != kludge_node))
    return "Absender im Kopf " + std::to_string(net) + "/" + std::to_string(node) +
           " passt nicht zu " + origin + " der Kludges";
  return {};
}

// What the scan keeps from one message to the next besides the run's
// parts: the reader of the messages, per uplink (by its number) a start of
// a list that waits for its areas, the working list that the last reply
// taken into a list left open, the mailbox's own nodes (a reply addressed
// to another node passes through), the run's new lists when they go
// straight into pieces, and the format applied last (between replies
// nothing else writes the format values, so a reply of the same uplink
// finds them in place).
struct ReplyScan {
  MessageReader& reader;
  std::vector<PendingStart> pending_starts;
  std::vector<std::string> own_nodes;
  DirectListPieces* direct;
  OpenWorkingList open = {};
  std::string loaded_format = {};
};

// What the first bytes of a stored message tell: its header (zero bytes
// past the end of a message shorter than it), what its character set
// kludge says (as ReplyNamesUtf8InHead) and the bytes in which the kludges
// of its sender and addressee are looked for.
struct MessageHead {
  std::string header;
  int utf8 = -1;
  std::string kludges;
};

// Opens the message `e` in `reader` and reads its head into `head`; false
// when it is no stored message that can be read.
bool ReadMessageHead(std::string& position, const DirEntry& e, MessageReader& reader,
                     MessageHead& head) {
  // The message is opened once, and that tells whether it can be read.
  if (!OpenReadableMessage(e, reader)) return false;
  position = "4.0.1";
  // The first bytes also answer for the character set kludge of a reply.
  const std::string_view first = reader.Peek(kMessageHead);
  head.header.assign(first.substr(0, kHeaderSize));
  // A message shorter than its header reads as zero bytes there; it cannot
  // pass the reply test and is skipped like any other message.
  head.header.resize(kHeaderSize, '\0');
  // Asked now: the view ends with the first line read.
  head.utf8 = ReplyNamesUtf8InHead(first, first.size() < kMessageHead);
  position = "4.1.2";
  // The kludges that say more of the sender and the addressee, read from
  // the first bytes before the view ends.
  head.kludges.assign(first.substr(0, std::min<size_t>(first.size(), 4096)));
  return true;
}

// The sender of a message by its kludges, and their INTL line (empty
// without one).
struct ReplyOrigin {
  std::string address, intl_line;
};

const UplinkEntry& UplinkOf(const Configuration& cfg, int n) {
  return cfg.UplinkTable[static_cast<size_t>(n - 1)];
}

// Finds whose reply the message open in `reader` is: its sender by the
// kludges (a point of the uplink is not the uplink) into `origin`, and the
// uplink with that address into `uplink` (1-based, 0 for none). False when
// the kludges name no sender (`uplink` stays as it was) or no uplink has it.
bool FindReplyUplink(std::string& position, const Configuration& cfg, MessageReader& reader,
                     const std::string& kludges, ReplyOrigin& origin, int& uplink) {
  if (!FindOriginInMessage(reader, origin.address, &origin.intl_line)) return false;
  origin.address = OriginWithPoint(origin.address, kludges);
  position = "4.2.2";
  uplink = 0;
  for (int i = 1; i <= cfg.UplinkCount; ++i) {
    if (UplinkOf(cfg, i).Address == origin.address) {
      uplink = i;
      break;
    }
  }
  position = "4.3.2";
  return uplink != 0;
}

// Where the lines of a list reply of uplink format.CurrentUplink with the
// header `header` go: its place in the uplink's list by its subject, the
// uplink's working list file (where the one left open is, when it is the
// uplink's) and the start of the uplink's list that may wait.
ReplyInList ReplyInListOf(const UplinkFormat& format, const Configuration& cfg,
                          const std::string& header, ReplyScan& s) {
  const int number = format.CurrentUplink;
  OpenWorkingList& open = s.open;
  const UplinkEntry& uplink = UplinkOf(cfg, number);
  const std::string subject = UpperAscii(HeaderField(header, 72, 72));
  PendingStart& pending = s.pending_starts[static_cast<size_t>(number)];
  if (pending.file.empty())
    pending.file = AsideHostPath(HostPath(Trim(uplink.ListBase) + ".vrn"));
  // The working file left open is where its name led.
  std::string working_host =
      open.uplink == number ? open.host_path : HostPath(WorkingListFile(uplink));
  std::string aside = AsideHostPath(working_host);
  return ReplyInList{
      uplink,
      ListPartOf(format.Format[kAreafixListPart], subject.substr(0, subject.find('\0'))),
      number,
      WorkingListFile(uplink),
      std::move(working_host),
      std::move(aside),
      pending,
      open,
      s.direct};
}

// Takes the list reply `e` of uplink ctx.format.CurrentUplink, open in
// `reader` with its head `head`, into the uplink's list: its lines go into
// the uplink's new list (its working list file, or its pieces), which
// stays open for the uplink's next reply, or wait aside, or leave the list
// as it is (the reject file says so).
void ConvertListReply(const ParseContext& ctx, ReplyScan& s, const DirEntry& e,
                      const MessageHead& head) {
  MessageReader& reader = s.reader;
  OpenWorkingList& open = s.open;
  ReplyInList r = ReplyInListOf(ctx.format, ctx.cfg, head.header, s);
  reader.ConvertFromUtf8(head.utf8 >= 0 ? head.utf8 == 1 : ReplyNamesUtf8(e.host_path));
  OutFile out;
  out.OpenInMemory(r.aside, kReplyHeadInMemory);
  {
    FirstAreaLineHook hook(ctx.parser, ctx.format, r);
    ConvertReplyText(ctx, reader, out, &r.opening);
  }
  reader.Close();
  if (r.fate == ReplyFate::kUndecided || r.fate == ReplyFate::kKept) {
    SetReplyAside(ctx, r, FileNameOf(e.host_path), out);
  } else {
    // The reply's lines are in the working file; it stays open for the
    // next reply of the uplink.
    CloseWorkingList(open);
    open.file.Swap(out);
    open.uplink = r.number;
    open.host_path = r.working_host;
  }
  out.Close();
}

// Counts the converted reply `e`.
void CountConverted(ScanResults& scan, const DirEntry& e) {
  ++scan.ConvertedCount;
  // The next run examines this minute again; it must not convert this
  // reply a second time.
  if (static_cast<long long>(e.mtime) >= scan.ScanMinute)
    scan.ConvertedInScanMinute.push_back(MessageIdentity(e));
}

// The mailbox's own nodes, from its configuration file `qz_config`: a
// reply addressed to another node passes through. Without the file
// nothing is judged.
std::vector<std::string> OwnNodes(const std::string& qz_config) {
  std::vector<std::string> own_nodes;
  try {
    if (const auto blocks = ReadMailboxBlocks(qz_config))
      for (const MailboxBlock& b : *blocks)
        if (!Trim(b.own_address).empty()) own_nodes.push_back(NodeOf(Trim(b.own_address)));
  } catch (const RunError&) {
    own_nodes.clear();
  }
  return own_nodes;
}

// At the end of the scan: a start that no reply with areas followed
// replaced nothing, and the reject file says so.
void DropWaitingStarts(const Configuration& cfg, RejectFile& reject,
                       std::vector<PendingStart>& pending_starts) {
  for (int i = 1; i <= cfg.UplinkCount; ++i) {
    PendingStart& p = pending_starts[static_cast<size_t>(i)];
    if (p.message.empty()) continue;
    reject.Append(cfg.Setting(REJECTFILE_PATH),
                  KeptListNote(UplinkOf(cfg, i).Address, p.message) + " bringt keine Area");
    DropPendingStart(p);
  }
}

// The checks that skip a message `e` of an uplink whose format is applied:
// true when it is the uplink's list reply to this mailbox. Any other shows
// "."; the reject file names one that is not this mailbox's.
bool PassesReplyChecks(Console& c, const ParseContext& ctx, const MessageHead& head,
                       const ReplyOrigin& origin, const std::vector<std::string>& own_nodes,
                       const DirEntry& e) {
  if (!IsListReply(ctx.format, head.header)) {
    c.Print(".");
    return false;
  }
  if (const std::string why =
          ReasonNotOurs(head.header, origin.address, origin.intl_line, own_nodes);
      !why.empty()) {
    c.Print(".");
    ctx.AppendRejectLine(Cp("Netmail übersprungen, ") + why + ": " + FileNameOf(e.host_path));
    return false;
  }
  return true;
}

// Converts the message `e` when it is a list reply of an uplink ("x" on
// the console) with the uplink's format; any other message shows ".", and
// the reject file names one that cannot be read or is not this mailbox's.
void ConvertMessage(Console& c, std::string& position, Configuration& cfg, UplinkFormat& format,
                    ParserState& parser, RejectFile& reject, ScanResults& scan, ReplyScan& s,
                    const DirEntry& e) {
  const ParseContext ctx{position, format, cfg, parser, reject};
  MessageHead head;
  if (!ReadMessageHead(position, e, s.reader, head)) {
    c.Print(".");
    ctx.AppendRejectLine(Cp("Netmail übersprungen, keine lesbare Nachrichtendatei: ") +
                         FileNameOf(e.host_path));
    return;
  }
  ReplyOrigin origin;
  if (!FindReplyUplink(position, cfg, s.reader, head.kludges, origin, format.CurrentUplink)) {
    c.Print(".");
    return;
  }
  ApplyFormatInSequence(LoadedFormatFor(format, cfg), format, cfg, s.loaded_format);
  if (!PassesReplyChecks(c, ctx, head, origin, s.own_nodes, e)) return;
  c.Print("x");
  ConvertListReply(ctx, s, e, head);
  // The reply is counted whatever its fate: the reject file that tells it
  // stays.
  CountConverted(scan, e);
}

// The run summary at the end of the reject file: the time, the messages
// read and converted.
void WriteRunSummary(std::string& position, const Configuration& cfg, const ScanResults& scan) {
  position = "4.0.4";
  const std::string& reject = cfg.Setting(REJECTFILE_PATH);
  const LocalTime t = Now();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d %02d:%02d:%02d", t.month, t.day, t.year,
                t.hour, t.minute, t.second);
  WriteLineToFile(reject, WriteMode::kAppend, "\r\r");
  WriteLineToFile(reject, WriteMode::kAppend, " VARNO");
  WriteLineToFile(reject, WriteMode::kAppend, "--------");
  WriteLineToFile(reject, WriteMode::kAppend, stamp);
  WriteLineToFile(reject, WriteMode::kAppend,
                  std::to_string(scan.NewCount) + " Netmail(s) gelesen.");
  WriteLineToFile(reject, WriteMode::kAppend,
                  std::to_string(scan.ConvertedCount) + " Netmail(s) umgewaldelt.");
}

}  // namespace

std::string ReadMessageHeader(const std::string& host_path) {
  std::string header(kHeaderSize, '\0');
  InFile f;
  f.OpenHost(host_path);
  size_t got = f.Read(header.data(), kHeaderSize);
  // A message shorter than its header reads as zero bytes there; it cannot
  // pass the reply test and is skipped like any other message.
  std::fill(header.begin() + static_cast<long>(got), header.end(), '\0');
  return header;
}

namespace {

// Whether `text` holds `part`, ASCII letters compared without regard to
// case; every text holds the empty part.
bool HoldsIgnoringCase(std::string_view text, std::string_view part) {
  for (size_t at = 0; at + part.size() <= text.size(); ++at)
    if (EqualsIgnoreCase(text.substr(at, part.size()), part)) return true;
  return false;
}

}  // namespace

bool IsListReply(const UplinkFormat& format, const std::string& header) {
  // The sender's name and the subject, each with the NULs that fill its
  // field to its width.
  const std::string from = HeaderField(header, 0, 36);
  const std::string subject = HeaderField(header, 72, 72);
  return HoldsIgnoringCase(from, format.Format[kAreafixId]) &&
         HoldsIgnoringCase(subject, format.Format[kAreafixListNew]);
}

namespace {

// What a text line says of the reply's character set: 1 for a CHRS or
// CHARSET kludge naming UTF-8, 0 for one naming another, -1 for a line
// without the kludge.
int CharsetOfLine(std::string_view line) {
  // Most lines hold no kludge at all.
  if (line.find('\001') == std::string_view::npos) return -1;
  size_t k = line.find("\001CHRS:");
  size_t skip = 6;
  if (k == std::string_view::npos) {
    k = line.find("\001CHARSET:");
    skip = 9;
  }
  if (k == std::string_view::npos) return -1;
  const std::string value = UpperAscii(TrimLeft(line.substr(k + skip)));
  const std::string word = value.substr(0, value.find(' '));
  return word == "UTF-8" || word == "UTF8" ? 1 : 0;
}

// The kludges stand at the top of the text; the first line also holds the
// header's bytes.
constexpr int kCharsetLines = 20;

}  // namespace

bool ReplyNamesUtf8(const std::string& host_path) {
  long long lines = 0;
  MessageReader reader(lines);
  reader.OpenHost(host_path);
  for (int i = 0; i < kCharsetLines && reader.HasMore(); ++i) {
    const int charset = CharsetOfLine(reader.ReadLine());
    if (charset >= 0) return charset == 1;
  }
  return false;
}

int ReplyNamesUtf8InHead(std::string_view head, bool whole) {
  size_t from = 0;
  // Where the next kludge mark stands: a line before it holds no kludge.
  size_t mark = head.find('\001');
  for (int i = 0; i < kCharsetLines; ++i) {
    const size_t cr = head.find('\r', from);
    // A line not ended within the first bytes of a longer file, or one so
    // long that the reader would cut it, is read from the file.
    if (cr == std::string_view::npos && !whole) return -1;
    const size_t end = cr == std::string_view::npos ? head.size() : cr;
    if (end - from >= MessageReader::kMaxLineLength) return -1;
    if (mark < end) {
      const int charset = CharsetOfLine(head.substr(from, end - from));
      if (charset >= 0) return charset;
      mark = head.find('\001', end);
    }
    if (cr == std::string_view::npos) return 0;  // the last line of the file
    from = cr + 1;
  }
  return 0;
}

namespace {

// Notes in `opening` what `line` (a line before the reply's first area
// line; `skipped`: one of the lines after the kludge) tells of the reply.
void LookAtOpeningLine(UplinkFormat& format, const Configuration& cfg, std::string_view line,
                       bool skipped, ReplyOpening& opening) {
  if (!line.empty() && line[0] == '\n') line.remove_prefix(1);
  if (!opening.list_start && format.Patterns.list_start.Match(line) == PatternMatch::kMatch)
    opening.list_start = true;
  if (skipped || opening.first_line >= 0 || IsBlank(line) ||
      static_cast<unsigned char>(line[0]) < 32)
    return;
  opening.first_line = LooksLikeAreaLine(format, cfg, format.Values, line) ? 1 : 0;
}

}  // namespace

void ConvertReplyText(const ParseContext& ctx, MessageReader& reader, OutFile& working,
                      ReplyOpening* opening) {
  UplinkFormat& format = ctx.format;
  ctx.position = "4.4.2";
  ctx.parser.ReplyAreaLines = 0;
  // One buffer for every line of the reply.
  std::string line;
  // The lines after the kludge are not converted; one that would make an
  // area goes to the reject file, so that no area vanishes unseen.
  const long long skip = SkippedLineCount(format.Format[kSkipLinesAfterKludge]);
  for (long long i = 0; i < skip && reader.HasMore(); ++i) {
    reader.ReadLine(line);
    if (opening) LookAtOpeningLine(format, ctx.cfg, line, true, *opening);
    if (LooksLikeAreaLine(format, ctx.cfg, format.Values, line)) {
      if (line[0] == '\n') line.erase(0, 1);
      ctx.AppendRejectLine(line);
    }
  }
  // The lines are read where they stand in the reader's buffer.
  std::string_view view;
  while (reader.HasMore()) {
    reader.ReadLineView(view);
    if (opening && ctx.parser.ReplyAreaLines == 0)
      LookAtOpeningLine(format, ctx.cfg, view, false, *opening);
    // A line cut by the reader is converted as far as it was read; the
    // reject file tells that its rest is missing.
    if (reader.LastLineCut())
      ctx.AppendRejectLine(Cp("Zeile nach ") + std::to_string(MessageReader::kMaxLineLength) +
                           Cp(" Zeichen abgeschnitten: ") + std::string(view.substr(0, 40)));
    ParseAreaLine(ctx, format.Values, view, reader, working);
  }
  ctx.position = "4.5.2";
  CloseContinuation(ctx.parser, working);
}

void ScanNetmail(ConverterRun& run) {
  const std::string mask = run.Setting(NETMAIL_PATH) + "*.msg";
  std::vector<DirEntry> messages =
      SelectMessages(run.console, run.InternalPosition, run.cfg, run.ScanOverride, mask, run.scan);
  run.InternalPosition = "4.0.0";
  run.scan.ConvertedCount = 0;
  // The reject file stays open while the messages are converted.
  run.reject.KeepRejectOpen = true;
  MessageReader reader(run.scan.LinesRead);
  std::vector<std::string> own_nodes = OwnNodes(run.Setting(QZ_CONFIG_FILE));
  // The uplinks' format files, read and checked before the first reply (a
  // run has done it at its set-up): the conversion only applies them.
  LoadFormatFiles(run.format, run.cfg, run.io);
  ReplyScan s{reader, std::vector<PendingStart>(static_cast<size_t>(run.cfg.UplinkCount) + 1),
              std::move(own_nodes), run.scan.Direct};
  for (const DirEntry& e : messages) {
    ConvertMessage(run.console, run.InternalPosition, run.cfg, run.format, run.parser, run.reject,
                   run.scan, s, e);
    run.InternalPosition = "4.0.3";
  }
  CloseWorkingList(s.open);
  DropWaitingStarts(run.cfg, run.reject, s.pending_starts);
  run.CloseRejectLines();
  // The line of "x" and "." stays open: the next output ends it.
  WriteRunSummary(run.InternalPosition, run.cfg, run.scan);
}

}  // namespace vk
