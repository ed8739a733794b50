#include "common/host/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  f_ = std::fopen(host_.c_str(), "rb");
  if (!f_) ThrowErrno(errno, path_);
  std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
}

void InFile::Close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

bool InFile::ReadLine(std::string& line) {
  line.clear();
  if (!f_) return false;
  int c = std::getc(f_);
  if (c == EOF) {
    if (std::ferror(f_)) ThrowErrno(errno ? errno : EIO, path_);
    return false;
  }
  for (;;) {
    if (c == EOF) return true;
    if (c == '\r') {
      int d = std::getc(f_);
      if (d != '\n' && d != EOF) std::ungetc(d, f_);
      return true;
    }
    if (c == '\n') return true;
    line += static_cast<char>(c);
    c = std::getc(f_);
  }
}

size_t InFile::Read(char* buf, size_t n) {
  if (!f_) return 0;
  size_t got = std::fread(buf, 1, n, f_);
  if (got < n && std::ferror(f_)) ThrowErrno(errno ? errno : EIO, path_);
  return got;
}

long long InFile::Tell() { return f_ ? static_cast<long long>(ftello(f_)) : 0; }

void InFile::Seek(long long offset) {
  if (f_ && fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0) ThrowErrno(errno, path_);
}

bool InFile::AtEnd() {
  if (!f_) return true;
  int c = std::getc(f_);
  if (c == EOF) return true;
  std::ungetc(c, f_);
  return false;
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
