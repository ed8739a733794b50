/*
 * Answers the programs' questions about directories, entries and disk space, and manages scratch
 * directories and read-write handles. Directory and entry work goes through CurrentFileSystem(),
 * so it follows whichever file system is current; syncing, disk sizes and update handles call the
 * host directly. An update handle is a plain descriptor that the caller owns from OpenUpdateHandle
 * until CloseUpdateHandle.
 */
#include "common/host/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <vector>

#include "common/host/file_system.h"

namespace vk {

std::string WorkingDirectory() {
  std::string path;
  return CurrentFileSystem().WorkingDirectory(path) == 0 ? path : std::string();
}

bool ChangeWorkingDirectory(const std::string& host_path) {
  return CurrentFileSystem().ChangeWorkingDirectory(host_path) == 0;
}

// The questions of entries go through the current file system.
bool EntryExists(const std::string& host_path) {
  EntryInfo st;
  return CurrentFileSystem().LookUpEntry(host_path, false, st) == 0;
}

bool IsReadableFile(const std::string& host_path) {
  return CurrentFileSystem().CheckAccess(host_path, Access::kRead) == 0;
}

bool IsReadableDirectory(const std::string& host_path) {
  FileSystem& fs = CurrentFileSystem();
  EntryInfo st;
  return fs.LookUpEntry(host_path, true, st) == 0 && st.kind == EntryKind::kDirectory &&
         fs.CheckAccess(host_path, Access::kReadDirectory) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  FileSystem& fs = CurrentFileSystem();
  EntryInfo sa, sb;
  // Both numbers are compared because an inode number is unique only within its own device.
  return fs.LookUpEntry(a, true, sa) == 0 && fs.LookUpEntry(b, true, sb) == 0 &&
         sa.device == sb.device && sa.inode == sb.inode;
}

void SyncAllDisks() { ::sync(); }

double DiskBytesTotal() {
  struct statvfs s;
  return statvfs(".", &s) == 0 ? static_cast<double>(s.f_blocks) * s.f_frsize : 0;
}

double DiskBytesFree() {
  struct statvfs s;
  // f_bavail counts the blocks open to ordinary users, leaving out those reserved for the
  // superuser. The product is formed in double, so a large disk cannot overflow it.
  return statvfs(".", &s) == 0 ? static_cast<double>(s.f_bavail) * s.f_frsize : 0;
}

namespace {

// The system's directory for temporary files, as the environment names it
// ("/tmp" when it names none).
std::string TemporaryFilesDirectory() {
  // The first variable that is set wins, even an empty one, which makes MakeScratchDirectory give
  // up. secure_getenv returns null in a set-user-ID program, which then gets "/tmp".
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
    if (const char* dir = ::secure_getenv(name)) return dir;
  return "/tmp";
}

}  // namespace

// Made and removed through the current file system, so that a test
// conversion runs on the in-memory twin as on the disk.
std::string MakeScratchDirectory(const std::string& prefix) {
  const std::string base = TemporaryFilesDirectory();
  if (base.empty()) return {};
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 pick{std::random_device{}()};
  // Both bounds are inclusive and sizeof counts the closing null: 63 - 2 = 61 is the index of the
  // last of 62 characters.
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = base + "/" + prefix + "-";
    for (int i = 0; i < 6; ++i) path += kLetters[letter(pick)];
    if (CurrentFileSystem().MakeDirectory(path) == 0) return path;
    // Only a name already taken is worth another draw; other errors would most likely repeat.
    if (errno != EEXIST) return {};
  }
  return {};
}

void RemoveTree(const std::string& host_path) {
  FileSystem& fs = CurrentFileSystem();
  std::vector<std::string> names;
  // The names are collected before the first removal, so deleting entries cannot disturb the
  // listing.
  if (fs.ListDirectory(host_path, names) == 0) {
    for (const std::string& name : names) {
      if (name == "." || name == "..") continue;
      const std::string path = host_path + "/" + name;
      EntryInfo info;
      // Links are not followed here: a link to a directory is removed as an entry, and the tree it
      // points to stays untouched.
      if (fs.LookUpEntry(path, false, info) == 0 && info.kind == EntryKind::kDirectory)
        RemoveTree(path);
      else
        fs.Remove(path);
    }
  }
  fs.RemoveDirectory(host_path);
}

IoResult OpenUpdateHandle(const std::string& host_path, bool create, int& handle) {
  // The process's umask narrows mode 0666 for a new file. Without `create` a missing file is a
  // failure.
  handle = create ? ::open(host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666)
                  : ::open(host_path.c_str(), O_RDWR);
  return handle < 0 ? IoResult::LastFailure() : IoResult();
}

IoResult ReadUpdateHandle(int handle, void* memory, long long count) {
  // Reading fewer bytes than asked, or none at the end of the file, counts as success, and the
  // number read is not passed on.
  if (::read(handle, memory, static_cast<size_t>(count)) < 0) return IoResult::LastFailure();
  return {};
}

IoResult WriteUpdateHandle(int handle, const void* memory, long long count) {
  if (::write(handle, memory, static_cast<size_t>(count)) != count)
    return IoResult::ShortWriteFailure();
  return {};
}

void CloseUpdateHandle(int handle) { ::close(handle); }

}  // namespace vk
