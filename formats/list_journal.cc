// The replacement journal: the renames and removals that put a converter
// run's new lists, its last-scan marker and its report netmail in place
// together. Every step can be done again, so that a journal left by a run
// ended on the way is carried out from its start by whoever takes the
// mailbox's lock next.
#include "formats/list_journal.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/file_system.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "formats/stored_message.h"

namespace vk {
namespace {

// One step of the journal: R renames the first path over the second, D
// removes the path, M places the first path as a message in the netmail
// directory of the second.
struct JournalStep {
  char op = 0;
  std::vector<std::string> paths;
};

size_t JournalPathCount(char op) { return op == 'D' ? 1 : op == 'R' || op == 'M' ? 2 : 0; }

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

// The directories whose files a journal may touch: the uplinks' list
// directories, the netmail directory and the directory of the reject file
// (the marker's), as host paths. Each directory is looked up once for its
// identity, and so is each directory a step's path names: a journal of
// many pieces names the same few directories again and again, and nothing
// changes on the disk while its steps are checked.
struct MailboxDirectories {
  explicit MailboxDirectories(const Configuration& cfg)
      : netmail(HostPath(WithTrailingSeparator(cfg.Setting(NETMAIL_PATH)))) {
    for (int i = 0; i < cfg.UplinkCount; ++i)
      all.push_back(HostDirectoryOf(
          HostPath(Trim(cfg.UplinkTable[static_cast<size_t>(i)].ListBase) + ".001")));
    all.push_back(netmail);
    all.push_back(HostDirectoryOf(HostPath(MailboxRunFile(cfg, "varno.scn"))));
    for (const std::string& d : all) {
      EntryInfo st;
      if (CurrentFileSystem().LookUpEntry(d, true, st) == 0)
        identities.emplace_back(st.device, st.inode);
    }
  }
  // True when the host path names an entry directly in one of them (the
  // same directory, however the path is written), not a directory itself
  // or one above it.
  bool Hold(const std::string& host_path) {
    const std::string_view name = HostFileNameOf(host_path);
    if (name.empty() || name == "." || name == "..") return false;
    const std::string dir = HostDirectoryOf(host_path);
    const auto known = held.find(dir);
    if (known != held.end()) return known->second;
    EntryInfo st;
    const bool in = CurrentFileSystem().LookUpEntry(dir, true, st) == 0 &&
                    std::find(identities.begin(), identities.end(),
                              std::make_pair(st.device, st.inode)) != identities.end();
    held.emplace(dir, in);
    return in;
  }
  std::string netmail;
  std::vector<std::string> all;
  // The identities of those that could be looked up, and the answer for
  // every directory asked about so far.
  std::vector<std::pair<unsigned long long, unsigned long long>> identities;
  std::map<std::string, bool> held;
};

// Throws RunError unless every step of the journal touches only the
// mailbox's own files and every file it is to put in place is there, as
// far as the steps before it have not moved it yet. The steps are carried
// out in order, so a run ended on the way has put the files of the first
// steps in place and left those of the others: a file that is missing
// after one that is there was lost, and the journal is not carried out.
// Returns for every step whether the file it puts in place was there: the
// steps are carried out by that, without asking the disk again. With
// `own_files` the files are those this process has just written and
// synced: they are there, and only the directories are checked.
std::vector<bool> CheckJournalSteps(const Configuration& cfg, const std::vector<JournalStep>& steps,
                                    const std::string& path, bool own_files) {
  MailboxDirectories dirs(cfg);
  bool placed_before = true;
  std::vector<bool> present(steps.size(), false);
  for (size_t k = 0; k < steps.size(); ++k) {
    const JournalStep& st = steps[k];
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
    const bool there = own_files || HostNameCount(f[0]) >= 1;
    present[k] = there;
    if (there) {
      placed_before = false;
    } else if (!placed_before) {
      throw RunError(kErrFileNotFound,
                     path + ": replacement journal names a file that is missing: " + f[0]);
    }
  }
  return present;
}

// Carries out the checked steps, `present` telling which files to put in
// place were there; notes in `changed` a file of every directory changed.
// The directories are looked at once after the last step, not after each.
// With `own_files` (the journal `path` this process has just written) a
// file to put in place that has gone was lost: the journal stays and the
// run stops, as the check of a found journal stops it.
void CarryOutSteps(const std::vector<JournalStep>& steps, const std::vector<bool>& present,
                   bool own_files, const std::string& path,
                   std::map<std::string, std::string>& changed) {
  const auto lost = [&path](const std::string& file) {
    return RunError(kErrFileNotFound,
                    path + ": replacement journal names a file that is missing: " + file);
  };
  const auto note_changed = [&changed](const std::string& host) {
    changed.emplace(host.substr(0, host.rfind('/') + 1), host);
  };
  DirectoryChangesBatch batch;
  for (size_t k = 0; k < steps.size(); ++k) {
    const std::vector<std::string>& f = steps[k].paths;
    switch (steps[k].op) {
      case 'R':
        // A file that was there and has gone since was moved by a step
        // before (the same file named twice); it is asked about again
        // only when the rename fails.
        if (present[k]) {
          const IoResult renamed = TryRenameHostFile(f[0], f[1]);
          if (!renamed && (!renamed.NotFound() || HostNameCount(f[0]) >= 1))
            ThrowIoError(renamed, f[1]);
          if (!renamed && own_files) throw lost(f[0]);
        }
        note_changed(f[1]);
        break;
      case 'D': {
        const IoResult removed = RemoveHostFile(f[0]);
        if (!removed && !removed.NotFound()) ThrowIoError(removed, f[0]);
        note_changed(f[0]);
        break;
      }
      case 'M':
        if (present[k] && HostNameCount(f[0]) >= 1)
          PlaceMessage(f[1], f[0]);
        else if (own_files)
          throw lost(f[0]);
        note_changed(f[0]);
        break;
    }
  }
}

}  // namespace

void AddJournalStep(std::string& journal, char op, std::initializer_list<std::string> paths) {
  journal += op;
  for (const std::string& p : paths) journal += " " + std::to_string(p.size()) + " " + p;
  journal += "\n";
}

std::string MailboxRunFile(const Configuration& cfg, const char* name) {
  const std::string& reject = cfg.Setting(REJECTFILE_PATH);
  return CutAtLast(reject, "\\") + SeparatorFor(reject) + name;
}

std::string JournalPath(const Configuration& cfg) { return MailboxRunFile(cfg, "varno.jrn"); }
bool TryRunLock(FileLock& lock, const std::string& path) {
  try {
    return lock.TryLock(path);
  } catch (const RunError&) {
    return true;
  }
}

std::string RunLockPath(const Configuration& cfg) { return MailboxRunFile(cfg, "varno.lck"); }

bool FinishPendingJournal(const Configuration& cfg) {
  const std::string path = JournalPath(cfg);
  if (!FileExists(path)) return false;
  std::string journal;
  {
    // Read as bytes: a path in it may hold any character but NUL.
    InFile in(path);
    char buf[4096];
    for (size_t n; (n = in.Read(buf, sizeof buf)) > 0;) journal.append(buf, n);
  }
  CarryOutJournal(cfg, journal);
  return true;
}

namespace {

void CarryOut(const Configuration& cfg, const std::string& journal, bool own_files) {
  if (journal.empty()) return;
  const std::string path = JournalPath(cfg);
  std::vector<JournalStep> steps;
  if (!ReadJournalSteps(journal, steps))
    throw RunError(kErrBadFileName, path + ": replacement journal not readable");
  const std::vector<bool> present = CheckJournalSteps(cfg, steps, path, own_files);
  // Every step can be done again: a run ended on the way leaves the
  // journal, and the next run goes through it from the start. A file in
  // every directory changed, to sync the directory by.
  std::map<std::string, std::string> changed;
  CarryOutSteps(steps, present, own_files, path, changed);
  // The new names are on the disk before the journal goes: a power loss
  // before that leaves the journal for the next run.
  for (const auto& [dir, host] : changed) {
    const IoResult synced = SyncDirectoryOf(host);
    if (!synced) ThrowIoError(synced, dir);
  }
  const IoResult removed = RemoveHostFile(HostPath(path));
  if (!removed) ThrowIoError(removed, path);
}

}  // namespace

void CarryOutJournal(const Configuration& cfg, const std::string& journal) {
  CarryOut(cfg, journal, false);
}

void CarryOutOwnJournal(const Configuration& cfg, const std::string& journal) {
  CarryOut(cfg, journal, true);
}

}  // namespace vk
