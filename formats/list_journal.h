// The replacement journal "varno.jrn" and the lock "varno.lck" beside the
// last-scan marker, shared by both programs: the converter writes the
// journal that puts its new lists in place, and whoever takes the lock
// next (the converter's next run, its cross-check, the manager before it
// reads the lists) carries out a journal that a run ended on the way left,
// so that nobody reads a list that is half old and half new.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/host/file_io.h"
#include "formats/config.h"

namespace vk {

// The first line of a journal whose paths are written with their lengths,
// so that a path may hold blanks, tabs or line ends. A journal without it
// is of the earlier form: lines of fields separated by tabs.
inline constexpr std::string_view kJournalHead = "varno journal 2\n";

// Appends a step to a journal's text: its letter, then " <length> <path>"
// for each path, then a line feed. R renames the first path over the
// second, D removes the path, M places the first path as a message in the
// netmail directory of the second.
void AddJournalStep(std::string& journal, char op, std::initializer_list<std::string> paths);

// The file `name` in the directory of the reject file REJECTFILE_PATH,
// where the converter keeps the last-scan marker, the journal and its lock.
std::string MailboxRunFile(const Configuration& cfg, const char* name);
// The journal "varno.jrn" and the lock "varno.lck" of the mailbox.
std::string JournalPath(const Configuration& cfg);
std::string RunLockPath(const Configuration& cfg);
// Tries to take the mailbox's lock at `path` into `lock` without waiting.
// False only when another holds it: a lock file that cannot be opened
// guards nothing, and the converter runs unguarded then (its marker and
// journal beside it could not be written either).
bool TryRunLock(FileLock& lock, const std::string& path);

// Carries out the journal `journal` (a journal's text of either form),
// syncs the directories it changed and removes the journal's file. Throws
// RunError when a step fails or the journal cannot be read; the journal
// then stays for the next run.
void CarryOutJournal(const Configuration& cfg, const std::string& journal);
// The same for a journal that this process has just written and put in
// place, every file of which it wrote and synced itself under the lock:
// those files are not looked up again before they are moved.
void CarryOutOwnJournal(const Configuration& cfg, const std::string& journal);
// The same as CarryOutJournal for the journal file a run ended on the way
// left, if any. Returns true when there was one.
bool FinishPendingJournal(const Configuration& cfg);

}  // namespace vk
