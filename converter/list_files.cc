// The per-uplink list files: the working list file ListBase + ".vrl" that
// the parser appends to, and the numbered list pieces ListBase + ".001" and
// following that the manager reads. New pieces are written aside; they
// take the old pieces' place only when the whole run has succeeded, through
// a journal of the renames and removals that a run ended on the way
// completes at the start of the next run.
#include "converter/list_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "common/host/clock.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/finish.h"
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

std::string RejectDirectoryFile(const ConverterRun& run, const char* name) {
  const std::string& reject = run.cfg.Setting(REJECTFILE_PATH);
  return CutAtLast(reject, "\\") + SeparatorFor(reject) + name;
}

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

// The directory of a host path ("." for a name alone).
std::string DirectoryOf(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
}

// The name of a host path without its directory.
std::string_view FileNameOf(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  return std::string_view(host_path).substr(slash == std::string::npos ? 0 : slash + 1);
}

// Removes the aside pieces that a run ended early left for the uplink.
void RemoveAsidePieces(const UplinkEntry& u) {
  std::string dir, base;
  SplitListBase(u.ListBase, dir, base);
  const std::string prefix = "." + base + ".";
  // Only names of the aside form are looked at: the directory may hold
  // many other files.
  for (const DirEntry& e : ListFiles(dir + prefix + "*.tmp", kAttrHidden)) {
    const std::string name(FileNameOf(e.host_path));
    if (name.size() == prefix.size() + 7 &&
        EqualsIgnoreCase(name.substr(0, prefix.size()), prefix) &&
        name.compare(name.size() - 4, 4, ".tmp") == 0)
      RemoveHostFile(e.host_path);
  }
}

// The first line of a journal whose paths are written with their lengths,
// so that a path may hold blanks, tabs or line ends. A journal without it
// is of the earlier form: lines of fields separated by tabs.
constexpr std::string_view kJournalHead = "varno journal 2\n";

// One step of the journal: R renames the first path over the second, D
// removes the path, M places the first path as a message in the netmail
// directory of the second.
struct JournalStep {
  char op = 0;
  std::vector<std::string> paths;
};

size_t JournalPathCount(char op) { return op == 'D' ? 1 : op == 'R' || op == 'M' ? 2 : 0; }

// Appends a step: its letter, then " <length> <path>" for each path, then
// a line feed.
void AddJournalStep(std::string& journal, char op, std::initializer_list<std::string> paths) {
  journal += op;
  for (const std::string& p : paths) journal += " " + std::to_string(p.size()) + " " + p;
  journal += "\n";
}

// The steps of the earlier form; false at a line it cannot read.
bool ReadTabbedSteps(const std::string& text, std::vector<JournalStep>& steps) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    JournalStep st;
    st.op = line.size() >= 2 && line[1] == '\t' ? line[0] : 0;
    for (size_t a = 2;;) {
      const size_t b = line.find('\t', a);
      st.paths.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
      if (b == std::string::npos) break;
      a = b + 1;
    }
    if (JournalPathCount(st.op) == 0 || st.paths.size() != JournalPathCount(st.op)) return false;
    steps.push_back(std::move(st));
  }
  return true;
}

// The steps of a journal of either form; false when it cannot be read to
// its end.
bool ReadJournalSteps(const std::string& text, std::vector<JournalStep>& steps) {
  if (!text.starts_with(kJournalHead)) return ReadTabbedSteps(text, steps);
  for (size_t at = kJournalHead.size(); at < text.size();) {
    JournalStep st;
    st.op = text[at++];
    for (size_t k = JournalPathCount(st.op); k > 0; --k) {
      if (at >= text.size() || text[at] != ' ') return false;
      size_t len = 0, digits = 0;
      for (++at; at < text.size() && digits < 9 && text[at] >= '0' && text[at] <= '9';
           ++at, ++digits)
        len = len * 10 + static_cast<size_t>(text[at] - '0');
      if (digits == 0 || at >= text.size() || text[at] != ' ' || len > text.size() - at - 1)
        return false;
      st.paths.push_back(text.substr(at + 1, len));
      at += 1 + len;
    }
    if (st.paths.empty() || at >= text.size() || text[at] != '\n') return false;
    ++at;
    steps.push_back(std::move(st));
  }
  return true;
}

}  // namespace

std::string ReplacementJournal(const ConverterRun& run) {
  return RejectDirectoryFile(run, "varno.jrn");
}
std::string RunLockFile(const ConverterRun& run) { return RejectDirectoryFile(run, "varno.lck"); }

namespace {

// Removes the report netmails that a run ended on the way left aside in
// the netmail directory: only names of exactly the aside form, of a
// process that has ended; the journal that named any of them has been
// carried out. The marker and the journal are written aside under fixed
// names that the run's end writes anew and renames, so none of them stays.
void RemoveLeftAsideMessages(ConverterRun& run) {
  // Only names of that form are looked at: the directory may hold many
  // thousand messages.
  for (const DirEntry& e :
       ListFiles(WithTrailingSeparator(run.Setting(NETMAIL_PATH)) + ".vk-*.tmp", kAttrHidden))
    if (IsLeftAsideName(FileNameOf(e.host_path))) RemoveHostFile(e.host_path);
}

}  // namespace

void DeleteWorkingFiles(ConverterRun& run) {
  run.InternalPosition = "2.0.3";
  // A run that had finished its lists but ended before they took the old
  // ones' place is completed first; new pieces of a run that ended earlier
  // are thrown away, its old pieces are still in place.
  ReplaceListPieces(run);
  RemoveLeftAsideMessages(run);
  for (int i = 1; i <= run.cfg.UplinkCount; ++i) {
    run.InternalPosition = "2.0.4";
    const std::string w = WorkingListFile(run.Uplink(i));
    if (FileExists(w)) RemoveFile(w);
    RemoveAsidePieces(run.Uplink(i));
  }
}

void DeleteOldPieces(ConverterRun& run) {
  // The old pieces stay until the new ones are complete: the journal that
  // CommitListPieces writes removes every one of them that the new list
  // does not replace.
  run.InternalPosition = "5.0.0";
}

std::string CommitListPieces(ConverterRun& run, const std::string& marker_aside,
                             const std::string& report_aside) {
  std::string steps;
  // A file in every directory that holds a file the journal puts in place.
  std::map<std::string, std::string> aside_dirs;
  const auto note_aside = [&aside_dirs](const std::string& host) {
    aside_dirs.emplace(DirectoryOf(host), host);
  };
  if (!marker_aside.empty()) {
    AddJournalStep(steps, 'R', {marker_aside, HostPath(LastScanMarker(run))});
    note_aside(marker_aside);
  }
  for (int i = 1; i <= run.cfg.UplinkCount; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    const int count = k < run.NewPieceCounts.size() ? run.NewPieceCounts[k] : 0;
    if (count == 0) continue;
    const UplinkEntry& u = run.Uplink(i);
    for (int n = 1; n <= count; ++n) {
      AddJournalStep(steps, 'R', {AsidePiece(u, n), HostPath(ListPiece(u, n))});
      note_aside(AsidePiece(u, n));
    }
    // Every old piece above the new list's last, whatever gaps there are.
    std::string dir, base;
    SplitListBase(u.ListBase, dir, base);
    for (const DirEntry& e : ListFiles(Trim(u.ListBase) + ".*", 0))
      if (PieceNumber(e.name, base) > count) AddJournalStep(steps, 'D', {e.host_path});
  }
  if (!report_aside.empty()) {
    AddJournalStep(steps, 'M', {report_aside, run.Setting(NETMAIL_PATH)});
    note_aside(report_aside);
  }
  if (steps.empty()) return steps;
  const std::string journal = std::string(kJournalHead) + steps;
  // Every file the journal names is on the disk already, its bytes synced
  // as it was written; its name is made durable here, before the journal
  // is: a power loss must not leave a journal whose pieces are gone.
  for (const auto& [dir, host] : aside_dirs)
    if (!SyncDirectoryOf(host)) ThrowErrno(errno, dir);
  // The journal in place, its directory synced, is the point of no return:
  // from there on the new lists replace the old ones, at the latest at the
  // start of the next run.
  ReplacingFile f(ReplacementJournal(run));
  f.Write(journal);
  f.CommitSynced();
  return journal;
}

void ReplaceListPieces(ConverterRun& run) {
  const std::string path = ReplacementJournal(run);
  if (!FileExists(path)) return;
  std::string journal;
  {
    // Read as bytes: a path in it may hold any character but NUL.
    InFile in(path);
    char buf[4096];
    for (size_t n; (n = in.Read(buf, sizeof buf)) > 0;) journal.append(buf, n);
  }
  CarryOutJournal(run, journal);
}

namespace {

// The directories whose files a journal may touch: the uplinks' list
// directories, the netmail directory and the directory of the reject file
// (the marker's), as host paths.
struct MailboxDirectories {
  explicit MailboxDirectories(const ConverterRun& run)
      : netmail(HostPath(WithTrailingSeparator(run.cfg.Setting(NETMAIL_PATH)))) {
    for (int i = 1; i <= run.cfg.UplinkCount; ++i)
      all.push_back(DirectoryOf(HostPath(ListPiece(run.Uplink(i), 1))));
    all.push_back(netmail);
    all.push_back(DirectoryOf(HostPath(LastScanMarker(run))));
  }
  // True when the host path names an entry directly in one of them (the
  // same directory, however the path is written), not a directory itself
  // or one above it.
  bool Hold(const std::string& host_path) const {
    const std::string_view name = FileNameOf(host_path);
    if (name.empty() || name == "." || name == "..") return false;
    const std::string dir = DirectoryOf(host_path);
    return std::any_of(all.begin(), all.end(),
                       [&dir](const std::string& d) { return SameFile(dir, d); });
  }
  std::string netmail;
  std::vector<std::string> all;
};

// Throws RunError unless every step of the journal touches only the
// mailbox's own files and every file it is to put in place is there, as
// far as the steps before it have not moved it yet. The steps are carried
// out in order, so a run ended on the way has put the files of the first
// steps in place and left those of the others: a file that is missing
// after one that is there was lost, and the journal is not carried out.
void CheckJournalSteps(const ConverterRun& run, const std::vector<JournalStep>& steps,
                       const std::string& path) {
  const MailboxDirectories dirs(run);
  bool placed_before = true;
  for (const JournalStep& st : steps) {
    const std::vector<std::string>& f = st.paths;
    // A message is placed in the netmail directory that the step names.
    const bool in_mailbox =
        st.op == 'M'
            ? dirs.Hold(f[0]) && SameFile(HostPath(f[1]), dirs.netmail)
            : std::all_of(f.begin(), f.end(), [&dirs](const auto& p) { return dirs.Hold(p); });
    if (!in_mailbox)
      throw RunError(kErrBadFileName,
                     path + ": replacement journal names a file outside the mailbox: " + f.back());
    if (st.op == 'D') continue;
    const bool there = HostNameCount(f[0]) >= 1;
    if (there) {
      placed_before = false;
    } else if (!placed_before) {
      throw RunError(kErrFileNotFound,
                     path + ": replacement journal names a file that is missing: " + f[0]);
    }
  }
}

}  // namespace

void CarryOutJournal(ConverterRun& run, const std::string& journal) {
  if (journal.empty()) return;
  const std::string path = ReplacementJournal(run);
  std::vector<JournalStep> steps;
  if (!ReadJournalSteps(journal, steps))
    throw RunError(kErrBadFileName, path + ": replacement journal not readable");
  CheckJournalSteps(run, steps, path);
  // Every step can be done again: a run ended on the way leaves the
  // journal, and the next run goes through it from the start. A file in
  // every directory changed, to sync the directory by.
  std::map<std::string, std::string> changed;
  const auto note_changed = [&changed](const std::string& host) {
    changed.emplace(host.substr(0, host.rfind('/') + 1), host);
  };
  for (const JournalStep& st : steps) {
    const std::vector<std::string>& f = st.paths;
    if (st.op == 'R') {
      if (HostNameCount(f[0]) >= 1) RenameHostFile(f[0], f[1], f[1]);
      note_changed(f[1]);
    } else if (st.op == 'D') {
      if (!RemoveHostFile(f[0]) && errno != ENOENT) ThrowErrno(errno, f[0]);
      note_changed(f[0]);
    } else if (st.op == 'M') {
      if (HostNameCount(f[0]) >= 1) PlaceMessage(f[1], f[0]);
      note_changed(f[0]);
    }
  }
  // The new names are on the disk before the journal goes: a power loss
  // before that leaves the journal for the next run.
  for (const auto& [dir, host] : changed)
    if (!SyncDirectoryOf(host)) ThrowErrno(errno, dir);
  if (!RemoveHostFile(HostPath(path))) ThrowErrno(errno, path);
}

void GenerateListPieces(ConverterRun& run, ReplacementIndex& index) {
  Console& c = run.console;
  run.InternalPosition = "5.0.1.1";
  // The pass writes only into the table's rows; at its end the cursor
  // goes to the start of the row below the one it stood on.
  c.SetColour(13);
  int display_row = run.TableRow;
  const long long line_size = NumberValue(run.Setting(LINESIZE));
  for (int i = 1; i <= run.cfg.UplinkCount; ++i, ++display_row) {
    const UplinkEntry& u = run.Uplink(i);
    const std::string working = WorkingListFile(u);
    if (!FileExists(working)) continue;
    int p = 1;
    long long count = 0;
    InFile in(working);
    run.InternalPosition = "5.0.2";
    // The pieces are written aside, each forced onto the disk before the
    // journal names it; the old ones stay in place until the run has
    // succeeded.
    OutFile piece;
    piece.OpenHost(AsidePiece(u, p), WriteMode::kCreate);
    run.InternalPosition = "5.0.3";
    // The replacement file is opened whether or not replacement is on;
    // opening a missing one creates it empty.
    const std::string rep = ReplacementFilePath(run);
    if (!FileExists(rep)) {
      OutFile create(rep, WriteMode::kAppend);
      create.Close();
    }
    index.file.Open(rep);
    index.replaced_flag = false;
    std::string line;
    double last_shown = MonotonicSeconds() - 1;
    while (in.ReadLine(line)) {
      if (run.Setting(REPLACE_DESCRIPTION) == "YES") {
        std::string replaced = ReplaceDescription(run, index, line, u.Address);
        if (!replaced.empty()) {
          piece.WriteLine(replaced);
          ++count;
        }
      } else {
        ++count;
        piece.WriteLine(line);
      }
      if (count >= line_size) {
        piece.Sync();
        piece.Close();
        ++p;
        count = 0;
        run.InternalPosition = "5.0.4";
        if (p > 999)
          throw RunError(kErrIndexOutOfRange, "list needs a 1000th piece: " + u.ListBase);
        piece.OpenHost(AsidePiece(u, p), WriteMode::kCreate);
      }
      // The count in the table's last column follows the lines; on a
      // terminal it is redrawn at most every 50 ms so that a long list is
      // not slowed down by its own progress display.
      if (c.terminal()) {
        const double now = MonotonicSeconds();
        if (now - last_shown > 0.05) {
          c.WriteAtRow(75, display_row, NumberItem(count), 11);
          last_shown = now;
        }
      }
    }
    if (c.terminal()) c.WriteAtRow(75, display_row, NumberItem(count), 11);
    index.file.Close();
    run.InternalPosition = "5.0.5";
    in.Close();
    piece.Sync();
    piece.Close();
    run.NewPieceCounts.resize(static_cast<size_t>(run.cfg.UplinkCount), 0);
    run.NewPieceCounts[static_cast<size_t>(i - 1)] = p;
    RemoveFile(working);
    WriteLineToFile(run.Setting(REJECTFILE_PATH), WriteMode::kAppend,
                    "Node " + u.Address + " :" + NumberItem(p) + " File(s) generated.");
    c.WriteAtRow(75, display_row, "    ", c.colour());
    c.WriteAtRow(77, display_row, NumberItem(p), c.colour());
  }
  c.SetColour(7);
  c.EndLine();
}

}  // namespace vk
