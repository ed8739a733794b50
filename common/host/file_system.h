// The file operations of the host, behind one interface that every file
// the programs read or write goes through: the host's own, or a wrapper
// that a test installs to make one chosen operation fail as a full disk or
// a broken disk would, or to stop the program there as a crash or a kill
// would. Paths are host paths; handles are small integers of the file
// system that opened them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vk {

// How a file is opened for writing: from the start (replacing it),
// appending, or created new (failing with EEXIST when the name is taken);
// created new for the owner alone (0600 whatever the umask: a message
// that carries a password).
enum class WriteMode { kCreate, kAppend, kCreateNew, kCreateNewPrivate };

// True for the two modes that create a new file only.
inline bool CreatesNew(WriteMode mode) {
  return mode == WriteMode::kCreateNew || mode == WriteMode::kCreateNewPrivate;
}

// What a look-up tells of an entry.
enum class EntryKind { kRegular, kDirectory, kOther };
struct EntryInfo {
  EntryKind kind = EntryKind::kOther;
  bool owner_writable = false;  // the owner may write it
  long long size = 0;
  // The modification time: seconds since 1970 and nanoseconds.
  long long mtime = 0;
  long mtime_nsec = 0;
  // The identity: a file renamed into the entry's place has another.
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// One entry of a directory listing.
struct ListedEntry {
  std::string name;
  EntryInfo info;
};

// The access checks for this process: a file to read, a file to write, a
// directory to list and open files in, a directory to create and remove
// entries in.
enum class Access { kRead, kWrite, kReadDirectory, kWriteDirectory };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Every operation returns -1 and sets errno when it fails.
  // A handle for reading.
  virtual int OpenForReading(const std::string& host_path) = 0;
  // A handle for writing; a new file gets the permissions 0666 less umask
  // (kCreateNewPrivate: 0600). A symbolic link under the name is never
  // followed (ELOOP), and a file that has a second name is not opened for
  // writing (EMLINK): nothing is written through a link put under a name
  // the programs write.
  virtual int OpenForWriting(const std::string& host_path, WriteMode mode) = 0;
  // The number of bytes read (0 at the end of the file) or written.
  virtual long long ReadBytes(int handle, char* buf, size_t n) = 0;
  virtual long long WriteBytes(int handle, const char* bytes, size_t n) = 0;
  virtual int SeekTo(int handle, long long offset) = 0;
  // Forces the written bytes of the handle onto the disk.
  virtual int SyncHandle(int handle) = 0;
  // Starts writing the handle's written bytes to the disk and returns
  // without waiting for them: a SyncHandle later has little left to wait
  // for. It makes nothing durable and reports no error of the disk (the
  // sync does); a file system with nothing to start returns 0.
  virtual int StartWriteback(int handle);
  virtual int CloseHandle(int handle) = 0;
  // Takes the advisory lock of the file for this process; without
  // `wait` a lock held elsewhere fails at once with EWOULDBLOCK. The lock
  // goes with the handle's closing.
  virtual int LockHandle(int handle, bool wait) = 0;
  // A handle to take the lock of the file at the path with: an existing
  // file is opened for reading, a missing one created new. Never through
  // a symbolic link under the name (ELOOP). By LookUpEntry and the opening
  // calls unless a file system has a way of its own.
  virtual int OpenLockFile(const std::string& host_path);
  // Renames `from` to `to`, replacing a file `to` in one step.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Gives the file `from` the second name `to`; fails with EEXIST when
  // `to` is taken. With Remove of `from` this places a finished file under
  // a name that must not be taken over.
  virtual int Link(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& host_path) = 0;
  // Makes the directory, for this user alone (0700); fails with EEXIST
  // when the name is taken. A file system that makes no directories fails
  // with ENOSYS.
  virtual int MakeDirectory(const std::string& host_path);
  // Removes the directory, which is empty (ENOTEMPTY otherwise); the same
  // ENOSYS as MakeDirectory.
  virtual int RemoveDirectory(const std::string& host_path);
  // The number of names the file has (1 for an ordinary file).
  virtual int NameCount(const std::string& host_path) = 0;
  // What the entry at the path is; `follow_links`: of what a symbolic link
  // leads to, else of the link itself.
  virtual int LookUpEntry(const std::string& host_path, bool follow_links, EntryInfo& info) = 0;
  // The same for the file an open handle reads or writes.
  virtual int LookUpHandle(int handle, EntryInfo& info) = 0;
  // The names in the directory, "." and ".." among them, in the
  // directory's order.
  virtual int ListDirectory(const std::string& host_path, std::vector<std::string>& names) = 0;
  // 0 when this process may use the entry so.
  virtual int CheckAccess(const std::string& host_path, Access access) = 0;
  // Forces the names given, renamed or removed in the directory onto the
  // disk, so that a file put in place outlasts a power loss.
  virtual int SyncDirectory(const std::string& host_path) = 0;
  // The entries of the directory whose names `wanted` takes ("." and ".."
  // are asked about too), in the directory's order, each with what
  // LookUpEntry tells of what it leads to (of a link that leads nowhere:
  // of the link); an entry that cannot be looked up is left out. By
  // ListDirectory and LookUpEntry unless a file system has a faster way.
  virtual int ListEntries(const std::string& host_path,
                          const std::function<bool(const std::string&)>& wanted,
                          std::vector<ListedEntry>& out);
  // The directory relative paths count from, as an absolute path, and
  // making another directory that one.
  virtual int WorkingDirectory(std::string& host_path) = 0;
  virtual int ChangeWorkingDirectory(const std::string& host_path) = 0;
};

// The file system of the host.
FileSystem& HostFileSystem();
// The file system every file operation goes through: the host's unless a
// test installed another.
FileSystem& CurrentFileSystem();
// Makes `fs` the current file system (nullptr: the host's again) and
// returns the one before.
FileSystem* InstallFileSystem(FileSystem* fs);

// A file system that passes every operation to `base`: a wrapper derives
// from it and overrides only the operations it changes or counts.
class ForwardingFileSystem : public FileSystem {
 public:
  // `base` is the file system the operations go to.
  explicit ForwardingFileSystem(FileSystem& base) : base_(base) {}

  int OpenForReading(const std::string& host_path) override;
  int OpenForWriting(const std::string& host_path, WriteMode mode) override;
  long long ReadBytes(int handle, char* buf, size_t n) override;
  long long WriteBytes(int handle, const char* bytes, size_t n) override;
  int SeekTo(int handle, long long offset) override;
  int SyncHandle(int handle) override;
  int StartWriteback(int handle) override;
  int CloseHandle(int handle) override;
  int LockHandle(int handle, bool wait) override;
  int OpenLockFile(const std::string& host_path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int Remove(const std::string& host_path) override;
  int MakeDirectory(const std::string& host_path) override;
  int RemoveDirectory(const std::string& host_path) override;
  int NameCount(const std::string& host_path) override;
  int LookUpEntry(const std::string& host_path, bool follow_links, EntryInfo& info) override;
  int LookUpHandle(int handle, EntryInfo& info) override;
  int ListDirectory(const std::string& host_path, std::vector<std::string>& names) override;
  int CheckAccess(const std::string& host_path, Access access) override;
  int SyncDirectory(const std::string& host_path) override;
  int ListEntries(const std::string& host_path,
                  const std::function<bool(const std::string&)>& wanted,
                  std::vector<ListedEntry>& out) override;
  int WorkingDirectory(std::string& host_path) override;
  int ChangeWorkingDirectory(const std::string& host_path) override;

 private:
  FileSystem& base_;
};

// A file system that passes every operation to `base` and injects one
// fault: the Nth write fails with an error number (ENOSPC for a full
// disk), the Nth read fails (EIO), the Nth listing of a directory fails
// (EIO), the Nth sync fails (EIO), or the program ends at the Nth change of
// the disk before it happens, as a crash or a kill would end it. Writes
// are the openings for writing, the writes, renames and links; the changes
// counted for the crash are these and the removals. A directory made counts
// as a write, a directory removed as a removal. Look-ups and access checks
// pass uncounted, and so does starting a writeback (it makes nothing
// durable: the sync after it is the point that fails).
//
// The disk can also be cut off at the Nth step, the steps being the
// changes and the syncs: that step and every change and sync after it
// fail (EIO) without reaching the base, so that a program running on in
// the same process leaves the base as it stood when the power went. A
// file system that forgets what was never synced then shows what a crash
// at that point leaves (MemoryFileSystem::SimulateCrash).
class FaultyFileSystem : public ForwardingFileSystem {
 public:
  // The exit status of a program ended by CrashAtChange.
  static constexpr int kCrashStatus = 86;

  explicit FaultyFileSystem(FileSystem& base) : ForwardingFileSystem(base) {}
  void FailWrite(long long n, int err);
  void FailRead(long long n, int err);
  // The Nth reading of a directory's names (a listing, with or without
  // the look-ups of its entries) fails.
  void FailListing(long long n, int err);
  // The Nth forcing onto the disk, of a file or of a directory, fails
  // (EIO: the disk could not take what was written).
  void FailSync(long long n, int err);
  void CrashAtChange(long long n);
  void CutOffAtStep(long long n);
  // Counts so far; a run without a fault tells how many points there are.
  long long writes() const { return writes_; }
  long long reads() const { return reads_; }
  long long listings() const { return listings_; }
  long long syncs() const { return syncs_; }
  long long changes() const { return changes_; }
  long long steps() const { return steps_; }
  // True once the fault has been injected.
  bool fired() const { return fired_; }

  int OpenForWriting(const std::string& host_path, WriteMode mode) override;
  long long ReadBytes(int handle, char* buf, size_t n) override;
  long long WriteBytes(int handle, const char* bytes, size_t n) override;
  int SyncHandle(int handle) override;
  // Of the look-ups and openings above, so that creating the lock file
  // counts as a write.
  int OpenLockFile(const std::string& host_path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int Remove(const std::string& host_path) override;
  int MakeDirectory(const std::string& host_path) override;
  int RemoveDirectory(const std::string& host_path) override;
  int ListDirectory(const std::string& host_path, std::vector<std::string>& names) override;
  int SyncDirectory(const std::string& host_path) override;
  int ListEntries(const std::string& host_path,
                  const std::function<bool(const std::string&)>& wanted,
                  std::vector<ListedEntry>& out) override;

 private:
  // Counts the operation; false (errno `err`) when it is the `fail_at`th.
  bool Pass(long long& count, long long fail_at, int err);
  // False (errno set) when the counted operation is to fail.
  bool PassWrite();
  // False (errno set) when the counted sync is to fail.
  bool PassSync();
  // False (errno set) when the change is not to reach the base.
  bool PassChange();
  void CountChange();
  // Counts the step; false (EIO) from the step the disk is cut off at on.
  bool PassStep();

  long long fail_write_ = 0, fail_read_ = 0, fail_listing_ = 0, fail_sync_ = 0, crash_at_ = 0,
            cut_at_ = 0;
  int write_err_ = 0, read_err_ = 0, listing_err_ = 0, sync_err_ = 0;
  long long writes_ = 0, reads_ = 0, listings_ = 0, syncs_ = 0, changes_ = 0, steps_ = 0;
  bool fired_ = false, cut_off_ = false;
};

}  // namespace vk
