// The uplinks' list files: the working list files of a run, the numbered
// list pieces split from them or written straight while the replies are
// converted (written aside and put in place by one journal, so that a run
// that ends early leaves the old pieces). The
// journal and the files beside the last-scan marker are those of
// formats/list_journal.h.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter/replacement.h"
#include "converter/run.h"

namespace vk {

// Start of the run: completes the replacement of the lists that an earlier
// run committed, then deletes every uplink's working list file and the
// aside files (pieces, report netmails) left from an earlier run. Sets the
// run's internal position `position`.
void DeleteWorkingFiles(std::string& position, const Configuration& cfg);
// Right after the scan: deletes nothing; the old list pieces stay in place
// until the new ones are complete (see CommitListPieces).
void DeleteOldPieces(std::string& position);
// Before the pieces are split: a list that would need a 1000th piece
// (piece names have three digits) stops the run with a set-up message
// (status 2, shown through `io`) naming the list, its number of lines and
// the LINESIZE it needs; every working list file is removed first, the old
// pieces stay. With replacement on, `index` must be loaded: the lines it
// drops (by `format`'s active mark) count as in the pieces.
// The lists of `direct`, when given, are checked the same way, in table
// order with the working list files; their pieces are removed before the
// stop.
void CheckPieceCounts(ReaderIo& io, const UplinkFormat& format, const Configuration& cfg,
                      ReplacementIndex& index, DirectListPieces* direct = nullptr);
// After the piece counts are checked: splits every working list file into
// numbered list pieces written aside, replacing descriptions when that is
// on, and notes them in scan.NewPieces; the lists that the scan wrote
// straight into pieces (scan.Direct) are completed and noted likewise. The
// counts are shown in the uplink table's rows on `c` from `table_row` on.
void GenerateListPieces(Console& c, std::string& position, int table_row,
                        const UplinkFormat& format, const Configuration& cfg,
                        ReplacementIndex& index, ScanResults& scan);
// Writes the journal of the run's end: the new last-scan marker written
// aside (`marker_aside`) renamed over the marker, the aside pieces of
// scan.NewPieces over the old pieces, every old piece above a new list's
// last removed, and the report netmail written aside (`report_aside`, may
// be empty) placed. Once the journal is in place all of it is certain; a
// failure before leaves everything as it was. Returns the journal's text
// (empty when there was nothing to replace and no journal was written),
// for CarryOutJournal. Throws RunError.
std::string CommitListPieces(const ScanResults& scan, const Configuration& cfg,
                             const std::string& marker_aside, const std::string& report_aside);

// The uplinks' new lists written straight into their numbered pieces aside
// while the replies are converted, with no working list file between: for
// a run whose converted lines go into the pieces as they stand (no
// description replacement). The lines of a list go into it as they would
// into its working list file, and each piece gets what the split of that
// file would give it: the scan opens an uplink's list where it would open
// its working list file, anew or to add to it. A list that needs a 1000th
// piece goes on counting its lines and writes no further piece, for the
// check of the piece counts. GenerateListPieces completes the lists.
class DirectListPieces {
 public:
  explicit DirectListPieces(const Configuration& cfg);
  ~DirectListPieces();
  DirectListPieces(const DirectListPieces&) = delete;
  DirectListPieces& operator=(const DirectListPieces&) = delete;

  // Whether the new list of uplink `i` (1-based) has begun in this run.
  // Uplinks whose list bases name one list (in any case) write one list,
  // as they write one working list file.
  bool Begun(int i) const;
  // Whether uplink `i` completes a begun list: the first in table order
  // of the uplinks that write it.
  bool Completes(int i) const;
  // Turns `out` to the new list of uplink `i`: what is written to it goes
  // on where the list stands, or (`anew`) the list begins again and what
  // it held is dropped. A list begun has its first piece at once.
  void Open(int i, bool anew, OutFile& out);
  // Whether the list that uplink `i` completes, to which nothing more is
  // written, needs a 1000th piece; its number of lines in `lines` then.
  bool NeedsTooManyPieces(int i, long long& lines);
  // For an uplink `i` that Completes(i): its list's last line goes into its
  // last piece, which is handed over for its sync. Its pieces are noted
  // in `written`, the lines of the last piece in `last_count`; returns
  // the number of pieces.
  int Complete(int i, std::vector<ScanResults::NewPiece>& written, long long& last_count);
  // Makes every piece written durable (as DeferredSyncs::SyncAll).
  void SyncAll();
  // Removes every piece written: the run stops before any list is
  // replaced.
  void RemoveAll();

 private:
  class List;
  // The list that uplink `i` writes; null until begun.
  List* ListOf(int i) const;
  const Configuration& cfg_;
  long long line_size_;
  DeferredSyncs synced_;
  std::vector<std::unique_ptr<List>> lists_;  // by uplink, null until begun
  std::vector<int> owners_;                   // by uplink: the uplink whose list it writes
};

// For the time of a run's scan and generation of its pieces: the new
// lists go straight into their pieces (scan.Direct) unless the run
// replaces descriptions; scan.Direct is cleared again when the object
// goes, also when the run ends on the way.
class DirectPiecesOfRun {
 public:
  DirectPiecesOfRun(ScanResults& scan, const Configuration& cfg);
  ~DirectPiecesOfRun() { scan_.Direct = nullptr; }
  DirectPiecesOfRun(const DirectPiecesOfRun&) = delete;
  DirectPiecesOfRun& operator=(const DirectPiecesOfRun&) = delete;
  DirectListPieces* pieces() { return pieces_ ? &*pieces_ : nullptr; }

 private:
  ScanResults& scan_;
  std::optional<DirectListPieces> pieces_;
};

// The working list file and list piece names of an uplink's ListBase, and
// the host path a new piece is written to before it takes its place.
std::string WorkingListFile(const UplinkEntry& u);
std::string ListPiece(const UplinkEntry& u, int n);
std::string AsidePiece(const UplinkEntry& u, int n);

}  // namespace vk
