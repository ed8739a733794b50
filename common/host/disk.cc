#include "common/host/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vk {

std::string WorkingDirectory() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool ChangeWorkingDirectory(const std::string& host_path) {
  return ::chdir(host_path.c_str()) == 0;
}

bool EntryExists(const std::string& host_path) {
  struct stat st;
  return ::lstat(host_path.c_str(), &st) == 0;
}

bool IsReadableFile(const std::string& host_path) {
  return ::access(host_path.c_str(), R_OK) == 0;
}

bool IsReadableDirectory(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(host_path.c_str(), R_OK | X_OK) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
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

int OpenUpdateHandle(const std::string& host_path, bool create) {
  return create ? ::open(host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666)
                : ::open(host_path.c_str(), O_RDWR);
}

long long ReadUpdateHandle(int handle, void* memory, long long count) {
  return ::read(handle, memory, static_cast<size_t>(count));
}

long long WriteUpdateHandle(int handle, const void* memory, long long count) {
  return ::write(handle, memory, static_cast<size_t>(count));
}

void CloseUpdateHandle(int handle) { ::close(handle); }

}  // namespace vk
