/*
 * Keeps a file system in memory: a tree of nodes, the open handles on them, and a second, synced
 * state that a simulated crash falls back to. Operations on a path resolve it with Find or NodeAt,
 * those on a handle go through HandleOf, and both report failure as -1 with errno set; the helpers
 * that set up a test throw instead. Nodes belong to nodes_ and stay there after their last name is
 * gone, because handles and synced names may still point to them. A file made through the
 * interface survives SimulateCrash with its contents after SyncHandle for its bytes and
 * SyncDirectory for its name.
 */
#include "common/host/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/host/clock.h"

namespace vk {

namespace {

// The checks below look at the owner's bits alone; group and other bits may be set but change
// nothing.
constexpr int kOwnerRead = 0400, kOwnerWrite = 0200, kOwnerSearch = 0100;

// kOther comes from PutOther: writes to it are counted as done and dropped, and its size is 0.
enum class NodeKind { kFile, kDirectory, kOther };

// The names of a path, without empty ones; `absolute` when it starts at
// the root, `trailing` when it ends with "/".
struct PathNames {
  std::vector<std::string> names;
  bool absolute = false;
  bool trailing = false;
};

// "/a//b/" gives the names "a" and "b" with both flags set; "/" gives no names, also with both
// set. "." and ".." stay in the list, for StepOverDots to handle.
PathNames SplitPath(const std::string& path) {
  PathNames p;
  p.absolute = !path.empty() && path[0] == '/';
  p.trailing = !path.empty() && path.back() == '/';
  std::string cur;
  for (char c : path) {
    if (c == '/') {
      if (!cur.empty()) p.names.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A last name without a slash after it is still in `cur` here.
  if (!cur.empty()) p.names.push_back(cur);
  return p;
}

// Lets an operation set errno and return its failure in one statement.
int Fail(int err) {
  errno = err;
  return -1;
}

}  // namespace

// A node does not know its own name: names are the keys of the directories' `entries`, so a file
// can have several. The pointers between nodes own nothing.
struct MemoryFileSystem::Node {
  NodeKind kind = NodeKind::kFile;
  unsigned long long inode = 0;
  int mode = 0644;
  // For a file the number of names that lead to it; a directory in the tree has 2, however many
  // directories it holds.
  int links = 1;
  long long mtime = 0;
  long mtime_nsec = 0;
  std::string bytes;                     // a file's
  std::map<std::string, Node*> entries;  // a directory's
  Node* parent = nullptr;                // a directory's
  int lock_holder = 0;                   // the handle holding the lock
  // What a crash leaves: a file's bytes as its last sync found them, a
  // directory's names as its last sync found them.
  std::string synced_bytes;
  std::map<std::string, Node*> synced_entries;
  bool IsDirectory() const { return kind == NodeKind::kDirectory; }
};

namespace {

// Follows "." (the directory itself) and ".." (its parent; the root is its
// own) from `dir`; false for every other name.
template <class Node>
bool StepOverDots(Node*& dir, const std::string& name) {
  if (name == ".") return true;
  if (name != "..") return false;
  // No test for null is needed: a directory has a parent from NewNode, and the constructor makes
  // the root its own.
  dir = dir->parent;
  return true;
}

}  // namespace

// Points to the node and not to a path, so a handle keeps working when its file is renamed or
// removed. The offset may lie past the end of the file.
struct MemoryFileSystem::Handle {
  Node* node = nullptr;
  long long offset = 0;
  bool reading = false, writing = false, append = false;
};

MemoryFileSystem::MemoryFileSystem() {
  static unsigned long long made = 0;
  // Each instance in the process gets its own number, the first 1001, the next 1002, so that equal
  // inode numbers in two file systems do not look like the same file.
  device_ = 1000 + ++made;
  root_ = NewNode(true, nullptr);
  root_->parent = root_;
  cwd_ = root_;
}

// Defined here, where Node and Handle are complete types, as deleting them through unique_ptr
// requires.
MemoryFileSystem::~MemoryFileSystem() = default;

// Makes the node but gives it no name: the caller enters it in a directory and changes the mode
// where the default does not suit. `parent` is ignored for a file.
MemoryFileSystem::Node* MemoryFileSystem::NewNode(bool directory, Node* parent) {
  auto n = std::make_unique<Node>();
  n->inode = next_inode_++;
  if (directory) {
    n->kind = NodeKind::kDirectory;
    n->mode = 0755;
    n->links = 2;
    n->parent = parent;
  }
  Touch(*n);
  Node* raw = n.get();
  nodes_.emplace(raw->inode, std::move(n));
  return raw;
}

void MemoryFileSystem::Touch(Node& n) {
  // One reading of the clock for both fields, so that seconds and nanoseconds belong together.
  const WallTime now = CurrentClock().CurrentTime();
  n.mtime = now.seconds;
  n.mtime_nsec = now.nanoseconds;
}

// There are three outcomes. An existing entry gives node, dir and name; a missing last name gives
// dir and name with no node and no error, which is what the creating operations need; the root and
// paths ending in "." or ".." give the node without dir, as there is no entry to change.
MemoryFileSystem::Place MemoryFileSystem::Find(const std::string& path) const {
  Place at;
  if (path.empty()) {
    at.error = ENOENT;
    return at;
  }
  const PathNames p = SplitPath(path);
  Node* dir = p.absolute ? root_ : cwd_;
  if (p.names.empty()) {
    at.node = dir;
    return at;
  }
  // Goes through the names before the last, each of which must lead to a directory: for "a/b/c"
  // these are "a" and "b".
  for (size_t i = 0; i + 1 < p.names.size(); ++i) {
    const std::string& name = p.names[i];
    if (StepOverDots(dir, name)) continue;
    auto it = dir->entries.find(name);
    if (it == dir->entries.end()) {
      at.error = ENOENT;
      return at;
    }
    if (!it->second->IsDirectory()) {
      at.error = ENOTDIR;
      return at;
    }
    dir = it->second;
  }
  const std::string& last = p.names.back();
  if (StepOverDots(dir, last)) {
    at.node = dir;
    return at;
  }
  at.dir = dir;
  at.name = last;
  auto it = dir->entries.find(last);
  if (it != dir->entries.end()) at.node = it->second;
  // "name/" names a directory only.
  if (p.trailing && at.node != nullptr && !at.node->IsDirectory()) at.error = ENOTDIR;
  // The error is set but dir stays filled in; OpenForWriting uses this to tell "new/" from a path
  // whose directory is missing.
  if (p.trailing && at.node == nullptr) at.error = ENOENT;
  return at;
}

MemoryFileSystem::Node* MemoryFileSystem::NodeAt(const std::string& path) const {
  const Place at = Find(path);
  if (at.error != 0) {
    errno = at.error;
    return nullptr;
  }
  // Find does not count a missing last name as an error; for a caller that needs an existing entry
  // it is one.
  if (at.node == nullptr) errno = ENOENT;
  return at.node;
}

int MemoryFileSystem::NewHandle(const Handle& h) {
  // Numbers count up and are not used again, so a closed handle's number cannot come to mean
  // another open file.
  const int id = next_handle_++;
  handles_.emplace(id, std::make_unique<Handle>(h));
  return id;
}

MemoryFileSystem::Handle* MemoryFileSystem::HandleOf(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    errno = EBADF;
    return nullptr;
  }
  return it->second.get();
}

void MemoryFileSystem::Fill(const Node& n, EntryInfo& info) const {
  info.kind = n.kind == NodeKind::kFile        ? EntryKind::kRegular
              : n.kind == NodeKind::kDirectory ? EntryKind::kDirectory
                                               : EntryKind::kOther;
  info.owner_writable = (n.mode & kOwnerWrite) != 0;
  // A directory reports a fixed size, whatever it holds.
  info.size = n.kind == NodeKind::kFile ? static_cast<long long>(n.bytes.size())
              : n.IsDirectory()         ? 4096
                                        : 0;
  info.mtime = n.mtime;
  info.mtime_nsec = n.mtime_nsec;
  // Device and inode together identify the file: two names made by Link give the same pair.
  info.device = device_;
  info.inode = n.inode;
}

// The operations of the interface.

int MemoryFileSystem::OpenForReading(const std::string& host_path) {
  Node* n = NodeAt(host_path);
  if (n == nullptr) return -1;
  if ((n->mode & kOwnerRead) == 0) return Fail(EACCES);
  // A directory can be opened too; ReadBytes then refuses it with EISDIR.
  return NewHandle(Handle{.node = n, .reading = true});
}

int MemoryFileSystem::OpenForWriting(const std::string& host_path, WriteMode mode) {
  const Place at = Find(host_path);
  // With "/a/new/", where "/a" exists and "new" does not, the answer is EISDIR; with
  // "/missing/new" Find stops early, dir is null and ENOENT stands.
  if (at.error == ENOENT && at.dir != nullptr && !host_path.empty() && host_path.back() == '/')
    return Fail(EISDIR);
  if (at.error != 0) return Fail(at.error);
  Node* n = at.node;
  if (n != nullptr) {
    // Tested first: for the modes that must create, any existing entry is EEXIST, be it a
    // directory or a file without write permission.
    if (CreatesNew(mode)) return Fail(EEXIST);
    if (n->IsDirectory()) return Fail(EISDIR);
    if ((n->mode & kOwnerWrite) == 0) return Fail(EACCES);
    // As on the host: a file that has a second name is not written.
    if (n->kind == NodeKind::kFile && n->links > 1) return Fail(EMLINK);
    // Emptied after the refusals above, so a failed open leaves the contents alone. The synced
    // bytes stay as well: a crash before the next SyncHandle brings the old contents back.
    if (mode == WriteMode::kCreate && n->kind == NodeKind::kFile) {
      n->bytes.clear();
      Touch(*n);
    }
  } else {
    // dir is not null here, since Find leaves node null without an error just when it has filled
    // in dir and name.
    if ((at.dir->mode & (kOwnerWrite | kOwnerSearch)) != (kOwnerWrite | kOwnerSearch))
      return Fail(EACCES);
    n = NewNode(false, nullptr);
    if (mode == WriteMode::kCreateNewPrivate) n->mode = 0600;
    // Entered in the current names alone; until SyncDirectory on this directory a crash loses the
    // new file.
    at.dir->entries[at.name] = n;
    Touch(*at.dir);
  }
  return NewHandle(Handle{.node = n, .writing = true, .append = mode == WriteMode::kAppend});
}

long long MemoryFileSystem::ReadBytes(int handle, char* buf, size_t n) {
  Handle* h = HandleOf(handle);
  if (h == nullptr) return -1;
  if (!h->reading) return Fail(EBADF);
  if (h->node->IsDirectory()) return Fail(EISDIR);
  const std::string& bytes = h->node->bytes;
  // Besides reporting the end of the file, this keeps the subtraction below from wrapping when
  // SeekTo went past the end.
  if (h->offset >= static_cast<long long>(bytes.size())) return 0;
  const size_t at = static_cast<size_t>(h->offset);
  // With 10 bytes, offset 8 and n 5, this takes 2.
  const size_t take = std::min(n, bytes.size() - at);
  std::memcpy(buf, bytes.data() + at, take);
  h->offset += static_cast<long long>(take);
  return static_cast<long long>(take);
}

long long MemoryFileSystem::WriteBytes(int handle, const char* bytes, size_t n) {
  Handle* h = HandleOf(handle);
  if (h == nullptr) return -1;
  if (!h->writing) return Fail(EBADF);
  if (h->node->kind != NodeKind::kFile) return static_cast<long long>(n);  // a device takes all
  std::string& data = h->node->bytes;
  // Done at each write, so appending goes to the end even after SeekTo or after another handle
  // made the file longer.
  if (h->append) h->offset = static_cast<long long>(data.size());
  const size_t at = static_cast<size_t>(h->offset);
  // Fills a gap left by SeekTo with zero bytes: with 3 bytes, offset 5 and n 2 the file grows to
  // 7, and bytes 3 and 4 are zero.
  if (data.size() < at + n) data.resize(at + n, '\0');
  data.replace(at, n, bytes, n);
  h->offset += static_cast<long long>(n);
  Touch(*h->node);
  return static_cast<long long>(n);
}

int MemoryFileSystem::SeekTo(int handle, long long offset) {
  Handle* h = HandleOf(handle);
  if (h == nullptr) return -1;
  if (offset < 0) return Fail(EINVAL);
  // An offset past the end is accepted; the file grows at the next write and not here.
  h->offset = offset;
  return 0;
}

int MemoryFileSystem::SyncHandle(int handle) {
  Handle* h = HandleOf(handle);
  if (h == nullptr) return -1;
  // Keeps the bytes alone; the file's name is kept by SyncDirectory.
  h->node->synced_bytes = h->node->bytes;
  return 0;
}

// Checks the handle and keeps nothing: after a crash the bytes are still those of the last
// SyncHandle.
int MemoryFileSystem::StartWriteback(int handle) { return HandleOf(handle) == nullptr ? -1 : 0; }

int MemoryFileSystem::CloseHandle(int handle) {
  Handle* h = HandleOf(handle);
  if (h == nullptr) return -1;
  // Must come before the erase, which destroys what `h` points to. A lock held by another handle
  // stays.
  if (h->node->lock_holder == handle) h->node->lock_holder = 0;
  handles_.erase(handle);
  return 0;
}

int MemoryFileSystem::LockHandle(int handle, bool /*wait*/) {
  Handle* h = HandleOf(handle);
  if (h == nullptr) return -1;
  // Another handle's lock is never given up while this one waits: nothing
  // else runs. Waiting fails as at once.
  if (h->node->lock_holder != 0 && h->node->lock_holder != handle) return Fail(EWOULDBLOCK);
  // Locking again through the same handle succeeds; two handles on one file shut each other out.
  h->node->lock_holder = handle;
  return 0;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const Place src = Find(from);
  if (src.error != 0) return Fail(src.error);
  if (src.node == nullptr) return Fail(ENOENT);
  const Place dst = Find(to);
  if (dst.error != 0) return Fail(dst.error);
  // The root, "." and ".." have no entry that could be moved or replaced.
  if (src.dir == nullptr || dst.dir == nullptr) return Fail(EBUSY);
  // Two names of one file: nothing is done and both names stay.
  if (src.node == dst.node) return 0;
  if (dst.node != nullptr) {
    if (dst.node->IsDirectory() && !src.node->IsDirectory()) return Fail(EISDIR);
    if (!dst.node->IsDirectory() && src.node->IsDirectory()) return Fail(ENOTDIR);
    if (dst.node->IsDirectory() && !dst.node->entries.empty()) return Fail(ENOTEMPTY);
  }
  if (src.node->IsDirectory()) {
    // A directory cannot go below itself.
    for (Node* d = dst.dir;; d = d->parent) {
      // Moving "/a" to "/a/b/c" starts at "b", goes up to "a" and finds the source. Without this
      // test the directory would become its own ancestor, cut off from the root.
      if (d == src.node) return Fail(EINVAL);
      if (d == root_) break;
    }
  }
  if ((src.dir->mode & kOwnerWrite) == 0 || (dst.dir->mode & kOwnerWrite) == 0) return Fail(EACCES);
  // From here on nothing can be refused, so a failed rename has changed nothing. The replaced node
  // lives on for handles still open on it.
  if (dst.node != nullptr) --dst.node->links;
  src.dir->entries.erase(src.name);
  dst.dir->entries[dst.name] = src.node;
  // ".." and WorkingDirectory follow this pointer.
  if (src.node->IsDirectory()) src.node->parent = dst.dir;
  // The synced names are not touched: a crash brings back the old names in whichever of the two
  // directories was not synced since.
  Touch(*src.dir);
  Touch(*dst.dir);
  return 0;
}

int MemoryFileSystem::Link(const std::string& from, const std::string& to) {
  const Place src = Find(from);
  if (src.error != 0) return Fail(src.error);
  if (src.node == nullptr) return Fail(ENOENT);
  if (src.node->IsDirectory()) return Fail(EPERM);
  const Place dst = Find(to);
  // Tested before the error, so that an existing file named with a trailing "/" is reported as
  // EEXIST.
  if (dst.node != nullptr) return Fail(EEXIST);
  if (dst.error != 0) return Fail(dst.error);
  if ((dst.dir->mode & kOwnerWrite) == 0) return Fail(EACCES);
  dst.dir->entries[dst.name] = src.node;
  // From two names on, OpenForWriting refuses the file with EMLINK.
  ++src.node->links;
  Touch(*dst.dir);
  return 0;
}

int MemoryFileSystem::Remove(const std::string& host_path) {
  const Place at = Find(host_path);
  if (at.error != 0) return Fail(at.error);
  if (at.node == nullptr) return Fail(ENOENT);
  if (at.node->IsDirectory() || at.dir == nullptr) return Fail(EISDIR);
  if ((at.dir->mode & kOwnerWrite) == 0) return Fail(EACCES);
  at.dir->entries.erase(at.name);
  // The node itself stays, so open handles can go on reading and writing the file.
  --at.node->links;
  Touch(*at.dir);
  return 0;
}

int MemoryFileSystem::MakeDirectory(const std::string& host_path) {
  const Place at = Find(host_path);
  // This also catches the root, "." and "..", the cases without dir, so dir can be used below.
  if (at.node != nullptr) return Fail(EEXIST);
  if (at.error != 0) return Fail(at.error);
  if ((at.dir->mode & kOwnerWrite) == 0) return Fail(EACCES);
  Node* made = NewNode(true, at.dir);
  made->mode = 0700;
  at.dir->entries[at.name] = made;
  Touch(*at.dir);
  return 0;
}

int MemoryFileSystem::RemoveDirectory(const std::string& host_path) {
  const Place at = Find(host_path);
  if (at.error != 0) return Fail(at.error);
  if (at.node == nullptr) return Fail(ENOENT);
  if (!at.node->IsDirectory()) return Fail(ENOTDIR);
  if (at.dir == nullptr) return Fail(EBUSY);  // the root, "." or ".."
  if (!at.node->entries.empty()) return Fail(ENOTEMPTY);
  if ((at.dir->mode & kOwnerWrite) == 0) return Fail(EACCES);
  at.dir->entries.erase(at.name);
  // The parent pointer is left as it is: ".." still leads out when this was the working directory,
  // and WorkingDirectory notices the missing entry.
  at.node->links = 0;
  Touch(*at.dir);
  return 0;
}

int MemoryFileSystem::NameCount(const std::string& host_path) {
  Node* n = NodeAt(host_path);
  return n == nullptr ? -1 : n->links;
}

// There is no node kind for a symbolic link, so following links or not makes no difference.
int MemoryFileSystem::LookUpEntry(const std::string& host_path, bool /*follow_links*/,
                                  EntryInfo& info) {
  Node* n = NodeAt(host_path);
  if (n == nullptr) return -1;
  Fill(*n, info);
  return 0;
}

int MemoryFileSystem::LookUpHandle(int handle, EntryInfo& info) {
  Handle* h = HandleOf(handle);
  if (h == nullptr) return -1;
  Fill(*h->node, info);
  return 0;
}

int MemoryFileSystem::ListDirectory(const std::string& host_path, std::vector<std::string>& names) {
  Node* n = NodeAt(host_path);
  if (n == nullptr) return -1;
  if (!n->IsDirectory()) return Fail(ENOTDIR);
  if ((n->mode & kOwnerRead) == 0) return Fail(EACCES);
  names.emplace_back(".");
  names.emplace_back("..");
  // Names are added to what `names` already holds, in the sorted order of the map.
  for (const auto& [name, node] : n->entries) names.push_back(name);
  return 0;
}

int MemoryFileSystem::CheckAccess(const std::string& host_path, Access access) {
  Node* n = NodeAt(host_path);
  if (n == nullptr) return -1;
  int need = 0;
  switch (access) {
    case Access::kRead:
      need = kOwnerRead;
      break;
    case Access::kWrite:
      need = kOwnerWrite;
      break;
    case Access::kReadDirectory:
      need = kOwnerRead | kOwnerSearch;
      break;
    case Access::kWriteDirectory:
      need = kOwnerWrite | kOwnerSearch;
      break;
  }
  // Every needed bit must be set: mode 0600 for kReadDirectory needs 0500, has 0400 of it and
  // gives EACCES.
  return (n->mode & need) == need ? 0 : Fail(EACCES);
}

// The names given, renamed or removed in the directory since its last
// sync are kept from now on; those of the directories below are not.
int MemoryFileSystem::SyncDirectory(const std::string& host_path) {
  Node* n = NodeAt(host_path);
  if (n == nullptr) return -1;
  if (!n->IsDirectory()) return Fail(ENOTDIR);
  // Copies names and node pointers, not contents: a file whose own bytes were not synced comes
  // back empty after a crash.
  n->synced_entries = n->entries;
  return 0;
}

// The helpers of a test.

MemoryFileSystem::Node* MemoryFileSystem::MakeDirectoryPath(const std::string& path) {
  const PathNames p = SplitPath(path);
  // An empty path gives the working directory, which PutFile and PutOther need for a name alone.
  Node* dir = p.absolute ? root_ : cwd_;
  for (const std::string& name : p.names) {
    if (StepOverDots(dir, name)) continue;
    auto it = dir->entries.find(name);
    if (it == dir->entries.end()) {
      Node* made = NewNode(true, dir);
      dir->entries[name] = made;
      // Entered in both maps, so that a directory made for a test's set-up survives a crash
      // without a sync.
      dir->synced_entries[name] = made;
      Touch(*dir);
      dir = made;
    } else if (it->second->IsDirectory()) {
      dir = it->second;
    } else {
      throw std::runtime_error("not a directory: " + path);
    }
  }
  return dir;
}

void MemoryFileSystem::MakeDirectories(const std::string& path) { MakeDirectoryPath(path); }

namespace {

// The directory part of a path ("" for a name alone) and the name.
void SplitLast(const std::string& path, std::string& dir, std::string& name) {
  const size_t slash = path.rfind('/');
  // The slash stays with the directory: "/x" gives "/", the root, where an empty string would mean
  // the working directory.
  dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void MemoryFileSystem::PutFile(const std::string& path, const std::string& bytes) {
  const WallTime now = CurrentClock().CurrentTime();
  PutFile(path, bytes, now.seconds, now.nanoseconds);
}

void MemoryFileSystem::PutFile(const std::string& path, const std::string& bytes, long long mtime,
                               long mtime_nsec) {
  std::string dir_path, name;
  SplitLast(path, dir_path, name);
  if (name.empty() || name == "." || name == "..")
    throw std::runtime_error("no file name: " + path);
  Node* dir = MakeDirectoryPath(dir_path);
  // A new name gets a null entry here, which must be filled before anything walks the directory.
  // The reference stays valid, as map entries do not move.
  Node*& slot = dir->entries[name];
  if (slot == nullptr) {
    slot = NewNode(false, nullptr);
    Touch(*dir);
  } else if (slot->kind != NodeKind::kFile) {
    throw std::runtime_error("not a file: " + path);
  }
  slot->bytes = bytes;
  // Current and synced state get the same bytes and name, as if the file had been there for long.
  // Permissions are not asked.
  slot->synced_bytes = bytes;
  dir->synced_entries[name] = slot;
  // Set last, over the time that NewNode gave a new file.
  slot->mtime = mtime;
  slot->mtime_nsec = mtime_nsec;
}

void MemoryFileSystem::PutOther(const std::string& path) {
  std::string dir_path, name;
  SplitLast(path, dir_path, name);
  Node* dir = MakeDirectoryPath(dir_path);
  Node*& slot = dir->entries[name];
  if (slot != nullptr) throw std::runtime_error("taken: " + path);
  slot = NewNode(false, nullptr);
  // NewNode knows files and directories alone, so the kind is changed afterwards.
  slot->kind = NodeKind::kOther;
  dir->synced_entries[name] = slot;
  Touch(*dir);
}

void MemoryFileSystem::SetPermissions(const std::string& path, int mode) {
  Node* n = NodeAt(path);
  if (n == nullptr) throw std::runtime_error("no entry: " + path);
  // Replaces the whole mode. SimulateCrash does not undo it.
  n->mode = mode;
}

void MemoryFileSystem::SetModificationTime(const std::string& path, long long mtime,
                                           long mtime_nsec) {
  Node* n = NodeAt(path);
  if (n == nullptr) throw std::runtime_error("no entry: " + path);
  n->mtime = mtime;
  n->mtime_nsec = mtime_nsec;
}

std::optional<std::string> MemoryFileSystem::ReadBack(const std::string& path) const {
  Node* n = NodeAt(path);
  // An empty file gives an empty string, so it can be told from a missing one.
  if (n == nullptr || n->kind != NodeKind::kFile) return std::nullopt;
  return n->bytes;
}

std::vector<std::string> MemoryFileSystem::List(const std::string& dir) const {
  std::vector<std::string> names;
  Node* n = NodeAt(dir);
  if (n == nullptr || !n->IsDirectory()) return names;
  for (const auto& [name, node] : n->entries) names.push_back(name);
  return names;
}

std::map<std::string, std::string> MemoryFileSystem::Files(const std::string& dir) const {
  std::map<std::string, std::string> files;
  Node* top = NodeAt(dir);
  if (top == nullptr || !top->IsDirectory()) return files;
  // The keys start with `dir` as it was given: Files("/a") names a file "/a/b/c". An ending "/" is
  // not doubled, so "/" works too. Empty directories leave no trace in the result.
  std::vector<std::pair<std::string, Node*>> todo{{dir.ends_with("/") ? dir : dir + "/", top}};
  while (!todo.empty()) {
    // Copied, because pop_back destroys the element and emplace_back may move the others.
    auto [prefix, d] = todo.back();
    todo.pop_back();
    for (const auto& [name, node] : d->entries) {
      if (node->IsDirectory())
        todo.emplace_back(prefix + name + "/", node);
      else if (node->kind == NodeKind::kFile)
        files[prefix + name] = node->bytes;
    }
  }
  return files;
}

int MemoryFileSystem::WorkingDirectory(std::string& host_path) {
  std::string path;
  // Builds the path from its end: for "/b/c" first "/c", then "/b/c". As a node has no name, its
  // parent's entries are searched for it.
  for (const Node* n = cwd_; n != root_; n = n->parent) {
    const Node* up = n->parent;
    auto it = std::find_if(up->entries.begin(), up->entries.end(),
                           [n](const auto& e) { return e.second == n; });
    if (it == up->entries.end()) return Fail(ENOENT);  // removed meanwhile
    path = "/" + it->first + path;
  }
  host_path = path.empty() ? "/" : path;
  return 0;
}

int MemoryFileSystem::ChangeWorkingDirectory(const std::string& host_path) {
  Node* n = NodeAt(host_path);
  if (n == nullptr) return -1;
  if (!n->IsDirectory()) return Fail(ENOTDIR);
  if ((n->mode & kOwnerSearch) == 0) return Fail(EACCES);
  // Changed after the checks, so that a failure keeps the old working directory.
  cwd_ = n;
  return 0;
}

void MemoryFileSystem::SimulateCrash() {
  handles_.clear();
  // Goes through removed nodes as well: a removal that was not synced is undone, and the synced
  // names then lead to them again.
  for (auto& [inode, n] : nodes_) {
    n->lock_holder = 0;
    n->links = 0;
    if (n->kind == NodeKind::kFile) n->bytes = n->synced_bytes;
    if (n->IsDirectory()) n->entries = n->synced_entries;
  }
  // The names counted and the directories' parents set again from what
  // the root leads to now.
  root_->links = 2;
  std::vector<Node*> todo{root_};
  while (!todo.empty()) {
    Node* dir = todo.back();
    todo.pop_back();
    for (auto& [name, n] : dir->entries) {
      if (n->IsDirectory()) {
        // Takes back the parent set by a rename that was not synced.
        n->parent = dir;
        n->links = 2;
        todo.push_back(n);
      } else {
        // A file with two surviving names ends at 2; one that no name leads to stays at 0.
        ++n->links;
      }
    }
  }
}

void MemoryFileSystem::SetCurrentDirectory(const std::string& path) {
  Node* n = NodeAt(path);
  // Unlike ChangeWorkingDirectory this throws, and it does not ask for search permission.
  if (n == nullptr || !n->IsDirectory()) throw std::runtime_error("no directory: " + path);
  cwd_ = n;
}

}  // namespace vk
