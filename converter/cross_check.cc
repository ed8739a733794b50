// The area cross-check. Every list piece is read once, with its uplink's
// format file loaded before it so that the marker in effect is that
// uplink's; the mailbox area configuration is read once into a set. The
// second list ("received but not subscribed") is answered from what the
// pieces held, going through the uplinks and their pieces in the same
// order, with the same format loads taking effect and the same key checks,
// as a search that reread the files for every area would.
#include "converter/cross_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/finish.h"
#include "converter/format_file.h"
#include "converter/list_files.h"
#include "converter/parser.h"
#include "formats/list_journal.h"

namespace vk {
namespace {

// The headings on the screen speak the operator's language; in the reject
// file they stay as they are.
constexpr const char* kNotReceived = N_("Bestellt aber nicht erhalten: ");
constexpr const char* kNotSubscribed = N_("Erhalten aber nicht bestellt: ");
constexpr const char* kRule = "-----------------------------";
constexpr int kMaxPieces = 999;
constexpr int kListedPieces = 99;

// A piece number as its file name writes it: three digits.
std::string ThreeDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", n);
  return buf;
}

// The check for a key before every line and every list piece: a key
// pressed ends the check at once; what was appended stays. Asking the real
// keyboard is a system call (on a terminal with two mode switches around
// it), which at the hundreds of thousands of check points of a large
// mailbox would take most of the time; it is asked at the first check
// point and then at every 256th, a few microseconds of work apart. Other
// key sources (scripts) are asked at every one.
class KeyCheck {
 public:
  explicit KeyCheck(KeySource& keys)
      : keys_(keys), every_(&keys == &StdinKeys::Instance() ? 256 : 1) {}
  void EndOnKey() {
    if (count_++ % every_ != 0) return;
    Key k;
    if (keys_.Poll(k)) throw ProgramEnd{kExitDone};
  }
  // The next `n` check points at once, with the looks they make.
  void EndOnKeys(unsigned long n) {
    const unsigned long end = count_ + n;
    unsigned long at = (count_ + every_ - 1) / every_ * every_;
    for (; at < end; at += every_) {
      count_ = at + 1;
      Key k;
      if (keys_.Poll(k)) throw ProgramEnd{kExitDone};
    }
    count_ = end;
  }

 private:
  KeySource& keys_;
  unsigned long every_;
  unsigned long count_ = 0;
};

void PrintPieceNumbers(Console& c, const UplinkEntry& u) {
  for (int n = 1; n <= kListedPieces; ++n)
    if (FileExists(ListPiece(u, n))) c.Print(ThreeDigits(n) + " ");
}

// The mailbox area configuration, read once per path: its areas in line
// order and as a set.
struct MailboxAreas {
  std::vector<std::string> names;
  std::unordered_set<std::string> set;
};

class MailboxCache {
 public:
  // Reads the file at the first use (RunError when it cannot be read).
  const MailboxAreas& Get(const std::string& path) {
    auto it = by_path_.find(path);
    if (it != by_path_.end()) return it->second;
    if (Trim(path).empty())
      throw RunError(kErrFileNotFound, "QZ_BBS names no mailbox area configuration");
    MailboxAreas areas;
    InFile f(path);
    std::string line;
    while (f.ReadLine(line)) {
      std::string name = MailboxAreaName(line);
      if (!name.empty()) areas.names.push_back(std::move(name));
    }
    areas.set.reserve(areas.names.size());
    areas.set.insert(areas.names.begin(), areas.names.end());
    return by_path_.emplace(path, std::move(areas)).first->second;
  }

 private:
  std::unordered_map<std::string, MailboxAreas> by_path_;
};

struct PieceRef {
  int uplink;
  std::string path;
};

// The lines of the list pieces that the search for an area can find, as
// one flat index: per area name the chain of its lines in reading order,
// each with its piece (its place in reading order) and last character.
class ListedAreas {
 public:
  void Add(std::string_view name, uint32_t piece, char last) {
    key_.assign(name);
    auto [it, added] = ids_.try_emplace(key_, static_cast<uint32_t>(first_.size()));
    if (added) {
      first_.push_back(kNone);
      last_.push_back(kNone);
    }
    const uint32_t id = it->second;
    const uint32_t c = static_cast<uint32_t>(lines_.size());
    lines_.push_back({piece, kNone, last});
    if (first_[id] == kNone)
      first_[id] = c;
    else
      lines_[last_[id]].next = c;
    last_[id] = c;
  }
  // Calls `take(piece, last)` for the area's lines in reading order until
  // it returns true; true when one did.
  template <typename Take>
  bool Any(const std::string& name, Take take) const {
    auto it = ids_.find(name);
    if (it == ids_.end()) return false;
    for (uint32_t c = first_[it->second]; c != kNone; c = lines_[c].next)
      if (take(lines_[c].piece, lines_[c].last)) return true;
    return false;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Line {
    uint32_t piece;
    uint32_t next;
    char last;
  };
  std::unordered_map<std::string, uint32_t> ids_;
  std::vector<uint32_t> first_, last_;
  std::vector<Line> lines_;
  std::string key_;
};

// What a load of an uplink's format file writes of the values the search
// depends on: the marker and [Checking_Ignore] lines by position.
struct FormatWrites {
  bool sets_marker = false;
  std::string marker;
  std::vector<std::pair<int, std::string>> ignore_lines;
};

// The values a format load leaves in force for the search.
struct SearchState {
  std::string marker;
  std::array<std::string, kSectionLines + 1> ignore{};

  void Apply(const FormatWrites& w) {
    if (w.sets_marker) marker = w.marker;
    for (const auto& [i, text] : w.ignore_lines) ignore[static_cast<size_t>(i)] = text;
  }
};

// What applying the loaded format file `f` writes of the values the search
// depends on: the marker its evaluated [Settings] set, and its
// [Checking_Ignore] lines.
FormatWrites FormatWritesOf(const LoadedFormat& f) {
  FormatWrites w;
  for (const FormatSetting& s : f.settings)
    if (s.key == kActiveAreaMarker) {
      w.sets_marker = true;
      w.marker = s.value;
    }
  const std::vector<std::string>& ignore = f.lines.lines[kSlotCheckingIgnore];
  for (size_t i = 0; i < ignore.size(); ++i)
    w.ignore_lines.emplace_back(static_cast<int>(i) + 1, ignore[i]);
  return w;
}

bool IsIgnored(const SearchState& s, const std::string& name, int end) {
  for (int i = 1; i <= end; ++i)
    if (EqualsIgnoreCase(s.ignore[static_cast<size_t>(i)], name)) return true;
  return false;
}

// Where the check's findings go: the screen and the reject file, with the
// key check that may end the check before any line.
struct CheckOutput {
  Console& console;
  OutFile& file;
  KeyCheck& keys;
};

void ReportArea(CheckOutput& out, const std::string& name) {
  out.console.Print(name + ", ");
  out.file.WriteLine(name);
}

// Shows the title, the mailbox area configuration and every uplink's list
// pieces that are there.
void ShowListPieces(Console& c, std::string& position, const Configuration& cfg) {
  c.WriteAtRow(25, 1, Tr("Area-Checker  (/X)        "), 10);
  // The title line and the empty line below the banner.
  while (c.Row() < 3) c.PrintLine();
  c.SetColour(7);
  c.PrintLine(Tr("BBS-File : ") + cfg.Setting(QZ_BBS));
  const UplinkEntry first = cfg.UplinkCount > 0 ? cfg.UplinkTable[0] : UplinkEntry{};
  c.Print(Tr("Echo-List: ") + first.ListBase + ".[ ");
  position = "c1.2.0";
  PrintPieceNumbers(c, first);
  c.PrintLine("]");

  position = "c1.3.0";
  for (int u = 2; u <= std::min(cfg.UplinkCount, kMaxUplinks); ++u) {
    const UplinkEntry& e = cfg.UplinkTable[static_cast<size_t>(u - 1)];
    if (e.ListBase.empty()) break;
    c.GotoColumn(12);
    c.Print(e.ListBase + ".[ ");
    PrintPieceNumbers(c, e);
    c.PrintLine("]");
  }
}

// Says where the lists are kept and how the check is ended.
void ShowRejectFile(Console& c, const std::string& reject) {
  c.PrintLine();
  c.PrintLine(TrFormat("Diese Liste wird gespeichert in %1", {reject}));
  c.PrintLine();
  c.SetColour(2);
  c.PrintLine(Tr("Abbruch: Leertaste"));
  c.PrintLine();
}

// Starts one of the two lists with its heading on the screen and in the
// reject file.
void StartAreaList(Console& c, OutFile& file, const char* heading) {
  c.SetColour(13);
  c.Print(Tr(heading));
  file.WriteLine(" ");
  file.WriteLine(heading);
  file.WriteLine(kRule);
  c.SetColour(7);
}

// Takes back the comma after the last area shown and ends the line.
void EndAreaList(Console& c) {
  c.MoveBack(2);
  c.Print(" ");
  c.EndLine();
}

// What the first list has read of the pieces for the second: the pieces in
// reading order, what each uplink's format load writes, and the area lines.
struct ReadPieces {
  std::vector<PieceRef> pieces;
  std::vector<FormatWrites> writes;
  ListedAreas listed;
};

// Reads the list piece `ordinal` (in reading order): reports each area it
// subscribes (its line ends with `marker`) that the mailbox area
// configuration named by `bbs` lacks, and notes its area lines.
void ReadPiece(const std::string& path, uint32_t ordinal, const std::string& marker,
               const std::string& bbs, MailboxCache& mailbox, CheckOutput& out,
               ListedAreas& listed) {
  // The file named by QZ_BBS as the format now in effect has it; it is
  // read when the first subscribed area needs it.
  const MailboxAreas* box = nullptr;
  InFile in(path);
  std::string line;
  std::string name;
  while (!in.AtEnd()) {
    out.keys.EndOnKey();
    in.ReadLine(line);
    const std::string_view word = ListLineFirstWord(line);
    if (EndsWithMarker(line, marker)) {
      if (box == nullptr) box = &mailbox.Get(bbs);
      name.assign(word);
      if (box->set.count(name) == 0) ReportArea(out, name);
    }
    if (!line.empty() && line[0] != '-' && line[0] != ' ') listed.Add(word, ordinal, line.back());
  }
}

// Subscribed but not received: every line ending with the marker of its
// uplink, in reading order, each piece read with its uplink's format
// loaded before it.
ReadPieces ReportNotReceived(std::string& position, UplinkFormat& format, Configuration& cfg,
                             ReaderIo& io, MailboxCache& mailbox, CheckOutput& out) {
  ReadPieces read;
  read.writes.resize(static_cast<size_t>(cfg.UplinkCount) + 1);
  for (int u = 1; u <= cfg.UplinkCount; ++u) {
    const UplinkEntry& e = cfg.UplinkTable[static_cast<size_t>(u - 1)];
    if (e.ListBase.empty()) break;
    for (int n = 1; n <= kMaxPieces; ++n) {
      const std::string path = ListPiece(e, n);
      if (!FileExists(path)) break;
      position = "c1.7." + ThreeDigits(n);
      format.CurrentUplink = u;
      ReadFormatFile(format, cfg, io);
      if (n == 1)
        read.writes[static_cast<size_t>(u)] = FormatWritesOf(LoadedFormatFor(format, cfg));
      const std::string marker = format.Format[kActiveAreaMarker];
      const uint32_t ordinal = static_cast<uint32_t>(read.pieces.size());
      read.pieces.push_back({u, path});
      ReadPiece(path, ordinal, marker, cfg.Setting(QZ_BBS), mailbox, out, read.listed);
    }
  }
  return read;
}

// The values in force when the second list starts: those the last format
// load left.
SearchState SearchStateOf(const UplinkFormat& format, const Configuration& cfg) {
  SearchState state;
  state.marker = format.Format[kActiveAreaMarker];
  for (int i = 1; i <= kSectionLines; ++i)
    state.ignore[static_cast<size_t>(i)] = cfg.Sections.at(kSlotCheckingIgnore, i).field1;
  return state;
}

// `w` with what `add` writes written over it.
FormatWrites WrittenOver(FormatWrites w, const FormatWrites& add) {
  if (add.sets_marker) {
    w.sets_marker = true;
    w.marker = add.marker;
  }
  for (const auto& [i, text] : add.ignore_lines) {
    auto at = std::find_if(w.ignore_lines.begin(), w.ignore_lines.end(),
                           [i = i](const auto& l) { return l.first == i; });
    if (at == w.ignore_lines.end())
      w.ignore_lines.emplace_back(i, text);
    else
      at->second = text;
  }
  return w;
}

// Per run of pieces of one uplink, the loads of every uplink up to it
// taken together; per piece, its run.
struct LoadsUpTo {
  std::vector<FormatWrites> loads;
  std::vector<size_t> run_of;
};

// The pieces of one uplink follow one another: the search loads the
// uplinks' formats in that order, so that the values in force at a piece
// are those left by the last search with the loads of every uplink up to
// the piece's applied after them, taken together here per uplink.
LoadsUpTo LoadsUpToPieces(const ReadPieces& read) {
  LoadsUpTo up;
  up.run_of.resize(read.pieces.size());
  for (size_t p = 0; p < read.pieces.size(); ++p) {
    const int uplink = read.pieces[p].uplink;
    if (p == 0 || uplink != read.pieces[p - 1].uplink)
      up.loads.push_back(WrittenOver(up.loads.empty() ? FormatWrites{} : up.loads.back(),
                                     read.writes[static_cast<size_t>(uplink)]));
    up.run_of[p] = up.loads.size() - 1;
  }
  return up;
}

// The first piece in reading order that subscribes `area` with the marker
// in force at it; the number of pieces when none does.
size_t FirstSubscribingPiece(const ReadPieces& read, const LoadsUpTo& up, const SearchState& state,
                             const std::string& area) {
  size_t at = read.pieces.size();
  read.listed.Any(area, [&](uint32_t p, char last) {
    const FormatWrites& w = up.loads[up.run_of[p]];
    if (!EndsWithMarker(std::string_view(&last, 1), w.sets_marker ? w.marker : state.marker))
      return false;
    at = p;
    return true;
  });
  return at;
}

// Received but not subscribed: every area of the mailbox that no piece
// has subscribed. The search for an area goes through the pieces in
// reading order and stops at the first that has it; the format load
// before each piece sets what is in force for that piece and for the
// following areas, the [Checking_Ignore] lines included.
void ReportNotSubscribed(const UplinkFormat& format, const Configuration& cfg,
                         const MailboxAreas& areas, const ReadPieces& read, CheckOutput& out) {
  SearchState state = SearchStateOf(format, cfg);
  const int ignore_end = std::min(cfg.CheckingIgnoreEnd, kSectionLines);
  const LoadsUpTo up = LoadsUpToPieces(read);
  const size_t count = read.pieces.size();
  size_t applied = SIZE_MAX;  // the uplinks' loads last applied, or none
  for (const std::string& area : areas.names) {
    if (IsIgnored(state, area, ignore_end)) continue;
    const size_t at = FirstSubscribingPiece(read, up, state, area);
    // A key ends the search at any of the pieces it looks at.
    out.keys.EndOnKeys(at < count ? at + 1 : count);
    if (count > 0) {
      const size_t upto = up.run_of[at < count ? at : count - 1];
      if (upto != applied) {
        state.Apply(up.loads[upto]);
        applied = upto;
      }
    }
    if (at == count) ReportArea(out, area);
  }
}

}  // namespace

bool IsMailboxComment(std::string_view line) {
  if (line.empty()) return true;
  const char f = line[0];
  return f == '%' || f == '@' || f == ';' || f == ' ';
}

std::string MailboxAreaName(std::string_view line) {
  if (IsMailboxComment(line)) return {};
  size_t p = line.find(' ');
  if (p == std::string_view::npos) return {};
  while (p < line.size() && line[p] == ' ') ++p;
  const size_t end = line.find(' ', p);
  return std::string(
      line.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p));
}

std::string_view ListLineFirstWord(std::string_view line) {
  return TrimView(line.substr(0, line.find(' ')));
}

bool EndsWithMarker(std::string_view line, std::string_view marker) {
  return (line.empty() ? std::string_view() : line.substr(line.size() - 1)) == marker;
}

bool IsAreaInMailboxConfig(std::string_view area, std::string_view config_path) {
  InFile f(config_path);
  std::string line;
  while (f.ReadLine(line)) {
    if (IsMailboxComment(line)) continue;
    const std::string l = CollapseBlanks(line);
    const size_t b1 = l.find(' ');
    if (b1 == std::string::npos) continue;  // one word defines nothing
    const size_t b2 = l.find(' ', b1 + 1);
    const std::string second =
        Trim(l.substr(b1 + 1, b2 == std::string::npos ? std::string::npos : b2 - b1 - 1));
    if (second.empty()) continue;
    if (second == area) return true;
  }
  return false;
}

bool IsAreaSubscribedInList(std::string_view area, std::string_view list_file,
                            std::string_view marker) {
  InFile f(list_file);
  std::string line;
  while (f.ReadLine(line)) {
    if (line.empty() || line[0] == '-' || line[0] == ' ') continue;
    const std::string last = line.substr(line.size() - 1);
    const std::string l = CollapseBlanks(line);
    if (Trim(l.substr(0, l.find(' '))) == area && last == marker) return true;
  }
  return false;
}

void AskForCrossCheck(ConverterRun& run) {
  Console& c = run.console;
  const long long n = NumberValue(run.Setting(WAIT_AFTER));
  if (n < 1) throw ProgramEnd{kExitDone};
  c.PrintLine();
  c.Print(Tr("Crosschecking? (j/N)                    "));
  c.SetColour(5);
  c.Print(TrFormat("(Warte%1 Sek. oder Taste drücken)", {NumberItem(n)}));
  c.SetColour(7);
  c.Flush();
  Key k;
  const bool got = run.keys.Wait(k, static_cast<double>(n));
  if (!got || !IsJa(k)) throw ProgramEnd{kExitDone};
  // In a log the cleared screen starts on a line of its own.
  if (c.Column() > 1) c.EndLine();
  c.ClearScreen();
  Banner(c);
  RunAreaChecker(run);
}

void RunAreaChecker(ConverterRun& run) {
  Console& c = run.console;

  run.InternalPosition = "c1.1.0";
  // A run that ended after its point of no return left its journal: the
  // lists are read once it is carried out, never a mix of old and new
  // pieces. The run's lock is held, as for a conversion.
  FinishPendingJournal(run.cfg);
  ShowListPieces(c, run.InternalPosition, run.cfg);

  run.InternalPosition = "c1.4.0";
  const std::string& reject = run.cfg.Setting(REJECTFILE_PATH);
  ShowRejectFile(c, reject);
  OutFile file(reject, WriteMode::kAppend);

  run.InternalPosition = "c1.5.0";
  StartAreaList(c, file, kNotReceived);

  run.InternalPosition = "c1.6.0";
  KeyCheck keys(run.keys);
  CheckOutput out{c, file, keys};
  MailboxCache mailbox;
  const ReadPieces read =
      ReportNotReceived(run.InternalPosition, run.format, run.cfg, run.io, mailbox, out);

  run.InternalPosition = "c1.8.0";
  EndAreaList(c);
  StartAreaList(c, file, kNotSubscribed);

  run.InternalPosition = "c1.9.0";
  ReportNotSubscribed(run.format, run.cfg, mailbox.Get(run.cfg.Setting(QZ_BBS)), read, out);
  file.Close();

  run.InternalPosition = "c1.10.0";
  EndAreaList(c);
  c.SetColour(7);
  c.Print(Tr("Warte 5 Sek. oder Taste drücken..."));
  WaitSecondsOrKey(run.io, 5);
  throw ProgramEnd{kExitDone};
}

}  // namespace vk
