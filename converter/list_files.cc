// The per-uplink list files: the working list file ListBase + ".vrl" that
// the parser appends to, and the numbered list pieces ListBase + ".001" and
// following that the manager reads. New pieces are written aside; they
// take the old pieces' place only when the whole run has succeeded, through
// a journal of the renames and removals that a run ended on the way
// completes at the start of the next run.
#include "converter/list_files.h"

#include <cerrno>
#include <cstdio>

#include "common/files.h"
#include "common/host/clock.h"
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

namespace {

// A file beside the last-scan marker, in the directory of the reject file.
std::string BesideMarker(const ConverterRun& run, const char* name) {
  const std::string& reject = run.cfg.Setting(REJECTFILE_PATH);
  return CutAtLast(reject, "\\") + SeparatorFor(reject) + name;
}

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

// The name of a ListBase without its directory.
std::string BaseName(const std::string& list_base) {
  const std::string b = Trim(list_base);
  for (size_t i = b.size(); i > 0; --i)
    if (IsPathSeparator(b[i - 1]) || b[i - 1] == ':') return b.substr(i);
  return b;
}

// The directory of a ListBase as a mask prefix ("" for the current one).
std::string BaseDirectory(const std::string& list_base) {
  const std::string b = Trim(list_base);
  for (size_t i = b.size(); i > 0; --i)
    if (IsPathSeparator(b[i - 1]) || b[i - 1] == ':') return b.substr(0, i);
  return {};
}

// Removes the aside pieces that a run ended early left for the uplink.
void RemoveAsidePieces(const UplinkEntry& u) {
  const std::string prefix = "." + BaseName(u.ListBase) + ".";
  for (const DirEntry& e : ListFiles(BaseDirectory(u.ListBase), kAttrHidden)) {
    const size_t slash = e.host_path.rfind('/');
    const std::string name = e.host_path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.size() == prefix.size() + 7 &&
        EqualsIgnoreCase(name.substr(0, prefix.size()), prefix) &&
        name.compare(name.size() - 4, 4, ".tmp") == 0)
      RemoveHostFile(e.host_path);
  }
}

}  // namespace

std::string ReplacementJournal(const ConverterRun& run) { return BesideMarker(run, "varno.jrn"); }
std::string RunLockFile(const ConverterRun& run) { return BesideMarker(run, "varno.lck"); }

void DeleteWorkingFiles(ConverterRun& run) {
  run.InternalPosition = "2.0.3";
  // A run that had finished its lists but ended before they took the old
  // ones' place is completed first; new pieces of a run that ended earlier
  // are thrown away, its old pieces are still in place.
  ReplaceListPieces(run);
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
  std::string journal;
  if (!marker_aside.empty())
    journal += "R\t" + marker_aside + "\t" + HostPath(LastScanMarker(run)) + "\n";
  for (int i = 1; i <= run.cfg.UplinkCount; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    const int count = k < run.NewPieceCounts.size() ? run.NewPieceCounts[k] : 0;
    if (count == 0) continue;
    const UplinkEntry& u = run.Uplink(i);
    for (int n = 1; n <= count; ++n)
      journal += "R\t" + AsidePiece(u, n) + "\t" + HostPath(ListPiece(u, n)) + "\n";
    // Every old piece above the new list's last, whatever gaps there are.
    const std::string base = BaseName(u.ListBase);
    for (const DirEntry& e : ListFiles(Trim(u.ListBase) + ".*", 0))
      if (PieceNumber(e.name, base) > count) journal += "D\t" + e.host_path + "\n";
  }
  if (!report_aside.empty())
    journal += "M\t" + report_aside + "\t" + run.Setting(NETMAIL_PATH) + "\n";
  if (journal.empty()) return journal;
  // The journal in place is the point of no return: from there on the new
  // lists replace the old ones, at the latest at the start of the next run.
  ReplacingFile f(ReplacementJournal(run));
  f.Write(journal);
  f.Commit();
  return journal;
}

void ReplaceListPieces(ConverterRun& run) {
  const std::string path = ReplacementJournal(run);
  if (!FileExists(path)) return;
  std::string journal;
  {
    InFile in(path);
    std::string line;
    while (in.ReadLine(line)) journal += line + "\n";
  }
  CarryOutJournal(run, journal);
}

void CarryOutJournal(ConverterRun& run, const std::string& journal) {
  if (journal.empty()) return;
  // Every step can be done again: a run ended on the way leaves the
  // journal, and the next run goes through it from the start.
  for (size_t at = 0; at < journal.size();) {
    size_t end = journal.find('\n', at);
    if (end == std::string::npos) end = journal.size();
    const std::string line = journal.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> f;
    for (size_t a = 0;;) {
      const size_t b = line.find('\t', a);
      f.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
      if (b == std::string::npos) break;
      a = b + 1;
    }
    if (f.size() == 3 && f[0] == "R") {
      if (HostNameCount(f[1]) >= 1) RenameHostFile(f[1], f[2], f[2]);
    } else if (f.size() == 2 && f[0] == "D") {
      if (!RemoveHostFile(f[1]) && errno != ENOENT) ThrowErrno(errno, f[1]);
    } else if (f.size() == 3 && f[0] == "M") {
      if (HostNameCount(f[1]) >= 1) PlaceMessage(f[2], f[1]);
    }
  }
  const std::string path = ReplacementJournal(run);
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
    // The pieces are written aside; the old ones stay in place until the
    // run has succeeded.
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
