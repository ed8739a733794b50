// A file system held in memory, for tests: directories and files with
// their bytes, modification times from the current clock, identities and
// name counts, and the errors of the host's file system where the programs
// look at them (ENOENT, ENOTDIR, EISDIR, EEXIST, EACCES). Installed with
// InstallFileSystem, it stands in for the disk under every file routine.
// Paths are host paths: "/" separates, a path without a leading "/" counts
// from the current directory ("/" unless set). There are no symbolic links.
// Like a disk, it keeps per file how far it was synced and per directory
// which of its names were: a simulated crash forgets the rest.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/host/file_system.h"

namespace vk {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // The helpers of a test. Each throws std::runtime_error when the path
  // cannot be used (a missing directory on the way, a file in its place).
  // Creates the directory and those above it that are missing.
  void MakeDirectories(const std::string& path);
  // Puts a regular file with `bytes` (its directories are made), modified
  // now or at the given time.
  void PutFile(const std::string& path, const std::string& bytes);
  void PutFile(const std::string& path, const std::string& bytes, long long mtime,
               long mtime_nsec = 0);
  // Puts an entry that is neither a file nor a directory (a pipe, a device).
  void PutOther(const std::string& path);
  // Sets the permission bits (0444: read-only, 0: unreadable).
  void SetPermissions(const std::string& path, int mode);
  void SetModificationTime(const std::string& path, long long mtime, long mtime_nsec = 0);
  // The bytes of the regular file at `path`, or nothing when there is none.
  std::optional<std::string> ReadBack(const std::string& path) const;
  // The names in the directory in its order, without "." and "..".
  std::vector<std::string> List(const std::string& dir) const;
  // Every regular file below `dir` with its bytes, by its path.
  std::map<std::string, std::string> Files(const std::string& dir = "/") const;
  // The directory relative paths count from.
  void SetCurrentDirectory(const std::string& path);
  // What a crash or a power loss leaves: every file as its last sync left
  // it (a file never synced is empty), every directory with the names its
  // last sync found in it (a name given since is gone, a name renamed or
  // removed since is back where it was). Every handle and lock is gone.
  // What the helpers above put counts as synced.
  void SimulateCrash();
  // Handles open now (a test of closing).
  size_t open_handles() const { return handles_.size(); }
  // The device number of every entry's identity: another for every file
  // system made, so that nothing known of one is taken for another.
  unsigned long long device() const { return device_; }

  int OpenForReading(const std::string& host_path) override;
  int OpenForWriting(const std::string& host_path, WriteMode mode) override;
  long long ReadBytes(int handle, char* buf, size_t n) override;
  long long WriteBytes(int handle, const char* bytes, size_t n) override;
  int SeekTo(int handle, long long offset) override;
  int SyncHandle(int handle) override;
  int StartWriteback(int handle) override;
  int CloseHandle(int handle) override;
  int LockHandle(int handle, bool wait) override;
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
  int WorkingDirectory(std::string& host_path) override;
  int ChangeWorkingDirectory(const std::string& host_path) override;

 private:
  struct Node;
  struct Handle;
  // Where a path leads: the directory that holds its last name, the name,
  // and the node under it (nullptr when there is none). `error` is set
  // when the path cannot even be followed to its directory.
  struct Place {
    Node* dir = nullptr;
    std::string name;
    Node* node = nullptr;
    int error = 0;
  };

  Place Find(const std::string& path) const;
  // The node at `path`, or nullptr with errno set.
  Node* NodeAt(const std::string& path) const;
  Node* NewNode(bool directory, Node* parent);
  void Touch(Node& n);
  // Opens a handle as `h` describes it; returns its number.
  int NewHandle(const Handle& h);
  Handle* HandleOf(int handle);
  // The directory `path` with its parents; throws when it cannot be made.
  Node* MakeDirectoryPath(const std::string& path);
  void Fill(const Node& n, EntryInfo& info) const;

  std::map<unsigned long long, std::unique_ptr<Node>> nodes_;
  unsigned long long device_;
  Node* root_ = nullptr;
  Node* cwd_ = nullptr;
  unsigned long long next_inode_ = 2;
  std::map<int, std::unique_ptr<Handle>> handles_;
  int next_handle_ = 3;
};

}  // namespace vk
