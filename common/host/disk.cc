#include "common/host/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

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
  return statvfs(".", &s) == 0 ? static_cast<double>(s.f_bavail) * s.f_frsize : 0;
}

std::string MakeScratchDirectory(const std::string& prefix) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  std::string tmpl = base.string() + "/" + prefix + "-XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

void RemoveTree(const std::string& host_path) {
  std::error_code ec;
  std::filesystem::remove_all(host_path, ec);
}

IoResult OpenUpdateHandle(const std::string& host_path, bool create, int& handle) {
  handle = create ? ::open(host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666)
                  : ::open(host_path.c_str(), O_RDWR);
  return handle < 0 ? IoResult::LastFailure() : IoResult();
}

IoResult ReadUpdateHandle(int handle, void* memory, long long count) {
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
