// The uplinks' list files: the working list files of a run, the numbered
// list pieces split from them (written aside and put in place by one
// journal, so that a run that ends early leaves the old pieces). The
// journal and the files beside the last-scan marker are those of
// formats/list_journal.h.
#pragma once

#include <string>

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
void CheckPieceCounts(ReaderIo& io, const UplinkFormat& format, const Configuration& cfg,
                      ReplacementIndex& index);
// After the piece counts are checked: splits every working list file into
// numbered list pieces written aside, replacing descriptions when that is
// on, and notes them in scan.NewPieces. The counts are shown in the
// uplink table's rows on `c` from `table_row` on.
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

// The working list file and list piece names of an uplink's ListBase, and
// the host path a new piece is written to before it takes its place.
std::string WorkingListFile(const UplinkEntry& u);
std::string ListPiece(const UplinkEntry& u, int n);
std::string AsidePiece(const UplinkEntry& u, int n);

}  // namespace vk
