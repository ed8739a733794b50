#include "common/host/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/host/error.h"
#include "common/host/paths.h"

namespace vk {

InFile::~InFile() { Close(); }

void InFile::Open(std::string_view path) {
  path_ = std::string(path);
  OpenHost(HostPath(path));
}

void InFile::OpenHost(const std::string& host_path) {
  Close();
  host_ = host_path;
  if (path_.empty()) path_ = host_path;
  struct stat st;
  if (stat(host_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw RunError(kErrPathFileAccess, path_ + ": is a directory");
  fd_ = ::open(host_.c_str(), O_RDONLY);
  if (fd_ < 0) ThrowErrno(errno, path_);
  buf_.clear();
  pos_ = 0;
  buf_start_ = 0;
}

void InFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_.clear();
  pos_ = 0;
  buf_start_ = 0;
}

bool InFile::Fill() {
  if (fd_ < 0) return false;
  // Keep the unread bytes, append the next block.
  if (pos_ > 0) {
    buf_start_ += static_cast<long long>(pos_);
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const size_t old = buf_.size();
  buf_.resize(old + (1 << 16));
  ssize_t n;
  do {
    n = ::read(fd_, buf_.data() + old, 1 << 16);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int e = errno;
    buf_.resize(old);
    ThrowErrno(e, path_);
  }
  buf_.resize(old + static_cast<size_t>(n));
  return n > 0;
}

bool InFile::ReadLine(std::string& line) {
  line.clear();
  if (fd_ < 0) return false;
  if (pos_ >= buf_.size() && !Fill()) return false;
  size_t scanned = pos_;
  for (;;) {
    const char* base = buf_.data();
    const char* p = base + scanned;
    const char* end = base + buf_.size();
    while (p < end && *p != '\r' && *p != '\n') ++p;
    if (p < end) {
      size_t at = static_cast<size_t>(p - base);
      line.assign(buf_, pos_, at - pos_);
      pos_ = at + 1;
      if (*p == '\r') {
        // A LF right after the CR belongs to the same line end.
        if (pos_ >= buf_.size()) Fill();
        if (pos_ < buf_.size() && buf_[pos_] == '\n') ++pos_;
      }
      return true;
    }
    scanned = buf_.size() - pos_;
    if (!Fill()) {
      line.assign(buf_, pos_, std::string::npos);
      pos_ = buf_.size();
      return true;
    }
  }
}

size_t InFile::Read(char* out, size_t n) {
  if (fd_ < 0) return 0;
  size_t got = 0;
  while (got < n) {
    if (pos_ >= buf_.size() && !Fill()) break;
    size_t take = std::min(n - got, buf_.size() - pos_);
    std::memcpy(out + got, buf_.data() + pos_, take);
    pos_ += take;
    got += take;
  }
  return got;
}

long long InFile::Tell() { return fd_ >= 0 ? buf_start_ + static_cast<long long>(pos_) : 0; }

void InFile::Seek(long long offset) {
  if (fd_ < 0) return;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) ThrowErrno(errno, path_);
  buf_.clear();
  pos_ = 0;
  buf_start_ = offset;
}

bool InFile::AtEnd() {
  if (fd_ < 0) return true;
  return pos_ >= buf_.size() && !Fill();
}

OutFile::~OutFile() {
  if (f_) std::fclose(f_);
}

void OutFile::Open(std::string_view path, WriteMode mode) {
  path_ = std::string(path);
  if (!OpenHost(HostPath(path), mode)) ThrowErrno(EEXIST, path_);
}

bool OutFile::OpenHost(const std::string& host_path, WriteMode mode) {
  if (f_) Close();
  if (path_.empty()) path_ = host_path;
  int flags = O_WRONLY | O_CREAT;
  if (mode == WriteMode::kCreate) flags |= O_TRUNC;
  if (mode == WriteMode::kAppend) flags |= O_APPEND;
  if (mode == WriteMode::kCreateNew) flags |= O_EXCL;
  int fd = ::open(host_path.c_str(), flags, 0666);
  if (fd < 0) {
    if (mode == WriteMode::kCreateNew && errno == EEXIST) return false;
    ThrowErrno(errno, path_);
  }
  f_ = fdopen(fd, mode == WriteMode::kAppend ? "ab" : "wb");
  if (!f_) {
    int e = errno;
    ::close(fd);
    ThrowErrno(e, path_);
  }
  return true;
}

void OutFile::Write(std::string_view bytes) {
  if (!f_) throw RunError(kErrPathFileAccess, path_ + ": not open");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size())
    ThrowErrno(errno ? errno : EIO, path_);
}

void OutFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void OutFile::Close() {
  if (!f_) return;
  std::FILE* f = f_;
  f_ = nullptr;
  errno = 0;
  bool bad = std::fflush(f) != 0 || std::ferror(f);
  int e = errno;
  if (std::fclose(f) != 0 && !bad) {
    bad = true;
    e = errno;
  }
  if (bad) ThrowErrno(e ? e : EIO, path_);
}

bool PathExists(std::string_view path) {
  struct stat st;
  return stat(HostPath(path).c_str(), &st) == 0;
}

bool RemoveFile(std::string_view path) { return ::unlink(HostPath(path).c_str()) == 0; }

void WriteLineToFile(std::string_view path, int append, std::string_view text) {
  OutFile f(path, append ? WriteMode::kAppend : WriteMode::kCreate);
  f.WriteLine(text);
  f.Close();
}

}  // namespace vk
