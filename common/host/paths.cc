#include "common/host/paths.h"

#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <vector>

#include "common/host/clock.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_system.h"

namespace vk {
namespace {

bool HasDrivePrefix(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// The modification time of a directory.
struct FileTime {
  long long sec = 0;
  long nsec = 0;
};

FileTime TimeOf(const EntryInfo& info) { return FileTime{info.mtime, info.mtime_nsec}; }

bool SameTime(const FileTime& a, const FileTime& b) { return a.sec == b.sec && a.nsec == b.nsec; }

// The directory at the host path, or false.
bool LookUpDirectory(const std::string& dir, EntryInfo& info) {
  return CurrentFileSystem().LookUpEntry(dir, true, info) == 0 &&
         info.kind == EntryKind::kDirectory;
}

// The case-insensitive index of one directory: for every name upper-cased,
// the first entry in directory order with that name and how many entries
// share it. It is read once and kept while the directory's modification
// time stays the same; the changes this program makes itself are entered
// directly, so that a directory filling up with new list pieces is not read
// again for every piece.
struct DirIndex {
  struct Name {
    std::string host;  // the first entry in directory order
    int count = 0;     // entries that equal it ignoring case
  };
  unsigned long long dev = 0;
  unsigned long long ino = 0;
  FileTime mtime{};      // of the directory when the index was last brought up to date
  FileTime own_mtime{};  // of the directory after this program's last change in it
  bool has_own = false;
  // False when the directory was changed so shortly before it was read that
  // a further change in the same tick of the file system's clock would not
  // show in its time: such an index is read again at the next look.
  bool trusted = false;
  bool valid = false;
  // Changes of this program have been entered whose look at the directory
  // (its identity, its new time) is still to come: a batch of changes is
  // looked at once after its last one.
  bool look_pending = false;
  std::unordered_map<std::string, Name> names;
};

// The clock of file times ticks at most every few milliseconds; a
// directory changed longer ago than this before it was read cannot have
// changed since without a new time. A file system that keeps whole seconds
// only (its times have no nanoseconds) ticks every second or two.
constexpr long long kRacyNanoseconds = 50'000'000;
constexpr long long kRacyWholeSeconds = 2'500'000'000;

long long Nanoseconds(long long sec, long nsec) { return sec * 1'000'000'000LL + nsec; }

}  // namespace

bool FileTimeSettled(long long sec, long nsec, const WallTime& now) {
  const long long racy = nsec == 0 ? kRacyWholeSeconds : kRacyNanoseconds;
  return Nanoseconds(now.seconds, now.nanoseconds) - Nanoseconds(sec, nsec) > racy;
}

namespace {

std::unordered_map<std::string, DirIndex>& DirIndexes() {
  static std::unordered_map<std::string, DirIndex> indexes;
  return indexes;
}

// The batches of changes open, and the directories (index keys) whose look
// is pending.
int open_batches = 0;
std::vector<std::string>& PendingLooks() {
  static std::vector<std::string> dirs;
  return dirs;
}

// The look after this program's changes in the directory `dir` of index
// `x`: the same directory as indexed keeps the index, with the time the
// changes gave it as its own; another (or none) drops it. False when the
// index was dropped.
bool LookAfterOwnChanges(std::unordered_map<std::string, DirIndex>::iterator it) {
  DirIndex& x = it->second;
  x.look_pending = false;
  EntryInfo st;
  if (CurrentFileSystem().LookUpEntry(it->first, true, st) != 0 || st.device != x.dev ||
      st.inode != x.ino) {
    DirIndexes().erase(it);
    return false;
  }
  x.mtime = TimeOf(st);
  x.own_mtime = x.mtime;
  x.has_own = true;
  return true;
}

// Looks at every directory whose look is pending.
void LookAtPendingDirectories() {
  auto& indexes = DirIndexes();
  for (const std::string& dir : PendingLooks()) {
    auto it = indexes.find(dir);
    if (it != indexes.end() && it->second.look_pending) LookAfterOwnChanges(it);
  }
  PendingLooks().clear();
}

void ReadDirIndex(DirIndex& x, const std::string& dir, const EntryInfo& st) {
  x.names.clear();
  x.valid = false;
  std::vector<std::string> listed;
  if (CurrentFileSystem().ListDirectory(dir, listed) != 0) {
    // A directory this process may search but not read keeps its names
    // as written; one that the disk cannot read is not taken for one
    // without the entry: a file of the same name in another case would be
    // doubled.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EPERM) return;
    ThrowErrno(errno, dir);
  }
  for (const std::string& name : listed) {
    DirIndex::Name& n = x.names[UpperAscii(name)];
    if (n.count++ == 0) n.host = name;
  }
  const WallTime now = CurrentClock().CurrentTime();
  x.dev = st.device;
  x.ino = st.inode;
  x.mtime = TimeOf(st);
  x.trusted = FileTimeSettled(st.mtime, st.mtime_nsec, now) ||
              (x.has_own && SameTime(x.own_mtime, x.mtime));
  x.valid = true;
}

// The index of names of directory `dir` (a host path, "." for the current
// one), read afresh when the directory changed. `st` is what the
// directory's look-up told.
DirIndex& UpToDateIndex(const std::string& dir, const EntryInfo& st) {
  auto& indexes = DirIndexes();
  auto it = indexes.find(dir);
  if (it == indexes.end()) {
    // A few directories serve a run; a program that walks many does not
    // keep them all.
    if (indexes.size() >= 64) indexes.clear();
    it = indexes.emplace(dir, DirIndex{}).first;
  }
  // Changes of this program not yet looked at are looked at first: the
  // directory's time then is the one they gave it.
  if (it->second.look_pending && !LookAfterOwnChanges(it))
    it = indexes.emplace(dir, DirIndex{}).first;
  DirIndex& x = it->second;
  if (!x.valid || !x.trusted || x.dev != st.device || x.ino != st.inode ||
      !SameTime(x.mtime, TimeOf(st)))
    ReadDirIndex(x, dir, st);
  return x;
}

// The entry of directory `dir` that equals `name` ignoring case, or "".
// `st` is what the directory's look-up told.
std::string FindIgnoringCase(const std::string& dir, const std::string& name, const EntryInfo& st) {
  const DirIndex& x = UpToDateIndex(dir, st);
  auto n = x.names.find(UpperAscii(name));
  return n == x.names.end() ? std::string() : n->second.host;
}

std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  EntryInfo st;
  if (!LookUpDirectory(dir, st)) return {};
  return FindIgnoringCase(dir, name, st);
}

// The index key of the directory of a host path and the entry's name.
void SplitHostPath(const std::string& host_path, std::string& dir, std::string& name) {
  const size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    name = host_path;
  } else {
    dir = host_path.substr(0, slash + 1);
    name = host_path.substr(slash + 1);
  }
}

// What entering a change of this program did to a directory's index.
enum class NameChange {
  kNone,    // nothing: the entry was there already (a file opened again)
  kDone,    // the index holds the change
  kUnsure,  // the index cannot tell (names that differ only in case)
};

// Takes the entry `removed` out of the index; the index is unsure of it
// when it is not there once under that very name.
NameChange TakeOutName(DirIndex& x, const std::string& removed) {
  auto n = x.names.find(UpperAscii(removed));
  if (n == x.names.end() || n->second.count != 1 || n->second.host != removed)
    return NameChange::kUnsure;
  x.names.erase(n);
  return NameChange::kDone;
}

// Puts the new entry `added` into the index; which of two names that
// differ only in case comes first in the directory is unknown.
NameChange PutInName(DirIndex& x, const std::string& added) {
  const std::string key = UpperAscii(added);
  auto n = x.names.find(key);
  if (n != x.names.end()) return n->second.host == added ? NameChange::kNone : NameChange::kUnsure;
  x.names.emplace(key, DirIndex::Name{added, 1});
  return NameChange::kDone;
}

// Enters changes of this program in the directory `dir` (an index key)
// into its index, if one is kept: the entry `removed` gone, then the new
// entry `added` (either may be empty). An index that the changes leave
// unsure is dropped; one they changed is looked at (LookAfterOwnChanges),
// in a batch after the batch's last change.
void NoteChanges(const std::string& dir, const std::string& removed, const std::string& added) {
  auto& indexes = DirIndexes();
  if (indexes.empty()) return;
  auto it = indexes.find(dir);
  if (it == indexes.end() || !it->second.valid) return;
  DirIndex& x = it->second;
  NameChange change = NameChange::kNone;
  if (!removed.empty()) change = TakeOutName(x, removed);
  if (change != NameChange::kUnsure && !added.empty()) {
    const NameChange put = PutInName(x, added);
    if (put != NameChange::kNone) change = put;
  }
  if (change == NameChange::kNone) return;
  if (change == NameChange::kUnsure) {
    indexes.erase(it);
    return;
  }
  if (open_batches > 0) {
    if (!x.look_pending) PendingLooks().push_back(dir);
    x.look_pending = true;
    return;
  }
  LookAfterOwnChanges(it);
}

void NoteChange(const std::string& host_path, bool added) {
  std::string dir, name;
  SplitHostPath(host_path, dir, name);
  NoteChanges(dir, added ? std::string() : name, added ? name : std::string());
}

}  // namespace

DirectoryChangesBatch::DirectoryChangesBatch() { ++open_batches; }

DirectoryChangesBatch::~DirectoryChangesBatch() {
  if (--open_batches == 0) LookAtPendingDirectories();
}

void NoteEntryCreated(const std::string& host_path) { NoteChange(host_path, true); }
void NoteEntryRemoved(const std::string& host_path) { NoteChange(host_path, false); }

void NoteEntryRenamed(const std::string& from, const std::string& to) {
  std::string from_dir, from_name, to_dir, to_name;
  SplitHostPath(from, from_dir, from_name);
  SplitHostPath(to, to_dir, to_name);
  if (from_dir == to_dir) {
    NoteChanges(from_dir, from_name, to_name);
  } else {
    NoteChanges(from_dir, from_name, std::string());
    NoteChanges(to_dir, std::string(), to_name);
  }
}

NamesInDirectory::NamesInDirectory(const std::string& host_dir) {
  // The keys HostPath gives the index: "." for the current directory, else
  // the directory with its separator.
  if (host_dir.empty() || host_dir == ".") {
    key_ = ".";
  } else {
    prefix_ = host_dir.back() == '/' ? host_dir : host_dir + '/';
    key_ = prefix_;
  }
  EntryInfo st;
  if (!LookUpDirectory(key_, st)) return;
  indexed_ = UpToDateIndex(key_, st).valid;
}

std::string NamesInDirectory::HostPathOf(const std::string& name) const {
  const std::string written = prefix_ + name;
  const auto& indexes = DirIndexes();
  const auto it = indexed_ ? indexes.find(key_) : indexes.end();
  // An index dropped since (a change that left it unsure) is not asked.
  if (it == indexes.end() || !it->second.valid || name.empty() || name == "." || name == "..")
    return HostPath(written);
  const auto n = it->second.names.find(UpperAscii(name));
  if (n == it->second.names.end()) return written;
  // Of several entries that match, the one as written comes first.
  if (n->second.host == name || (n->second.count > 1 && EntryExists(written))) return written;
  return prefix_ + n->second.host;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

char SeparatorFor(std::string_view path) {
  return (path.find('\\') != std::string_view::npos || HasDrivePrefix(path)) ? '\\' : '/';
}

std::string WithTrailingSeparator(std::string_view path) {
  std::string r(path);
  if (!r.empty() && !IsPathSeparator(r.back())) r += SeparatorFor(path);
  return r;
}

std::string HostDirectoryOf(std::string_view host_path) {
  const size_t slash = host_path.rfind('/');
  return slash == std::string_view::npos ? "."
         : slash == 0                    ? "/"
                                         : std::string(host_path.substr(0, slash));
}

std::string_view HostFileNameOf(std::string_view host_path) {
  const size_t slash = host_path.rfind('/');
  return host_path.substr(slash == std::string_view::npos ? 0 : slash + 1);
}

namespace {

// A path written in the DOS manner as its components, without the drive
// letter; says whether it starts at the root and ends with a separator.
std::vector<std::string> PathComponents(std::string_view path, bool& absolute, bool& trailing) {
  if (HasDrivePrefix(path)) {
    path.remove_prefix(2);
    // "X:\..." is the root; "X:" alone (or "X:NAME") is the current directory.
    absolute = !path.empty() && IsPathSeparator(path[0]);
  } else {
    absolute = !path.empty() && IsPathSeparator(path[0]);
  }
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (IsPathSeparator(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  trailing = !path.empty() && IsPathSeparator(path.back());
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The host path with every component as written.
std::string PathAsWritten(const std::string& root, const std::vector<std::string>& parts,
                          bool trailing) {
  std::string direct = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    direct += parts[i];
    if (i + 1 < parts.size() || trailing) direct += '/';
  }
  return direct;
}

// A new file in a directory that exists as written: only its name is
// looked up, in the directory's index. False when the path names no file
// or its directory is not there as written.
bool FindInDirectoryAsWritten(const std::string& root, const std::vector<std::string>& parts,
                              bool trailing, std::string& found) {
  if (parts.empty() || trailing || parts.back() == "." || parts.back() == "..") return false;
  std::string dir = root;
  for (size_t i = 0; i + 1 < parts.size(); ++i) dir += parts[i] + '/';
  EntryInfo st;
  const std::string key = dir.empty() ? "." : dir;
  if (!LookUpDirectory(key, st)) return false;
  std::string match = FindIgnoringCase(key, parts.back(), st);
  found = dir + (match.empty() ? parts.back() : match);
  return true;
}

// The host path found component by component, each matched regardless of
// case; from the first missing one on, the rest stays as written.
std::string ResolveComponents(const std::string& root, const std::vector<std::string>& parts,
                              bool trailing) {
  std::string out = root;
  bool resolving = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string comp = parts[i];
    if (resolving && comp != "." && comp != "..") {
      std::string candidate = out + comp;
      if (!EntryExists(candidate)) {
        std::string match = FindIgnoringCase(out.empty() ? "." : out, comp);
        if (!match.empty())
          comp = match;
        else
          resolving = false;  // nothing below a missing component can exist
      }
    }
    out += comp;
    if (i + 1 < parts.size() || trailing) out += '/';
  }
  if (out.empty()) out = ".";
  return out;
}

}  // namespace

std::string HostPath(std::string_view path) {
  bool absolute = false, trailing = false;
  const std::vector<std::string> parts = PathComponents(path, absolute, trailing);
  const std::string root = absolute ? "/" : "";
  // Every component as written: when that path exists, it is the answer.
  const std::string direct = PathAsWritten(root, parts, trailing);
  if (!parts.empty() && EntryExists(direct)) return direct;
  std::string found;
  if (FindInDirectoryAsWritten(root, parts, trailing, found)) return found;
  return ResolveComponents(root, parts, trailing);
}

std::string ProgramDirectory() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  const std::string path(buf, static_cast<size_t>(n));
  // The link names the program by its full path.
  if (path.find('/') == std::string::npos) return {};
  return HostDirectoryOf(path);
}

}  // namespace vk
