// The uplinks' list files: the working list files of a run, the numbered
// list pieces split from them (written aside and put in place by one
// journal, so that a run that ends early leaves the old pieces), and the
// files beside the last-scan marker.
#pragma once

#include <string>

#include "converter/replacement.h"
#include "converter/run.h"

namespace vk {

// Start of the run: completes the replacement of the lists that an earlier
// run committed, then deletes every uplink's working list file and the
// aside files (pieces, report netmails) left from an earlier run.
void DeleteWorkingFiles(ConverterRun& run);
// Right after the scan: deletes nothing; the old list pieces stay in place
// until the new ones are complete (see CommitListPieces).
void DeleteOldPieces(ConverterRun& run);
// Before the pieces are split: a list that would need a 1000th piece
// (piece names have three digits) stops the run with a set-up message
// (status 2) naming the list, its number of lines and the LINESIZE it
// needs; every working list file is removed first, the old pieces stay.
// With replacement on, `index` must be loaded: the lines it drops count
// as in the pieces.
void CheckPieceCounts(ConverterRun& run, ReplacementIndex& index);
// After the piece counts are checked: splits every working list file into
// numbered list pieces written aside, replacing descriptions when that is
// on.
void GenerateListPieces(ConverterRun& run, ReplacementIndex& index);
// Writes the journal of the run's end: the new last-scan marker written
// aside (`marker_aside`) renamed over the marker, the aside pieces over the
// old pieces, every old piece above a new list's last removed, and the
// report netmail written aside (`report_aside`, may be empty) placed. Once
// the journal is in place all of it is certain; a failure before leaves
// everything as it was. Returns the journal's text (empty when there was
// nothing to replace and no journal was written). Throws RunError.
std::string CommitListPieces(ConverterRun& run, const std::string& marker_aside,
                             const std::string& report_aside);
// Carries out the journal `journal` (the text CommitListPieces returned,
// or a journal of the earlier tab-separated form), syncs the directories
// it changed and removes its file. Throws RunError when a step fails or
// the journal cannot be read; the journal then stays for the next run.
void CarryOutJournal(ConverterRun& run, const std::string& journal);
// The same for the journal file a run ended on the way left, if any.
void ReplaceListPieces(const Configuration& cfg);

// The working list file and list piece names of an uplink's ListBase, and
// the host path a new piece is written to before it takes its place.
std::string WorkingListFile(const UplinkEntry& u);
std::string ListPiece(const UplinkEntry& u, int n);
std::string AsidePiece(const UplinkEntry& u, int n);
// The host path piece `n` of uplink `i` (1-based) was written aside at in
// this run: AsidePiece, or a fresh name when that one was taken.
std::string NewPieceAside(const ScanResults& scan, const Configuration& cfg, int i, int n);
// The host path of the name piece `n` of uplink `i` takes: the one it was
// written aside for in this run, else the ListPiece name's.
std::string NewPieceName(const ScanResults& scan, const Configuration& cfg, int i, int n);
// The file `name` in the directory of the reject file, where the run keeps
// the last-scan marker, the replacement journal and its lock.
std::string RejectDirectoryFile(const Configuration& cfg, const char* name);
// The replacement journal "varno.jrn" and the lock of a run "varno.lck",
// beside the last-scan marker.
std::string ReplacementJournal(const Configuration& cfg);
std::string RunLockFile(const Configuration& cfg);

}  // namespace vk
