// The per-uplink list files: the working list file ListBase + ".vrl" that
// the parser appends to when descriptions are replaced, and the numbered
// list pieces ListBase + ".001" and following that the manager reads,
// split from the working list file or written straight while the replies
// are converted (DirectListPieces). New pieces are written aside; they
// take the old pieces' place only when the whole run has succeeded, through
// a journal of the renames and removals that a run ended on the way
// completes at the start of the next run.
#include "converter/list_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/host/clock.h"
#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/finish.h"
#include "converter/last_scan.h"
#include "formats/list_journal.h"
#include "formats/stored_message.h"

namespace vk {

std::string WorkingListFile(const UplinkEntry& u) { return Trim(u.ListBase) + ".vrl"; }

std::string ListPiece(const UplinkEntry& u, int n) {
  char num[8];
  std::snprintf(num, sizeof num, "%03d", n);
  return Trim(u.ListBase) + "." + num;
}

std::string AsidePiece(const UplinkEntry& u, int n) {
  return AsideHostPath(HostPath(ListPiece(u, n)));
}

namespace {

// Whether the lines go into the pieces through the description
// replacement: the split, its piece count and the choice of lists straight
// into pieces all ask this.
bool ReplacesDescriptions(const Configuration& cfg) {
  return cfg.Setting(REPLACE_DESCRIPTION) == "YES";
}

// The pieces written aside for uplink `i` (1-based) in this run.
std::vector<ScanResults::NewPiece>& NewPiecesOf(ScanResults& scan, const Configuration& cfg,
                                                int i) {
  if (scan.NewPieces.size() < static_cast<size_t>(cfg.UplinkCount))
    scan.NewPieces.resize(static_cast<size_t>(cfg.UplinkCount));
  return scan.NewPieces[static_cast<size_t>(i - 1)];
}

}  // namespace

namespace {

// The number of a list piece's name (".001" to ".999" after the base), or
// 0 for any other name.
int PieceNumber(const std::string& name, const std::string& base_name) {
  if (name.size() != base_name.size() + 4 ||
      !EqualsIgnoreCase(name.substr(0, base_name.size()), base_name) ||
      name[base_name.size()] != '.')
    return 0;
  int n = 0;
  for (size_t i = base_name.size() + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// A ListBase split after its last separator or drive colon: its directory
// as a mask prefix ("" for the current one) and its name.
void SplitListBase(const std::string& list_base, std::string& dir, std::string& name) {
  const std::string b = Trim(list_base);
  const size_t cut = b.find_last_of("\\/:");
  const size_t at = cut == std::string::npos ? 0 : cut + 1;
  dir = b.substr(0, at);
  name = b.substr(at);
}

// The aside form of the pieces of a list base's name: "." NAME "." and
// three characters ".tmp".
bool IsAsidePieceName(std::string_view name, const std::string& prefix) {
  return name.size() == prefix.size() + 7 &&
         EqualsIgnoreCase(name.substr(0, prefix.size()), prefix) &&
         name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// The aside pieces found in the list directories, by the directory as the
// list bases write it.
using AsidePieceListings = std::map<std::string, std::vector<DirEntry>>;

// Removes the aside pieces that a run ended early left for uplink `i`.
// The directory is listed once for every uplink whose list base writes it
// the same: a directory that holds the pieces of many uplinks is not read
// again for each of them.
void RemoveAsidePieces(const Configuration& cfg, int i, AsidePieceListings& listings) {
  std::string dir, base;
  SplitListBase(cfg.UplinkTable[static_cast<size_t>(i - 1)].ListBase, dir, base);
  auto listed = listings.find(dir);
  if (listed == listings.end()) {
    std::vector<std::string> prefixes;
    for (int j = 1; j <= cfg.UplinkCount; ++j) {
      std::string d, b;
      SplitListBase(cfg.UplinkTable[static_cast<size_t>(j - 1)].ListBase, d, b);
      if (d == dir) prefixes.push_back("." + b + ".");
    }
    // Only names of the aside form are looked at: the directory may hold
    // many other files.
    const auto wanted = [&prefixes](std::string_view name) {
      for (const std::string& prefix : prefixes)
        if (MatchesDosMask(prefix + "*.tmp", name) && IsAsidePieceName(name, prefix)) return true;
      return false;
    };
    listed = listings.emplace(dir, ListFiles(dir + "*.tmp", kAttrHidden, wanted)).first;
  }
  const std::string prefix = "." + base + ".";
  std::vector<DirEntry>& entries = listed->second;
  for (auto e = entries.begin(); e != entries.end();) {
    const std::string name(HostFileNameOf(e->host_path));
    // A piece removed is not found again for an uplink of the same name.
    if (MatchesDosMask(prefix + "*.tmp", e->name) && IsAsidePieceName(name, prefix) &&
        RemoveHostFile(e->host_path))
      e = entries.erase(e);
    else
      ++e;
  }
}

}  // namespace

namespace {

// Removes the aside files of the new-name form that a process ended on
// the way left in the directory `dir` (a path text): only names of exactly
// that form, of a process that has ended; the journal that named any of
// them has been carried out.
void RemoveLeftAsideNames(const std::string& dir) {
  // Only names of that form are looked at: the directory may hold many
  // thousand messages.
  for (const DirEntry& e : ListFiles(WithTrailingSeparator(dir) + ".vk-*.tmp", kAttrHidden))
    if (IsLeftAsideName(HostFileNameOf(e.host_path))) RemoveHostFile(e.host_path);
}

// Removes the file at the host path when it is what a run ended on the
// way leaves there: a file of one name. Anything else under the name (a
// link put there) is not the run's and stays; nothing writes through it.
void RemoveLeftFile(const std::string& host_path) {
  EntryInfo st;
  if (CurrentFileSystem().LookUpEntry(host_path, false, st) == 0 &&
      st.kind == EntryKind::kRegular && HostNameCount(host_path) == 1)
    RemoveHostFile(host_path);
}

// Removes what a run ended on the way left aside: report netmails and
// files under new names in the netmail, list and reject file directories,
// and the marker and the journal written aside under their fixed names.
void RemoveLeftAsideMessages(const Configuration& cfg) {
  RemoveLeftAsideNames(cfg.Setting(NETMAIL_PATH));
  std::vector<std::string> dirs;
  const auto add = [&dirs](const std::string& file) {
    std::string dir = CutAtLast(Trim(file), "\\");
    if (dir.empty()) dir = ".";
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  };
  for (int i = 1; i <= cfg.UplinkCount; ++i)
    add(cfg.UplinkTable[static_cast<size_t>(i - 1)].ListBase);
  add(cfg.Setting(REJECTFILE_PATH));
  for (const std::string& dir : dirs)
    if (FileExists(dir)) RemoveLeftAsideNames(dir);
  RemoveLeftFile(LastScanMarkerAside(LastScanMarker(cfg)));
  RemoveLeftFile(AsideHostPath(HostPath(JournalPath(cfg))));
}

}  // namespace

void DeleteWorkingFiles(std::string& position, const Configuration& cfg) {
  position = "2.0.3";
  // A run that had finished its lists but ended before they took the old
  // ones' place is completed first; new pieces of a run that ended earlier
  // are thrown away, its old pieces are still in place.
  FinishPendingJournal(cfg);
  RemoveLeftAsideMessages(cfg);
  AsidePieceListings asides;
  for (int i = 1; i <= cfg.UplinkCount; ++i) {
    position = "2.0.4";
    const std::string w = WorkingListFile(cfg.UplinkTable[static_cast<size_t>(i - 1)]);
    if (FileExists(w)) RemoveFile(w);
    RemoveAsidePieces(cfg, i, asides);
  }
}

void DeleteOldPieces(std::string& position) {
  // The old pieces stay until the new ones are complete: the journal that
  // CommitListPieces writes removes every one of them that the new list
  // does not replace.
  position = "5.0.0";
}

namespace {

// A file in every directory that holds a file the journal puts in place,
// by the directory's host path.
using AsideDirectories = std::map<std::string, std::string>;

// Notes the directory of the aside file `host` for its sync before the
// journal.
void NoteAside(AsideDirectories& aside_dirs, const std::string& host) {
  aside_dirs.emplace(HostDirectoryOf(host), host);
}

// The pieces written aside for uplink `i` (1-based) in this run; none for
// an uplink whose list was not written.
const std::vector<ScanResults::NewPiece>& NewPiecesFor(const ScanResults& scan, int i) {
  static const std::vector<ScanResults::NewPiece> kNone;
  const size_t k = static_cast<size_t>(i - 1);
  return k < scan.NewPieces.size() ? scan.NewPieces[k] : kNone;
}

// The old pieces above a new list's last found in the list directories,
// by the directory as the list bases write it.
using OldPieceListings = std::map<std::string, std::vector<DirEntry>>;

// The old pieces above a new list's last in the directory `dir`, of every
// uplink whose list directory is written the same: one listing of a
// directory that holds the pieces of many uplinks serves them all, and
// only the names of such pieces are looked up.
const std::vector<DirEntry>& OldPiecesIn(OldPieceListings& listings, const std::string& dir,
                                         const ScanResults& scan, const Configuration& cfg) {
  auto listed = listings.find(dir);
  if (listed != listings.end()) return listed->second;
  std::vector<std::pair<std::string, int>> bases;
  for (int j = 1; j <= cfg.UplinkCount; ++j) {
    std::string d, b;
    SplitListBase(cfg.UplinkTable[static_cast<size_t>(j - 1)].ListBase, d, b);
    const int count = static_cast<int>(NewPiecesFor(scan, j).size());
    if (count > 0 && d == dir) bases.emplace_back(b, count);
  }
  const auto wanted = [&bases](std::string_view name) {
    for (const auto& [b, count] : bases)
      if (MatchesDosMask(b + ".*", name) && PieceNumber(std::string(name), b) > count) return true;
    return false;
  };
  return listings.emplace(dir, ListFiles(dir + "*.*", 0, wanted)).first->second;
}

// Adds the journal's steps for the new list of uplink `i`, if it has one:
// each new piece put in place, and every old piece above its last
// removed, whatever gaps there are.
void AddListSteps(std::string& steps, AsideDirectories& aside_dirs, OldPieceListings& old_pieces,
                  const ScanResults& scan, const Configuration& cfg, int i) {
  const std::vector<ScanResults::NewPiece>& pieces = NewPiecesFor(scan, i);
  const int count = static_cast<int>(pieces.size());
  if (count == 0) return;
  for (const ScanResults::NewPiece& piece : pieces) {
    AddJournalStep(steps, 'R', {piece.aside, piece.name});
    NoteAside(aside_dirs, piece.aside);
  }
  std::string dir, base;
  SplitListBase(cfg.UplinkTable[static_cast<size_t>(i - 1)].ListBase, dir, base);
  const std::string mask = base + ".*";
  for (const DirEntry& e : OldPiecesIn(old_pieces, dir, scan, cfg))
    if (MatchesDosMask(mask, e.name) && PieceNumber(e.name, base) > count)
      AddJournalStep(steps, 'D', {e.host_path});
}

// Makes the names of the files the journal puts in place durable, one
// sync for each directory; throws when a sync fails.
void SyncAsideDirectories(const AsideDirectories& aside_dirs) {
  for (const auto& [dir, host] : aside_dirs) {
    const IoResult synced = SyncDirectoryOf(host);
    if (!synced) ThrowIoError(synced, dir);
  }
}

}  // namespace

std::string CommitListPieces(const ScanResults& scan, const Configuration& cfg,
                             const std::string& marker_aside, const std::string& report_aside) {
  std::string steps;
  AsideDirectories aside_dirs;
  if (!marker_aside.empty()) {
    AddJournalStep(steps, 'R', {marker_aside, HostPath(LastScanMarker(cfg))});
    NoteAside(aside_dirs, marker_aside);
  }
  OldPieceListings old_pieces;
  for (int i = 1; i <= cfg.UplinkCount; ++i)
    AddListSteps(steps, aside_dirs, old_pieces, scan, cfg, i);
  if (!report_aside.empty()) {
    AddJournalStep(steps, 'M', {report_aside, cfg.Setting(NETMAIL_PATH)});
    NoteAside(aside_dirs, report_aside);
  }
  if (steps.empty()) return steps;
  const std::string journal = std::string(kJournalHead) + steps;
  // Every file the journal names is on the disk already, its bytes synced
  // when it was complete (the pieces all together after the last one); its
  // name is made durable here, before the journal is: a power loss must
  // not leave a journal whose pieces are gone.
  SyncAsideDirectories(aside_dirs);
  // The journal in place, its directory synced, is the point of no return:
  // from there on the new lists replace the old ones, at the latest at the
  // start of the next run.
  ReplacingFile f(JournalPath(cfg));
  f.Write(journal);
  f.CommitSynced();
  return journal;
}

namespace {

// How many pieces the working list file `working` gives: every line that
// goes into a piece counts towards LINESIZE (`line_size`), and a full piece
// begins the next; a LINESIZE of 0 or none puts every line read into a
// piece of its own. With `replace` the lines go through the description
// replacement as they will in the pieces. Counts the lines that go into
// the pieces in `lines`.
long long CountPieces(const UplinkFormat& format, ReplacementIndex& index,
                      const std::string& working, const UplinkEntry& u, long long line_size,
                      bool replace, long long& lines) {
  long long pieces = 1, count = 0;
  lines = 0;
  index.replaced_flag = false;
  InFile in(working);
  std::string line;
  std::string_view view;
  while (in.ReadLineView(view)) {
    if (!replace || !ReplaceDescription(format, index, line.assign(view), u.Address).empty()) {
      ++count;
      ++lines;
    }
    if (count >= line_size) {
      ++pieces;
      count = 0;
    }
  }
  index.replaced_flag = false;
  return pieces;
}

}  // namespace

namespace {

// Writes the lines that begin in b[0, held) to `out` as CopyLinesInBlocks
// copies them, counting them in `count` and calling `full` at `line_size`
// of them; `at_end` when nothing follows in the file. Where the bytes
// left for the next block begin: a line that goes on there, or a CR whose
// LF may follow there.
size_t WriteHeldLines(const char* b, size_t held, bool at_end, OutFile& out, long long line_size,
                      long long& count, const std::function<void()>& full) {
  size_t from = 0;  // the bytes not yet written begin here
  size_t at = 0;    // the next line begins here
  for (;;) {
    const size_t end = static_cast<size_t>(FindLineEnd(b + at, b + held) - b);
    size_t next;
    if (end == held) {
      // No line end: the line goes on in the next block, or it is the
      // file's last.
      if (!at_end || at == held) break;
      out.Write(std::string_view(b + from, held - from));
      out.Write("\r\n");
      next = from = held;
    } else if (b[end] == '\r' && end + 1 == held && !at_end) {
      break;  // a LF may follow in the next block
    } else if (b[end] == '\r' && end + 1 < held && b[end + 1] == '\n') {
      next = end + 2;
    } else {
      out.Write(std::string_view(b + from, end - from));
      out.Write("\r\n");
      next = from = end + 1;
    }
    at = next;
    if (++count >= line_size) {
      out.Write(std::string_view(b + from, at - from));
      from = at;
      full();
    }
  }
  out.Write(std::string_view(b + from, at - from));
  return at;
}

// Copies the lines of `in` to `out` as line-by-line reading and writing
// would: a line that ends in CR LF goes as it stands, with the lines
// around it in one write; one that ends in a bare CR or LF, or at the end
// of the file, is written with CR LF. `count` counts the lines; at
// `line_size` of them (after every line when it is 0 or less) the piece
// is complete and `full` is called, which makes way for the next piece in
// `out`. `shown` is called after every block.
void CopyLinesInBlocks(InFile& in, OutFile& out, long long line_size, long long& count,
                       const std::function<void()>& full, const std::function<void()>& shown) {
  constexpr size_t kBlock = 64 * 1024;
  std::string buf(kBlock, '\0');
  size_t held = 0;  // bytes in buf[0, held), a line's start at buf[0]
  bool at_end = false;
  while (!at_end || held > 0) {
    if (!at_end) {
      // Room for a block behind a line that goes on.
      if (buf.size() - held < kBlock) buf.resize(held + kBlock);
      const size_t n = in.Read(buf.data() + held, buf.size() - held);
      if (n == 0) at_end = true;
      held += n;
    }
    const size_t at = WriteHeldLines(buf.data(), held, at_end, out, line_size, count, full);
    std::memmove(buf.data(), buf.data() + at, held - at);
    held -= at;
    shown();
    if (at_end && held == 0) break;
  }
}

}  // namespace

namespace {

// Whether the working list file `working` of uplink `u` needs more than
// 999 pieces at `line_size` lines each, with `replace` after the
// description replacement; counts the lines it puts into the pieces in
// `lines` when it had to count them.
bool NeedsTooManyPieces(const UplinkFormat& format, const Configuration& cfg,
                        ReplacementIndex& index, const std::string& working, const UplinkEntry& u,
                        long long line_size, bool replace, long long& lines) {
  // Every line takes at least one byte of the file: a list of no more
  // bytes than 999 pieces hold lines is not counted.
  EntryInfo st;
  if (CurrentFileSystem().LookUpEntry(HostPath(working), true, st) == 0 &&
      st.kind == EntryKind::kRegular && st.size / std::max(line_size, 1LL) < 999)
    return false;
  // The replacement only drops lines: without it the count is the
  // largest the list can need, and the exact count is needed only when
  // that is too many.
  if (CountPieces(format, index, working, u, line_size, false, lines) <= 999) return false;
  if (replace) {
    index.file.Open(ReplacementFilePath(cfg));
    const long long pieces = CountPieces(format, index, working, u, line_size, true, lines);
    index.file.Close();
    if (pieces <= 999) return false;
  }
  return true;
}

// Stops the run before any list is replaced because the list of uplink
// `u` with its `lines` lines needs more than 999 pieces, and says which
// LINESIZE would do.
[[noreturn]] void StopForTooManyPieces(ReaderIo& io, const Configuration& cfg, const UplinkEntry& u,
                                       long long lines) {
  // Nothing has been replaced yet: the old pieces stay, the working
  // files go, and the next run converts the same replies again.
  for (int k = 1; k <= cfg.UplinkCount; ++k) {
    const std::string w = WorkingListFile(cfg.UplinkTable[static_cast<size_t>(k - 1)]);
    if (FileExists(w)) RemoveFile(w);
  }
  Console& c = io.console;
  c.SetColour(7);
  if (c.Column() > 1) c.EndLine();
  const std::string size = Trim(cfg.Setting(LINESIZE));
  ShowNotice(io, TrFormat("Liste %1 (%2): %3 Zeilen brauchen bei LINESIZE %4 mehr als 999 "
                          "Teile.",
                          {Trim(u.ListBase), u.Address, std::to_string(lines),
                           size.empty() ? Tr("(leer)") : size}));
  ShowNotice(io, TrFormat("Bitte LINESIZE in [Summary] von %1 auf mindestens %2 setzen.",
                          {cfg.IniPath, std::to_string(lines / 999 + 1)}));
  ShowNotice(io, Tr("Keine Liste wurde ersetzt, der nächste Lauf setzt die Antworten neu um."));
  throw ProgramEnd{kExitSetupStop};
}

}  // namespace

void CheckPieceCounts(ReaderIo& io, const UplinkFormat& format, const Configuration& cfg,
                      ReplacementIndex& index, DirectListPieces* direct) {
  const long long line_size = NumberValue(cfg.Setting(LINESIZE));
  const bool replace = ReplacesDescriptions(cfg);
  for (int i = 1; i <= cfg.UplinkCount; ++i) {
    const UplinkEntry& u = cfg.UplinkTable[static_cast<size_t>(i - 1)];
    long long lines = 0;
    if (direct && direct->NeedsTooManyPieces(i, lines)) {
      direct->RemoveAll();
      StopForTooManyPieces(io, cfg, u, lines);
    }
    const std::string working = WorkingListFile(u);
    if (!FileExists(working)) continue;
    if (NeedsTooManyPieces(format, cfg, index, working, u, line_size, replace, lines))
      StopForTooManyPieces(io, cfg, u, lines);
  }
}

namespace {

// The line count of a list in its table row's last column while its
// pieces are written; on a terminal it is redrawn at most every 50 ms so
// that a long list is not slowed down by its own progress display.
class CountColumn {
 public:
  CountColumn(Console& c, int row) : c_(c), row_(row), last_shown_(MonotonicSeconds() - 1) {}

  // Shows `count` when it was last shown long enough ago.
  void Follow(long long count) {
    if (c_.terminal()) {
      const double now = MonotonicSeconds();
      if (now - last_shown_ > 0.05) {
        c_.WriteAtRow(75, row_, NumberItem(count), 11);
        last_shown_ = now;
      }
    }
  }

  // Shows the list's last count.
  void Show(long long count) {
    if (c_.terminal()) c_.WriteAtRow(75, row_, NumberItem(count), 11);
  }

 private:
  Console& c_;
  int row_;
  double last_shown_;
};

// Creates piece `n` of the list `list_name` aside, for the name `names`
// resolves for it, and notes both names in `written`; the journal names
// the piece so.
void CreatePieceAside(OutFile& piece, const NamesInDirectory& names, const std::string& list_name,
                      int n, std::vector<ScanResults::NewPiece>& written) {
  char num[8];
  std::snprintf(num, sizeof num, "%03d", n);
  std::string name = names.HostPathOf(list_name + "." + num);
  std::string aside = CreateAsideFile(piece, AsideHostPath(name));
  written.push_back({std::move(aside), std::move(name)});
}

// Creates the replacement file empty when it is missing; its path.
std::string MakeReplacementFile(const Configuration& cfg) {
  std::string rep = ReplacementFilePath(cfg);
  if (!FileExists(rep)) {
    OutFile create(rep, WriteMode::kAppend);
    create.Close();
  }
  return rep;
}

// Opens the replacement file whether or not replacement is on; opening a
// missing one creates it empty.
void OpenReplacementFile(const Configuration& cfg, ReplacementIndex& index) {
  index.file.Open(MakeReplacementFile(cfg));
  index.replaced_flag = false;
}

// Copies the lines of `in` into the pieces line by line through the
// description replacement of uplink `u`: a line it drops goes into
// none. At `line_size` lines `full` makes way for the next piece; `shown`
// is called after every line.
void CopyReplacedLines(InFile& in, OutFile& piece, const UplinkFormat& format,
                       ReplacementIndex& index, const UplinkEntry& u, long long line_size,
                       long long& count, const std::function<void()>& full,
                       const std::function<void()>& shown) {
  std::string line;
  std::string_view view;
  while (in.ReadLineView(view)) {
    std::string replaced = ReplaceDescription(format, index, line.assign(view), u.Address);
    if (!replaced.empty()) {
      piece.WriteLine(replaced);
      ++count;
    }
    if (count >= line_size) full();
    shown();
  }
}

// Writes the working list file `in` of uplink `u` into its pieces aside,
// noted in `written`, each one's sync left to `pieces_written`; the count
// follows in the table's row `display_row`. The number of pieces.
int WriteListPieces(Console& c, std::string& position, int display_row, long long line_size,
                    const UplinkFormat& format, const Configuration& cfg, ReplacementIndex& index,
                    const UplinkEntry& u, InFile& in, std::vector<ScanResults::NewPiece>& written,
                    DeferredSyncs& pieces_written) {
  // The pieces are written aside; the old ones stay in place until the
  // run has succeeded.
  OutFile piece;
  written.clear();
  // The name a piece takes is resolved once, for its aside name. The names
  // of all pieces of the list are taken from one look at their directory.
  std::string list_dir, list_name;
  SplitListBase(u.ListBase, list_dir, list_name);
  const NamesInDirectory piece_names(HostDirectoryOf(HostPath(ListPiece(u, 1))));
  int p = 1;
  long long count = 0;
  CreatePieceAside(piece, piece_names, list_name, p, written);
  position = "5.0.3";
  OpenReplacementFile(cfg, index);
  CountColumn column(c, display_row);
  // A full piece is written; the next begins.
  const auto next_piece = [&] {
    piece.CloseDeferringSync(pieces_written);
    ++p;
    count = 0;
    position = "5.0.4";
    if (p > 999) throw RunError(kErrIndexOutOfRange, "list needs a 1000th piece: " + u.ListBase);
    CreatePieceAside(piece, piece_names, list_name, p, written);
  };
  const auto show_count = [&] { column.Follow(count); };
  if (ReplacesDescriptions(cfg))
    CopyReplacedLines(in, piece, format, index, u, line_size, count, next_piece, show_count);
  else  // without replacement the lines go into the pieces in blocks
    CopyLinesInBlocks(in, piece, line_size, count, next_piece, show_count);
  column.Show(count);
  index.file.Close();
  position = "5.0.5";
  in.Close();
  piece.CloseDeferringSync(pieces_written);
  return p;
}

// Notes in the reject file how many pieces the list of uplink `u` came
// to, and shows their number in its table row `display_row`.
void NotePiecesGenerated(Console& c, const Configuration& cfg, const UplinkEntry& u,
                         int display_row, int pieces) {
  WriteLineToFile(cfg.Setting(REJECTFILE_PATH), WriteMode::kAppend,
                  "Node " + u.Address + " :" + NumberItem(pieces) + " File(s) generated.");
  c.WriteAtRow(75, display_row, "    ", c.colour());
  c.WriteAtRow(77, display_row, NumberItem(pieces), c.colour());
}

}  // namespace

// The new list of one uplink on its way into its pieces: the bytes handed
// over go through the split of a working list file (WriteHeldLines), the
// part of a line that goes on in the next bytes waiting in `carry_`.
class DirectListPieces::List final : public ByteSink {
 public:
  List(const UplinkEntry& u, long long line_size, DeferredSyncs& synced)
      : line_size_(line_size),
        synced_(synced),
        names_(HostDirectoryOf(HostPath(ListPiece(u, 1)))),
        full_([this] { NextPiece(); }) {
    std::string dir;
    SplitListBase(u.ListBase, dir, list_name_);
    list_base_ = u.ListBase;
    CreatePieceAside(piece_, names_, list_name_, 1, written_);
  }

  void Take(std::string_view bytes) override {
    Resume();
    // A line that went on past the bytes before is completed in the carry
    // first: up to its end, and after a CR the byte that tells whether a
    // LF follows.
    while (!carry_.empty() && !bytes.empty()) {
      const size_t end = static_cast<size_t>(
          FindLineEnd(bytes.data(), bytes.data() + bytes.size()) - bytes.data());
      const size_t take =
          std::min(bytes.size(), end + (end < bytes.size() && bytes[end] == '\r' ? 2 : 1));
      carry_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      carry_.erase(0, Split(carry_.data(), carry_.size(), false));
    }
    if (bytes.empty()) return;
    const size_t at = Split(bytes.data(), bytes.size(), false);
    carry_.assign(bytes.substr(at));
  }

  // The list begins again: the pieces written so far are removed.
  void Restart() {
    RemoveWritten();
    carry_.clear();
    p_ = 1;
    count_ = lines_ = 0;
    too_many_ = false;
    CreatePieceAside(piece_, names_, list_name_, 1, written_);
  }

  // The scan writes another list now: the piece's handle is given up until
  // the list's next bytes, so that a run keeps one piece open however many
  // lists it writes. The piece's identity is noted to find it again.
  void Released() override {
    if (too_many_ || parked_ || !piece_.LookUp(parked_as_)) return;
    piece_.Close();
    parked_ = true;
  }

  // Nothing more is written: a last line without its end gets one, as the
  // split of a file gives it.
  void EndLastLine() {
    Resume();
    Split(carry_.data(), carry_.size(), true);
    carry_.clear();
  }

  bool TooMany() const { return too_many_; }
  long long Lines() const { return lines_ + count_; }

  int Complete(std::vector<ScanResults::NewPiece>& written, long long& last_count) {
    EndLastLine();
    if (too_many_) throw RunError(kErrIndexOutOfRange, "list needs a 1000th piece: " + list_base_);
    last_count = count_;
    piece_.CloseDeferringSync(synced_);
    written = std::move(written_);
    written_.clear();
    return p_;
  }

  // Removes the pieces written; the one open is closed first.
  void RemoveWritten() {
    try {
      piece_.Close();
    } catch (const RunError&) {
      // The piece goes anyway.
    }
    parked_ = false;
    for (const ScanResults::NewPiece& w : written_) RemoveHostFile(w.aside);
    written_.clear();
  }

 private:
  // The piece whose handle was given up is opened again to be appended to:
  // never through a link put under its name (opening for writing follows
  // no symbolic link and writes no file of a second name), and only when
  // it is still the file this list wrote.
  void Resume() {
    if (!parked_) return;
    parked_ = false;
    const std::string& aside = written_.back().aside;
    piece_.OpenHost(aside, WriteMode::kAppend);
    EntryInfo now;
    if (!piece_.LookUp(now) || now.device != parked_as_.device || now.inode != parked_as_.inode)
      throw RunError(kErrFileNotFound, "a list piece written aside has gone: " + aside);
  }

  // The lines that begin in b[0, n) go into the pieces; where the bytes
  // that wait for what follows begin.
  size_t Split(const char* b, size_t n, bool at_end) {
    return WriteHeldLines(b, n, at_end, piece_, line_size_, count_, full_);
  }

  // A full piece is handed over for its sync; the next begins. Past the
  // 999th the lines are only counted.
  void NextPiece() {
    lines_ += count_;
    count_ = 0;
    if (too_many_) return;
    piece_.CloseDeferringSync(synced_);
    if (p_ == 999) {
      too_many_ = true;
      piece_.OpenToSink(discarded_);
      return;
    }
    ++p_;
    CreatePieceAside(piece_, names_, list_name_, p_, written_);
  }

  // Takes the lines of a list past its 999th piece.
  struct Discarded final : ByteSink {
    void Take(std::string_view) override {}
  };

  long long line_size_;
  DeferredSyncs& synced_;
  const NamesInDirectory names_;
  std::string list_name_, list_base_;
  const std::function<void()> full_;
  OutFile piece_;
  std::vector<ScanResults::NewPiece> written_;
  std::string carry_;
  int p_ = 1;              // the piece being written
  long long count_ = 0;    // its lines
  long long lines_ = 0;    // the lines of the pieces before it
  bool too_many_ = false;  // a 1000th piece was needed
  bool parked_ = false;    // the piece's handle is given up (see Released)
  EntryInfo parked_as_;    // what the piece's handle told then
  Discarded discarded_;
};

DirectListPieces::DirectListPieces(const Configuration& cfg)
    : cfg_(cfg),
      line_size_(NumberValue(cfg.Setting(LINESIZE))),
      lists_(static_cast<size_t>(std::max(cfg.UplinkCount, 0))) {
  // List bases that name one file, in any case, write one list, as they
  // write one working list file: the first of them in table order owns it.
  std::vector<std::string> working;
  for (int i = 1; i <= cfg.UplinkCount; ++i) {
    working.push_back(HostPath(WorkingListFile(cfg.UplinkTable[static_cast<size_t>(i - 1)])));
    int owner = i;
    for (int j = 1; j < i; ++j)
      if (EqualsIgnoreCase(working[static_cast<size_t>(j - 1)], working.back())) {
        owner = j;
        break;
      }
    owners_.push_back(owner);
  }
}

DirectListPieces::~DirectListPieces() = default;

DirectListPieces::List* DirectListPieces::ListOf(int i) const {
  return lists_[static_cast<size_t>(owners_[static_cast<size_t>(i - 1)] - 1)].get();
}

bool DirectListPieces::Begun(int i) const { return ListOf(i) != nullptr; }

bool DirectListPieces::Completes(int i) const {
  return owners_[static_cast<size_t>(i - 1)] == i && Begun(i);
}

void DirectListPieces::Open(int i, bool anew, OutFile& out) {
  const int owner = owners_[static_cast<size_t>(i - 1)];
  std::unique_ptr<List>& l = lists_[static_cast<size_t>(owner - 1)];
  if (!l)
    l = std::make_unique<List>(cfg_.UplinkTable[static_cast<size_t>(owner - 1)], line_size_,
                               synced_);
  else if (anew)
    l->Restart();
  out.OpenToSink(*l);
}

bool DirectListPieces::NeedsTooManyPieces(int i, long long& lines) {
  if (!Completes(i)) return false;
  List* l = ListOf(i);
  l->EndLastLine();
  if (!l->TooMany()) return false;
  lines = l->Lines();
  return true;
}

int DirectListPieces::Complete(int i, std::vector<ScanResults::NewPiece>& written,
                               long long& last_count) {
  return ListOf(i)->Complete(written, last_count);
}

void DirectListPieces::SyncAll() { synced_.SyncAll(); }

void DirectListPieces::RemoveAll() {
  for (std::unique_ptr<List>& l : lists_)
    if (l) l->RemoveWritten();
}

DirectPiecesOfRun::DirectPiecesOfRun(ScanResults& scan, const Configuration& cfg) : scan_(scan) {
  // Replaced descriptions are looked up only after the scan, in an index
  // of the replacement file loaded then: those lines go through a working
  // list file.
  if (!ReplacesDescriptions(cfg)) pieces_.emplace(cfg);
  scan_.Direct = pieces();
}

void GenerateListPieces(Console& c, std::string& position, int table_row,
                        const UplinkFormat& format, const Configuration& cfg,
                        ReplacementIndex& index, ScanResults& scan) {
  position = "5.0.1.1";
  // The pass writes only into the table's rows; at its end the cursor
  // goes to the start of the row below the one it stood on.
  c.SetColour(13);
  int display_row = table_row;
  const long long line_size = NumberValue(cfg.Setting(LINESIZE));
  // Every piece's writing to the disk starts when it is complete; all of
  // them are synced after the last one, before the journal names them.
  DeferredSyncs pieces_written;
  // The directory of the pieces is looked at once after the last of them
  // is created, not after each.
  DirectoryChangesBatch batch;
  bool replacement_made = false;
  for (int i = 1; i <= cfg.UplinkCount; ++i, ++display_row) {
    const UplinkEntry& u = cfg.UplinkTable[static_cast<size_t>(i - 1)];
    if (scan.Direct && scan.Direct->Completes(i)) {
      // A missing replacement file is created empty, as a split opening
      // it does, though nothing is replaced.
      position = "5.0.3";
      if (!replacement_made) MakeReplacementFile(cfg);
      replacement_made = true;
      position = "5.0.5";
      long long last_count = 0;
      const int pieces = scan.Direct->Complete(i, NewPiecesOf(scan, cfg, i), last_count);
      CountColumn(c, display_row).Show(last_count);
      NotePiecesGenerated(c, cfg, u, display_row, pieces);
      continue;
    }
    const std::string working = WorkingListFile(u);
    if (!FileExists(working)) continue;
    InFile in(working);
    position = "5.0.2";
    const int pieces = WriteListPieces(c, position, display_row, line_size, format, cfg, index, u,
                                       in, NewPiecesOf(scan, cfg, i), pieces_written);
    RemoveFile(working);
    NotePiecesGenerated(c, cfg, u, display_row, pieces);
  }
  pieces_written.SyncAll();
  if (scan.Direct) scan.Direct->SyncAll();
  c.SetColour(7);
  c.EndLine();
}

}  // namespace vk
