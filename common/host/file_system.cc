/*
 * Carries out file operations through one replaceable object. CurrentFileSystem hands out the
 * system-call implementation unless InstallFileSystem has put another in its place.
 * ForwardingFileSystem passes calls to the object it wraps; FaultyFileSystem builds on it with
 * gate methods that count an operation first and then let it through, refuse it with an errno, or
 * end the process. FileSystem itself supplies fallbacks, two of them composed from its other
 * virtual calls, so overrides of those calls take effect inside them. Failure is -1 with errno
 * set, so cleanup on an error path must not disturb errno.
 */
#include "common/host/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vk {
namespace {

// Shared by the look-ups by path, by handle and by listing, so the same file gives the same device
// and inode whichever way it is reached. Pipes, sockets, devices and a link looked at without
// following it all become kOther.
void FillInfo(const struct stat& st, EntryInfo& info) {
  info.kind = S_ISREG(st.st_mode)   ? EntryKind::kRegular
              : S_ISDIR(st.st_mode) ? EntryKind::kDirectory
                                    : EntryKind::kOther;
  // Only the owner's permission bit, whoever runs the process; CheckAccess answers for the process
  // itself.
  info.owner_writable = (st.st_mode & S_IWUSR) != 0;
  info.size = static_cast<long long>(st.st_size);
  info.mtime = static_cast<long long>(st.st_mtim.tv_sec);
  info.mtime_nsec = st.st_mtim.tv_nsec;
  info.device = static_cast<unsigned long long>(st.st_dev);
  info.inode = static_cast<unsigned long long>(st.st_ino);
}

class Host : public FileSystem {
 public:
  int OpenForReading(const std::string& host_path) override {
    return ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  int OpenForWriting(const std::string& host_path, WriteMode mode) override {
    // A symbolic link under the name is never followed; a new file is
    // never one that another name shares.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (mode == WriteMode::kAppend) flags |= O_APPEND;
    // With O_EXCL the open succeeds only if it made the file, so the link and size checks below
    // are not needed here. The umask can only take bits away, and 0600 holds none for group or
    // others.
    if (CreatesNew(mode))
      return ::open(host_path.c_str(), flags | O_EXCL,
                    mode == WriteMode::kCreateNewPrivate ? 0600 : 0666);
    // O_TRUNC is left out on purpose: it would empty the file during the open, before its link
    // count can be looked at. A 10-byte file with two names is opened here, found to have st_nlink
    // 2, and closed with its 10 bytes intact.
    const int fd = ::open(host_path.c_str(), flags, 0666);
    if (fd < 0) return -1;
    // A file with a second name (a hard link put under the name) would be
    // changed under that name too: it is not written, not even emptied.
    struct stat st;
    // Holds the error across the close below, which may set errno itself.
    int err = 0;
    // The order matters: emptying comes last, once the file is known to have one name. It applies
    // to kCreate alone, and a new or already empty file skips it. Something that is not a regular
    // file is neither refused nor truncated.
    if (::fstat(fd, &st) != 0)
      err = errno;
    else if (S_ISREG(st.st_mode) && st.st_nlink > 1)
      err = EMLINK;
    else if (mode == WriteMode::kCreate && S_ISREG(st.st_mode) && st.st_size > 0 &&
             ::ftruncate(fd, 0) != 0)
      err = errno;
    if (err == 0) return fd;
    ::close(fd);
    errno = err;
    return -1;
  }
  int OpenLockFile(const std::string& host_path) override {
    // Opened for reading (taking the lock writes nothing), created new
    // when missing; never through a symbolic link, never blocking on a
    // pipe put under the name.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int fd = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0 || errno != ENOENT) return fd;
      const int made =
          ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      // EEXIST means the name appeared between the two opens; the second round then opens that
      // file for reading.
      if (made >= 0 || errno != EEXIST) return made;
    }
    // Reached when the name was missing at the open and taken at the creation in both rounds.
    errno = EEXIST;
    return -1;
  }
  long long ReadBytes(int handle, char* buf, size_t n) override {
    ssize_t r;
    // Only a signal that arrives before any byte was transferred causes a retry. A short count is
    // returned as it is, so a caller that needs all n bytes must loop.
    do {
      r = ::read(handle, buf, n);
    } while (r < 0 && errno == EINTR);
    return r;
  }
  long long WriteBytes(int handle, const char* bytes, size_t n) override {
    ssize_t r;
    // Retried as in ReadBytes. If 60 of 100 bytes are taken, the result is 60 and the caller has
    // to send the other 40.
    do {
      r = ::write(handle, bytes, n);
    } while (r < 0 && errno == EINTR);
    return r;
  }
  int SeekTo(int handle, long long offset) override {
    // lseek returns the new offset, which may not fit an int, so only its sign is used.
    return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
  }
  int SyncHandle(int handle) override { return ::fsync(handle); }
  int StartWriteback(int handle) override {
    // Offset 0 with length 0 covers the file from its start to its end.
    return ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  // Not retried on EINTR, unlike the calls above: Linux has released the descriptor by then, and
  // its number may already belong to another open file.
  int CloseHandle(int handle) override { return ::close(handle); }
  int LockHandle(int handle, bool wait) override {
    int r;
    do {
      // flock ties the lock to the open file, not to the process, so two separate opens of one
      // file exclude each other even within a process. A wait broken by a signal is taken up
      // again; EWOULDBLOCK leaves the loop.
      r = ::flock(handle, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (r < 0 && errno == EINTR);
    return r;
  }
  int Rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str());
  }
  int Link(const std::string& from, const std::string& to) override {
    return ::link(from.c_str(), to.c_str());
  }
  int Remove(const std::string& host_path) override { return ::unlink(host_path.c_str()); }
  int MakeDirectory(const std::string& host_path) override {
    return ::mkdir(host_path.c_str(), 0700);
  }
  int RemoveDirectory(const std::string& host_path) override { return ::rmdir(host_path.c_str()); }
  int NameCount(const std::string& host_path) override {
    struct stat st;
    // Follows a symbolic link, so the count is that of the file it leads to.
    if (::stat(host_path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_nlink);
  }
  int LookUpEntry(const std::string& host_path, bool follow_links, EntryInfo& info) override {
    struct stat st;
    if ((follow_links ? ::stat(host_path.c_str(), &st) : ::lstat(host_path.c_str(), &st)) != 0)
      return -1;
    FillInfo(st, info);
    return 0;
  }
  int LookUpHandle(int handle, EntryInfo& info) override {
    struct stat st;
    if (::fstat(handle, &st) != 0) return -1;
    FillInfo(st, info);
    return 0;
  }
  // Names are appended; what the vector held before stays.
  int ListDirectory(const std::string& host_path, std::vector<std::string>& names) override {
    DIR* d = ::opendir(host_path.c_str());
    if (!d) return -1;
    while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    return 0;
  }
  int CheckAccess(const std::string& host_path, Access access) override {
    int mode = 0;
    switch (access) {
      case Access::kRead:
        mode = R_OK;
        break;
      case Access::kWrite:
        mode = W_OK;
        break;
      case Access::kReadDirectory:
        // Listing needs the read bit, while reaching the files by name needs the search bit, X_OK;
        // creating and removing entries needs search as well as write.
        mode = R_OK | X_OK;
        break;
      case Access::kWriteDirectory:
        mode = W_OK | X_OK;
        break;
    }
    // access() judges by the real user and group IDs, not the effective ones.
    return ::access(host_path.c_str(), mode);
  }
  int SyncDirectory(const std::string& host_path) override {
    const int fd = ::open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int r = ::fsync(fd);
    // Saved because close may overwrite the errno of a failed fsync.
    const int e = errno;
    ::close(fd);
    errno = e;
    return r;
  }
  // Each wanted entry looked up relative to the open directory, without
  // walking the whole path again.
  int ListEntries(const std::string& host_path,
                  const std::function<bool(const std::string&)>& wanted,
                  std::vector<ListedEntry>& out) override {
    DIR* d = ::opendir(host_path.c_str());
    if (!d) return -1;
    // Belongs to the stream: closedir closes it, so it must not be closed separately.
    const int dir_fd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      ListedEntry entry;
      entry.name = e->d_name;
      // Asked before the look-up, so unwanted names cost no fstatat.
      if (!wanted(entry.name)) continue;
      struct stat st;
      // Tried first through a link, then on the link itself, so a dangling link is still listed,
      // as kOther. An entry removed since readdir fails both and is skipped.
      if (::fstatat(dir_fd, e->d_name, &st, 0) != 0 &&
          ::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      FillInfo(st, entry.info);
      out.push_back(std::move(entry));
    }
    ::closedir(d);
    return 0;
  }
  int WorkingDirectory(std::string& host_path) override {
    char buf[4096];
    // A path that does not fit with its terminating null fails with ERANGE, and host_path keeps
    // its old value.
    if (!::getcwd(buf, sizeof buf)) return -1;
    host_path = buf;
    return 0;
  }
  int ChangeWorkingDirectory(const std::string& host_path) override {
    return ::chdir(host_path.c_str());
  }
};

// Null stands for the host's file system. The object is not owned here, so whoever installs one
// must keep it alive until it is replaced.
FileSystem* current = nullptr;

}  // namespace

FileSystem& HostFileSystem() {
  static Host host;
  return host;
}

FileSystem& CurrentFileSystem() { return current != nullptr ? *current : HostFileSystem(); }

// The result is the raw pointer, null if the host's was in use; passing it back to this function
// restores the earlier state either way.
FileSystem* InstallFileSystem(FileSystem* fs) {
  FileSystem* before = current;
  current = fs;
  return before;
}

int ForwardingFileSystem::OpenForReading(const std::string& host_path) {
  return base_.OpenForReading(host_path);
}
int ForwardingFileSystem::OpenForWriting(const std::string& host_path, WriteMode mode) {
  return base_.OpenForWriting(host_path, mode);
}
long long ForwardingFileSystem::ReadBytes(int handle, char* buf, size_t n) {
  return base_.ReadBytes(handle, buf, n);
}
long long ForwardingFileSystem::WriteBytes(int handle, const char* bytes, size_t n) {
  return base_.WriteBytes(handle, bytes, n);
}
int ForwardingFileSystem::SeekTo(int handle, long long offset) {
  return base_.SeekTo(handle, offset);
}
int ForwardingFileSystem::SyncHandle(int handle) { return base_.SyncHandle(handle); }
// Forwarded although FileSystem has a default: inheriting that default would report success
// without the base starting anything.
int ForwardingFileSystem::StartWriteback(int handle) { return base_.StartWriteback(handle); }
int ForwardingFileSystem::CloseHandle(int handle) { return base_.CloseHandle(handle); }
int ForwardingFileSystem::LockHandle(int handle, bool wait) {
  return base_.LockHandle(handle, wait);
}
// The base runs its own version, so the look-ups and openings it makes inside do not come back
// through overrides in a class derived from this one.
int ForwardingFileSystem::OpenLockFile(const std::string& host_path) {
  return base_.OpenLockFile(host_path);
}
int ForwardingFileSystem::Rename(const std::string& from, const std::string& to) {
  return base_.Rename(from, to);
}
int ForwardingFileSystem::Link(const std::string& from, const std::string& to) {
  return base_.Link(from, to);
}
int ForwardingFileSystem::Remove(const std::string& host_path) { return base_.Remove(host_path); }
int ForwardingFileSystem::MakeDirectory(const std::string& host_path) {
  return base_.MakeDirectory(host_path);
}
int ForwardingFileSystem::RemoveDirectory(const std::string& host_path) {
  return base_.RemoveDirectory(host_path);
}
int ForwardingFileSystem::NameCount(const std::string& host_path) {
  return base_.NameCount(host_path);
}
int ForwardingFileSystem::LookUpEntry(const std::string& host_path, bool follow_links,
                                      EntryInfo& info) {
  return base_.LookUpEntry(host_path, follow_links, info);
}
int ForwardingFileSystem::LookUpHandle(int handle, EntryInfo& info) {
  return base_.LookUpHandle(handle, info);
}
int ForwardingFileSystem::ListDirectory(const std::string& host_path,
                                        std::vector<std::string>& names) {
  return base_.ListDirectory(host_path, names);
}
int ForwardingFileSystem::CheckAccess(const std::string& host_path, Access access) {
  return base_.CheckAccess(host_path, access);
}
int ForwardingFileSystem::SyncDirectory(const std::string& host_path) {
  return base_.SyncDirectory(host_path);
}
int ForwardingFileSystem::ListEntries(const std::string& host_path,
                                      const std::function<bool(const std::string&)>& wanted,
                                      std::vector<ListedEntry>& out) {
  return base_.ListEntries(host_path, wanted, out);
}
int ForwardingFileSystem::WorkingDirectory(std::string& host_path) {
  return base_.WorkingDirectory(host_path);
}
int ForwardingFileSystem::ChangeWorkingDirectory(const std::string& host_path) {
  return base_.ChangeWorkingDirectory(host_path);
}

// The number counts from the object's construction, not from this call: after 5 writes,
// FailWrite(7, ENOSPC) hits the second one from now. Counts are raised before they are compared,
// so 0 matches nothing and leaves the fault off. The other setters work alike.
void FaultyFileSystem::FailWrite(long long n, int err) {
  fail_write_ = n;
  write_err_ = err;
}

void FaultyFileSystem::FailRead(long long n, int err) {
  fail_read_ = n;
  read_err_ = err;
}

void FaultyFileSystem::FailListing(long long n, int err) {
  fail_listing_ = n;
  listing_err_ = err;
}

void FaultyFileSystem::FailSync(long long n, int err) {
  fail_sync_ = n;
  sync_err_ = err;
}

void FaultyFileSystem::CrashAtChange(long long n) { crash_at_ = n; }
void FaultyFileSystem::CutOffAtStep(long long n) { cut_at_ = n; }

// Equality makes the fault a single one: with fail_at 3, calls 1 and 2 pass, call 3 fails, and
// call 4 passes again.
bool FaultyFileSystem::Pass(long long& count, long long fail_at, int err) {
  if (++count != fail_at) return true;
  fired_ = true;
  errno = err;
  return false;
}

// Unlike Pass, this latches: once cut_off_ is set, later steps are refused too, though still
// counted.
bool FaultyFileSystem::PassStep() {
  if (++steps_ == cut_at_) {
    fired_ = true;
    cut_off_ = true;
  }
  if (!cut_off_) return true;
  errno = EIO;
  return false;
}

// The step comes first, so after a cut-off the sync is refused before syncs_ is raised.
bool FaultyFileSystem::PassSync() { return PassStep() && Pass(syncs_, fail_sync_, sync_err_); }

void FaultyFileSystem::CountChange() {
  if (++changes_ == crash_at_) {
    // Nothing of the program runs on: no buffer is written, no file
    // closed or removed, no handler reports.
    ::_exit(kCrashStatus);
  }
}

// The change is counted ahead of the step, so a crash point still takes effect once the disk is
// cut off, and the process ends before the operation reaches the base.
bool FaultyFileSystem::PassChange() {
  CountChange();
  return PassStep();
}

// One write raises changes_, steps_ and, if not cut off, writes_. The sequence write, remove,
// sync, write ends with writes 2, changes 3, syncs 1 and steps 4.
bool FaultyFileSystem::PassWrite() {
  return PassChange() && Pass(writes_, fail_write_, write_err_);
}

// Refused before the base is asked, so a failed opening neither creates nor empties a file.
int FaultyFileSystem::OpenForWriting(const std::string& host_path, WriteMode mode) {
  return PassWrite() ? ForwardingFileSystem::OpenForWriting(host_path, mode) : -1;
}

// A read is not a step, so reading goes on after the disk is cut off.
long long FaultyFileSystem::ReadBytes(int handle, char* buf, size_t n) {
  return Pass(reads_, fail_read_, read_err_) ? ForwardingFileSystem::ReadBytes(handle, buf, n) : -1;
}

long long FaultyFileSystem::WriteBytes(int handle, const char* bytes, size_t n) {
  return PassWrite() ? ForwardingFileSystem::WriteBytes(handle, bytes, n) : -1;
}

int FaultyFileSystem::SyncHandle(int handle) {
  return PassSync() ? ForwardingFileSystem::SyncHandle(handle) : -1;
}

// Skips ForwardingFileSystem on purpose: the generic version calls this object's virtual
// OpenForWriting, which counts the creation and can fail it.
int FaultyFileSystem::OpenLockFile(const std::string& host_path) {
  return FileSystem::OpenLockFile(host_path);
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  return PassWrite() ? ForwardingFileSystem::Rename(from, to) : -1;
}

int FaultyFileSystem::Link(const std::string& from, const std::string& to) {
  return PassWrite() ? ForwardingFileSystem::Link(from, to) : -1;
}

// Passes the change gate but not the write gate, so FailWrite cannot hit it; a crash or a cut-off
// can.
int FaultyFileSystem::Remove(const std::string& host_path) {
  return PassChange() ? ForwardingFileSystem::Remove(host_path) : -1;
}

int FaultyFileSystem::MakeDirectory(const std::string& host_path) {
  return PassWrite() ? ForwardingFileSystem::MakeDirectory(host_path) : -1;
}

int FaultyFileSystem::RemoveDirectory(const std::string& host_path) {
  return PassChange() ? ForwardingFileSystem::RemoveDirectory(host_path) : -1;
}

int FaultyFileSystem::SyncDirectory(const std::string& host_path) {
  return PassSync() ? ForwardingFileSystem::SyncDirectory(host_path) : -1;
}

int FaultyFileSystem::ListDirectory(const std::string& host_path, std::vector<std::string>& names) {
  return Pass(listings_, fail_listing_, listing_err_)
             ? ForwardingFileSystem::ListDirectory(host_path, names)
             : -1;
}

// Shares its count with ListDirectory. Going to the base, not to the generic version, keeps one
// call at one listing, since the generic one would come back through ListDirectory and count
// again.
int FaultyFileSystem::ListEntries(const std::string& host_path,
                                  const std::function<bool(const std::string&)>& wanted,
                                  std::vector<ListedEntry>& out) {
  return Pass(listings_, fail_listing_, listing_err_)
             ? ForwardingFileSystem::ListEntries(host_path, wanted, out)
             : -1;
}

int FileSystem::StartWriteback(int) { return 0; }

int FileSystem::MakeDirectory(const std::string& /*host_path*/) {
  errno = ENOSYS;
  return -1;
}

int FileSystem::RemoveDirectory(const std::string& /*host_path*/) {
  errno = ENOSYS;
  return -1;
}

// Looks at the name without following a link, opens it, then compares device and inode to prove
// that both steps met the same file. A mismatch or a lost race to create the file gets one more
// round.
int FileSystem::OpenLockFile(const std::string& host_path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    EntryInfo named;
    if (LookUpEntry(host_path, false, named) != 0) {
      if (errno != ENOENT) return -1;
      const int made = OpenForWriting(host_path, WriteMode::kCreateNew);
      if (made >= 0 || errno != EEXIST) return made;
      continue;
    }
    // A symbolic link shows up as kOther here, since the look-up did not follow it. Directories
    // are turned away with the same ELOOP.
    if (named.kind != EntryKind::kRegular) {
      errno = ELOOP;
      return -1;
    }
    const int fd = OpenForReading(host_path);
    if (fd < 0) return -1;
    // The file opened is the entry looked at, not one a link put there
    // since leads to.
    EntryInfo opened;
    if (LookUpHandle(fd, opened) == 0 && opened.device == named.device &&
        opened.inode == named.inode)
      return fd;
    // Also reached when the handle could not be looked up: an unproven match counts as none.
    CloseHandle(fd);
  }
  errno = ELOOP;
  return -1;
}

// Reads all the names first, then looks up the wanted ones by full path, in the same order.
// Nothing is added to `out` if the listing fails.
int FileSystem::ListEntries(const std::string& host_path,
                            const std::function<bool(const std::string&)>& wanted,
                            std::vector<ListedEntry>& out) {
  std::vector<std::string> names;
  if (ListDirectory(host_path, names) != 0) return -1;
  std::string dir = host_path;
  // "/a" and "c" give "/a/c", and "/" gives "/c" without a doubled slash. An empty path stays
  // empty, so the name remains relative instead of landing under the root.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  for (std::string& name : names) {
    if (!wanted(name)) continue;
    ListedEntry entry;
    const std::string path = dir + name;
    if (LookUpEntry(path, true, entry.info) != 0 && LookUpEntry(path, false, entry.info) != 0)
      continue;
    // Moved only now, since the filter and the path above still needed the name.
    entry.name = std::move(name);
    out.push_back(std::move(entry));
  }
  return 0;
}

}  // namespace vk
