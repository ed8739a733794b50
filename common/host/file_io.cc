#include "common/host/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/host/error.h"
#include "common/host/paths.h"

namespace vk {

const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: list lines are some 75 bytes long.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

InFile::~InFile() { Close(); }

void InFile::Open(std::string_view path) {
  path_ = std::string(path);
  OpenHost(HostPath(path));
}

void InFile::OpenHost(const std::string& host_path, bool known_file) {
  Close();
  host_ = host_path;
  if (path_.empty()) path_ = host_path;
  fd_ = ::open(host_.c_str(), O_RDONLY);
  if (fd_ < 0) ThrowErrno(errno, path_);
  struct stat st;
  if (!known_file && fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    throw RunError(kErrPathFileAccess, path_ + ": is a directory");
  }
  if (!buf_) buf_.reset(new char[kBlock]);
}

void InFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  beg_ = end_ = 0;
  buf_start_ = 0;
  eof_ = false;
}

bool InFile::Fill() {
  if (fd_ < 0 || eof_) return false;
  buf_start_ += static_cast<long long>(end_);
  beg_ = end_ = 0;
  ssize_t n;
  do {
    n = ::read(fd_, buf_.get(), kBlock);
  } while (n < 0 && errno == EINTR);
  if (n < 0) ThrowErrno(errno, path_);
  end_ = static_cast<size_t>(n);
  eof_ = n == 0;
  return n > 0;
}

bool InFile::ReadLine(std::string& line) {
  line.clear();
  if (fd_ < 0) return false;
  bool any = false;
  for (;;) {
    if (beg_ == end_ && !Fill()) return any;
    any = true;
    const char* base = buf_.get();
    const char* e = base + end_;
    const char* p = FindLineEnd(base + beg_, e);
    line.append(base + beg_, static_cast<size_t>(p - (base + beg_)));
    if (p == e) {
      beg_ = end_;
      continue;
    }
    const bool cr = *p == '\r';
    beg_ = static_cast<size_t>(p - base) + 1;
    if (cr) {
      // A LF right after the CR belongs to the same line end.
      if (beg_ == end_) Fill();
      if (beg_ < end_ && buf_[beg_] == '\n') ++beg_;
    }
    return true;
  }
}

size_t InFile::Read(char* out, size_t n) {
  if (fd_ < 0) return 0;
  size_t got = 0;
  while (got < n) {
    if (beg_ == end_) {
      if (eof_) break;
      if (n - got >= kBlock) {
        // A large read goes straight into the caller's memory.
        ssize_t r;
        do {
          r = ::read(fd_, out + got, n - got);
        } while (r < 0 && errno == EINTR);
        if (r < 0) ThrowErrno(errno, path_);
        if (r == 0) {
          eof_ = true;
          break;
        }
        // The buffer is left empty at the new file position.
        buf_start_ += static_cast<long long>(end_) + r;
        beg_ = end_ = 0;
        got += static_cast<size_t>(r);
        continue;
      }
      if (!Fill()) break;
    }
    size_t take = std::min(n - got, end_ - beg_);
    std::memcpy(out + got, buf_.get() + beg_, take);
    beg_ += take;
    got += take;
  }
  return got;
}

long long InFile::Tell() { return fd_ >= 0 ? buf_start_ + static_cast<long long>(beg_) : 0; }

void InFile::Seek(long long offset) {
  if (fd_ < 0) return;
  // A place within the bytes read last is taken from them.
  if (offset >= buf_start_ && offset <= buf_start_ + static_cast<long long>(end_) && end_ > 0) {
    beg_ = static_cast<size_t>(offset - buf_start_);
    return;
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) ThrowErrno(errno, path_);
  eof_ = false;
  beg_ = end_ = 0;
  buf_start_ = offset;
}

bool InFile::AtEnd() {
  if (fd_ < 0) return true;
  return beg_ == end_ && !Fill();
}

OutFile::~OutFile() {
  if (fd_ < 0) return;
  try {
    Drain();
  } catch (const RunError&) {
    // A file abandoned by a failure keeps what could be written.
  }
  ::close(fd_);
}

void OutFile::Open(std::string_view path, WriteMode mode) {
  path_ = std::string(path);
  if (!OpenHost(HostPath(path), mode)) ThrowErrno(EEXIST, path_);
}

bool OutFile::OpenHost(const std::string& host_path, WriteMode mode) {
  if (fd_ >= 0) Close();
  if (path_.empty()) path_ = host_path;
  int flags = O_WRONLY | O_CREAT;
  if (mode == WriteMode::kCreate) flags |= O_TRUNC;
  if (mode == WriteMode::kAppend) flags |= O_APPEND;
  if (mode == WriteMode::kCreateNew) flags |= O_EXCL;
  fd_ = ::open(host_path.c_str(), flags, 0666);
  if (fd_ < 0) {
    if (mode == WriteMode::kCreateNew && errno == EEXIST) return false;
    ThrowErrno(errno, path_);
  }
  NoteEntryCreated(host_path);
  buf_.clear();
  return true;
}

void OutFile::Drain() {
  size_t done = 0;
  while (done < buf_.size()) {
    ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : ENOSPC;
      buf_.erase(0, done);
      ThrowErrno(e, path_);
    }
    done += static_cast<size_t>(n);
  }
  buf_.clear();
}

void OutFile::Write(std::string_view bytes) {
  if (fd_ < 0) throw RunError(kErrPathFileAccess, path_ + ": not open");
  buf_.append(bytes);
  if (buf_.size() >= (1u << 16)) Drain();
}

void OutFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void OutFile::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  try {
    Drain();
  } catch (const RunError&) {
    fd_ = -1;
    ::close(fd);
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0) ThrowErrno(errno, path_);
}

bool PathExists(std::string_view path) {
  struct stat st;
  return stat(HostPath(path).c_str(), &st) == 0;
}

bool RemoveFile(std::string_view path) {
  const std::string host = HostPath(path);
  if (::unlink(host.c_str()) != 0) return false;
  NoteEntryRemoved(host);
  return true;
}

void WriteLineToFile(std::string_view path, int append, std::string_view text) {
  OutFile f(path, append ? WriteMode::kAppend : WriteMode::kCreate);
  f.WriteLine(text);
  f.Close();
}

}  // namespace vk
