#include "common/host/file_io.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/host/error.h"
#include "common/host/file_system.h"
#include "common/host/paths.h"

namespace vk {


// Returns the place of the first CR or LF, or `end` when there is none. The wide loop runs only
// while sixteen bytes remain, so it never reads past `end`; the plain loop does the rest.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: list lines are some 75 bytes long.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    // Bit i of the mask stands for byte i. A CR LF at bytes 3 and 4 gives binary 11000, and its
    // three trailing zeros lead to the CR.
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

InFile::~InFile() { Close(); }

void InFile::Open(std::string_view path) { OpenAs(HostPath(path), std::string(path), false); }

void InFile::OpenHost(const std::string& host_path, bool known_file) {
  OpenAs(host_path, host_path, known_file);
}

void InFile::OpenAs(const std::string& host_path, std::string name, bool known_file) {
  if (!TryOpenAs(host_path, std::move(name))) ThrowErrno(errno, path_);
  EntryInfo st;
  if (!known_file && CurrentFileSystem().LookUpHandle(fd_, st) == 0 &&
      st.kind == EntryKind::kDirectory) {
    Close();
    throw RunError(kErrPathFileAccess, path_ + ": is a directory");
  }
}

bool InFile::TryOpenListedFile(const std::string& host_path) {
  return TryOpenAs(host_path, host_path);
}

bool InFile::TryOpenAs(const std::string& host_path, std::string name) {
  Close();
  host_ = host_path;
  path_ = std::move(name);
  fd_ = CurrentFileSystem().OpenForReading(host_);
  if (fd_ < 0) return false;
  if (!buf_) buf_.reset(new char[kBlock]);
  return true;
}

void InFile::Close() {
  if (fd_ >= 0) CurrentFileSystem().CloseHandle(fd_);
  fd_ = -1;
  beg_ = end_ = 0;
  buf_start_ = 0;
  eof_ = false;
}

bool InFile::Fill() {
  if (fd_ < 0 || eof_) return false;
  // Called only when the buffer is used up. buf_start_ is the file offset of buf_[0], so it moves
  // on by the length of the old block before that is forgotten.
  buf_start_ += static_cast<long long>(end_);
  beg_ = end_ = 0;
  const long long n = CurrentFileSystem().ReadBytes(fd_, buf_.get(), kBlock);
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
    // `any` tells an unended last line from the end of the file: "a" without a line end still
    // returns true, and the next call returns false.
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
    // CR, LF and CR LF each end a line. The pair may be split between two blocks, so the next
    // block is fetched before looking for the LF.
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

bool InFile::ReadLineView(std::string_view& line) {
  if (fd_ < 0) return false;
  if (beg_ == end_ && !Fill()) return false;
  const char* base = buf_.get();
  const char* e = base + end_;
  const char* p = FindLineEnd(base + beg_, e);
  // A line whose end (and the LF that may follow its CR) is in the block.
  if (p != e && !(*p == '\r' && p + 1 == e)) {
    line = std::string_view(base + beg_, static_cast<size_t>(p - (base + beg_)));
    beg_ = static_cast<size_t>(p - base) + 1;
    if (*p == '\r' && buf_[beg_] == '\n') ++beg_;
    return true;
  }
  if (!ReadLine(spill_)) return false;
  line = spill_;
  return true;
}

size_t InFile::ReadSome(char* out, size_t n) {
  if (fd_ < 0 || n == 0) return 0;
  if (beg_ == end_) {
    if (eof_) return 0;
    if (n < kBlock) {
      if (!Fill()) return 0;
    } else {
      // A large read goes straight into the caller's memory; the buffer
      // is left empty at the new file position.
      const long long r = CurrentFileSystem().ReadBytes(fd_, out, n);
      if (r < 0) ThrowErrno(errno, path_);
      buf_start_ += static_cast<long long>(end_) + r;
      beg_ = end_ = 0;
      eof_ = r == 0;
      return static_cast<size_t>(r);
    }
  }
  const size_t take = std::min(n, end_ - beg_);
  std::memcpy(out, buf_.get() + beg_, take);
  beg_ += take;
  return take;
}

size_t InFile::Read(char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    const size_t r = ReadSome(out + got, n - got);
    if (r == 0) break;
    got += r;
  }
  return got;
}

long long InFile::Tell() { return fd_ >= 0 ? buf_start_ + static_cast<long long>(beg_) : 0; }

void InFile::Seek(long long offset) {
  if (fd_ < 0) return;
  // A place within the bytes read last is taken from them.
  if (offset >= buf_start_ && offset <= buf_start_ + static_cast<long long>(end_) && end_ > 0) {
    // With buf_start_ 1000, offset 1040 gives beg_ 40. An offset at the very end gives beg_ ==
    // end_, and the next read fetches a new block.
    beg_ = static_cast<size_t>(offset - buf_start_);
    return;
  }
  if (CurrentFileSystem().SeekTo(fd_, offset) < 0) ThrowErrno(errno, path_);
  // The buffer is given up only after the seek has succeeded; eof_ must go too, or Fill would
  // refuse to read.
  eof_ = false;
  beg_ = end_ = 0;
  buf_start_ = offset;
}

bool InFile::AtEnd() {
  if (fd_ < 0) return true;
  // May read a block to find out. Nothing is lost by that, since it happens only when the buffer
  // is used up.
  return beg_ == end_ && !Fill();
}

OutFile::~OutFile() {
  if (fd_ < 0) return;
  // An exception must not leave a destructor, so write errors vanish here. A caller that has to
  // know of them calls Close.
  try {
    Drain();
  } catch (const RunError&) {
    // A file abandoned by a failure keeps what could be written.
  }
  CurrentFileSystem().CloseHandle(fd_);
}

void OutFile::Open(std::string_view path, WriteMode mode) {
  if (!OpenAs(HostPath(path), std::string(path), mode)) ThrowErrno(EEXIST, path_);
}

bool OutFile::OpenHost(const std::string& host_path, WriteMode mode) {
  return OpenAs(host_path, host_path, mode);
}

bool OutFile::OpenAs(const std::string& host_path, std::string name, WriteMode mode) {
  if (fd_ >= 0 || sink_) Close();
  memory_ = false;
  drain_at_ = kBlock;
  path_ = std::move(name);
  fd_ = CurrentFileSystem().OpenForWriting(host_path, mode);
  if (fd_ < 0) {
    if (CreatesNew(mode) && errno == EEXIST) return false;
    ThrowErrno(errno, path_);
  }
  NoteEntryCreated(host_path);
  held_ = 0;
  return true;
}

void OutFile::OpenInMemory(const std::string& spill, size_t limit) {
  if (IsOpen()) Close();
  held_ = 0;
  memory_ = true;
  spill_ = spill;
  drain_at_ = limit + 1;
}

void OutFile::OpenToSink(ByteSink& sink) {
  if (IsOpen()) Close();
  held_ = 0;
  drain_at_ = kBlock;
  sink_ = &sink;
}

std::string OutFile::TakeMemory() {
  std::string kept;
  if (!memory_) return kept;
  kept.assign(buf_.data(), held_);
  held_ = 0;
  memory_ = false;
  drain_at_ = kBlock;
  return kept;
}

void OutFile::Spill() {
  // The file is opened around the bytes kept: they stay where they are.
  std::string kept;
  kept.swap(buf_);
  const size_t held = held_;
  memory_ = false;
  spill_ = CreateAsideFile(*this, spill_);
  buf_.swap(kept);
  held_ = held;
}

void OutFile::Drain() {
  if (sink_) {
    const size_t n = held_;
    held_ = 0;
    sink_->Take(std::string_view(buf_.data(), n));
    return;
  }
  if (memory_) {
    Spill();
    drain_at_ = kBlock;
  }
  int error = 0;
  const size_t done = WriteToFile(buf_.data(), held_, error);
  if (error != 0) {
    // What could not be written stays held.
    std::memmove(buf_.data(), buf_.data() + done, held_ - done);
    held_ -= done;
    ThrowErrno(error, path_);
  }
  held_ = 0;
}

size_t OutFile::WriteToFile(const char* bytes, size_t n, int& error) {
  size_t done = 0;
  while (done < n) {
    const long long w = CurrentFileSystem().WriteBytes(fd_, bytes + done, n - done);
    if (w <= 0) {
      error = w < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(w);
  }
  return done;
}

void OutFile::Grow(size_t n) { buf_.resize(std::max(2 * buf_.size(), held_ + n + 256)); }

void OutFile::WriteFromStart(std::string_view bytes) {
  if (!IsOpen()) throw RunError(kErrPathFileAccess, path_ + ": not open");
  if (fd_ >= 0 && bytes.size() >= kBlock) {
    // A block's worth goes to the file as it stands, after what is held:
    // not copied, and the buffer does not grow to its size.
    Drain();
    int error = 0;
    const size_t done = WriteToFile(bytes.data(), bytes.size(), error);
    if (error != 0) {
      // What could not be written stays held, as a held byte would.
      CopyPart(Room(bytes.size() - done), bytes.data() + done, bytes.size() - done);
      held_ += bytes.size() - done;
      ThrowErrno(error, path_);
    }
    return;
  }
  CopyPart(Room(bytes.size()), bytes.data(), bytes.size());
  held_ += bytes.size();
  if (held_ >= drain_at_) Drain();
}

void OutFile::WriteParts(std::span<const std::string_view> parts, bool line_end) {
  if (!IsOpen()) throw RunError(kErrPathFileAccess, path_ + ": not open");
  // The line is put together in the buffer: its size first, then its
  // parts and the line end copied behind each other.
  size_t size = line_end ? 2 : 0;
  for (const std::string_view p : parts) size += p.size();
  char* to = Room(size);
  for (const std::string_view p : parts) {
    CopyPart(to, p.data(), p.size());
    to += p.size();
  }
  if (line_end) {
    to[0] = '\r';
    to[1] = '\n';
  }
  held_ += size;
  if (held_ >= drain_at_) Drain();
}

void OutFile::Swap(OutFile& other) noexcept {
  std::swap(fd_, other.fd_);
  path_.swap(other.path_);
  buf_.swap(other.buf_);
  std::swap(held_, other.held_);
  std::swap(drain_at_, other.drain_at_);
  std::swap(memory_, other.memory_);
  spill_.swap(other.spill_);
  std::swap(sink_, other.sink_);
}

bool OutFile::LookUp(EntryInfo& info) const {
  return fd_ >= 0 && CurrentFileSystem().LookUpHandle(fd_, info) == 0;
}

void OutFile::Sync() {
  if (fd_ < 0) return;
  Drain();
  if (CurrentFileSystem().SyncHandle(fd_) != 0) ThrowErrno(errno, path_);
}

void OutFile::Close() {
  if (memory_) {
    memory_ = false;
    drain_at_ = kBlock;
    held_ = 0;
  }
  if (sink_) {
    ByteSink* sink = sink_;
    Drain();
    sink_ = nullptr;
    sink->Released();
  }
  if (fd_ < 0) return;
  int fd = fd_;
  try {
    Drain();
  } catch (const RunError&) {
    fd_ = -1;
    CurrentFileSystem().CloseHandle(fd);
    throw;
  }
  fd_ = -1;
  if (CurrentFileSystem().CloseHandle(fd) != 0) ThrowErrno(errno, path_);
}

void OutFile::CloseDeferringSync(DeferredSyncs& later) {
  if (fd_ < 0) return;
  Drain();
  // Only a start: its failure tells nothing the sync will not.
  CurrentFileSystem().StartWriteback(fd_);
  const int fd = fd_;
  fd_ = -1;
  later.Add(fd, path_);
}

DeferredSyncs::~DeferredSyncs() {
  for (const auto& [fd, path] : open_) CurrentFileSystem().CloseHandle(fd);
}

namespace {

// How many files DeferredSyncs keeps open: half of what this process may
// open, so that the files written meanwhile always find a handle.
size_t MostDeferred() {
  static const size_t most = [] {
    struct rlimit lim;
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return size_t{64};
    const rlim_t half = lim.rlim_cur == RLIM_INFINITY ? 4096 : lim.rlim_cur / 2;
    return static_cast<size_t>(std::clamp<rlim_t>(half, 8, 4096));
  }();
  return most;
}

}  // namespace

void DeferredSyncs::Add(int handle, const std::string& path) {
  open_.emplace_back(handle, path);
  // All synced together: the first sync commits what the others need too,
  // where syncing the oldest alone would wait for a commit each time.
  if (open_.size() >= MostDeferred()) SyncAll();
}

void DeferredSyncs::SyncAll() {
  while (!open_.empty()) SyncOldest();
}

void DeferredSyncs::SyncOldest() {
  const auto [fd, path] = open_.front();
  open_.pop_front();
  FileSystem& fs = CurrentFileSystem();
  if (fs.SyncHandle(fd) != 0) {
    const int e = errno;
    fs.CloseHandle(fd);
    ThrowErrno(e, path);
  }
  if (fs.CloseHandle(fd) != 0) ThrowErrno(errno, path);
}

bool HostPathWritable(const std::string& host_path) {
  FileSystem& fs = CurrentFileSystem();
  EntryInfo st;
  if (fs.LookUpEntry(host_path, true, st) == 0)
    return st.kind != EntryKind::kDirectory && fs.CheckAccess(host_path, Access::kWrite) == 0;
  if (errno != ENOENT) return false;
  const std::string_view name = HostFileNameOf(host_path);
  if (name.empty() || name.size() > NAME_MAX) return false;
  const std::string dir = HostDirectoryOf(host_path);
  return fs.LookUpEntry(dir, true, st) == 0 && st.kind == EntryKind::kDirectory &&
         fs.CheckAccess(dir, Access::kWriteDirectory) == 0;
}

bool PathExists(std::string_view path) {
  EntryInfo st;
  return CurrentFileSystem().LookUpEntry(HostPath(path), true, st) == 0;
}

IoResult RemoveFile(std::string_view path) { return RemoveHostFile(HostPath(path)); }

void WriteLineToFile(std::string_view path, WriteMode mode, std::string_view text) {
  OutFile f(path, mode);
  f.WriteLine(text);
  // Closed explicitly, because the destructor would swallow a write error.
  f.Close();
}

}  // namespace vk

namespace vk {

std::string AsideHostPath(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  // "/spool/out.pkt" becomes "/spool/.out.pkt.tmp". Being in the same directory, it can be renamed
  // over the target without crossing file systems.
  return host_path.substr(0, base) + "." + host_path.substr(base) + ".tmp";
}

namespace {

// The name part of a new aside name, unique for this process.
std::string NewAsideBase() {
  static int made = 0;
  return "vk-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
}

}  // namespace

std::string NewAsideHostPath(std::string_view dir) {
  return AsideHostPath(HostPath(WithTrailingSeparator(dir) + NewAsideBase()));
}

bool IsLeftAsideName(std::string_view name) {
  constexpr std::string_view head = ".vk-", tail = ".tmp";
  if (!name.starts_with(head) || !name.ends_with(tail)) return false;
  // Head and tail cannot overlap, as one ends in "-" and the other starts with ".", so the length
  // never goes below zero.
  const std::string_view mid = name.substr(head.size(), name.size() - head.size() - tail.size());
  const size_t dash = mid.find('-');
  if (dash == std::string_view::npos) return false;
  const auto digits = [](std::string_view d, size_t most) {
    return !d.empty() && d.size() <= most && d.find_first_not_of("0123456789") == d.npos;
  };
  const std::string_view pid_text = mid.substr(0, dash);
  // Nine digits at most keep the process number within a 32-bit pid_t and stol from overflowing.
  if (!digits(pid_text, 9) || !digits(mid.substr(dash + 1), 10)) return false;
  const pid_t pid = static_cast<pid_t>(std::stol(std::string(pid_text)));
  // kill would take 0 for the whole process group, and a file with our own number may still be in
  // use.
  if (pid <= 0 || pid == ::getpid()) return false;
  // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH counts as gone;
  // EPERM means it runs under another user.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::string CreateAsideFile(OutFile& f, const std::string& aside, WriteMode mode) {
  // The directory may be shared with other programs: an entry under the
  // name (a link someone put there, a file of another writer) is never
  // written through.
  constexpr int kAsideTries = 100;
  std::string host = aside;
  for (int tries = 1; !f.OpenHost(host, mode); ++tries) {
    if (tries == kAsideTries) ThrowErrno(EEXIST, host);
    host = AsideHostPath(HostDirectoryOf(aside) + "/" + NewAsideBase());
  }
  return host;
}

ReplacingFile::ReplacingFile(std::string_view path)
    : path_(path), host_(HostPath(path)), aside_(CreateAsideFile(out_, AsideHostPath(host_))) {}

ReplacingFile::~ReplacingFile() {
  // Without a finished Commit the target stays as it was and the aside file is removed.
  if (done_) return;
  try {
    out_.Close();
  } catch (const RunError&) {
  }
  RemoveHostFile(aside_);
}

void ReplacingFile::Commit() {
  // The new file is in place; a directory that cannot be synced now is
  // synced by the file system in its own time.
  Place();
}

void ReplacingFile::CommitSynced() {
  const IoResult placed = Place();
  if (!placed) ThrowIoError(placed, path_);
}

IoResult ReplacingFile::Place() {
  out_.Sync();
  out_.Close();
  RenameHostFile(aside_, host_, path_);
  done_ = true;
  return SyncDirectoryOf(host_);
}

// Every name given or taken is entered in the kept directory index, so that
// later path texts resolve to what is on the disk.
void RenameHostFile(const std::string& from, const std::string& to, const std::string& what) {
  const IoResult renamed = TryRenameHostFile(from, to);
  if (!renamed) ThrowIoError(renamed, what);
}

IoResult TryRenameHostFile(const std::string& from, const std::string& to) {
  if (CurrentFileSystem().Rename(from, to) != 0) return IoResult::LastFailure();
  NoteEntryRenamed(from, to);
  return {};
}

IoResult LinkHostFile(const std::string& from, const std::string& to) {
  if (CurrentFileSystem().Link(from, to) != 0) return IoResult::LastFailure();
  NoteEntryCreated(to);
  return {};
}

IoResult SyncDirectoryOf(const std::string& host_path) {
  if (CurrentFileSystem().SyncDirectory(HostDirectoryOf(host_path)) == 0) return {};
  const IoResult failed = IoResult::LastFailure();
  if (failed.DirectoryUnsyncable()) return {};
  return failed;
}

IoResult RemoveHostFile(const std::string& host_path) {
  if (CurrentFileSystem().Remove(host_path) != 0) return IoResult::LastFailure();
  NoteEntryRemoved(host_path);
  return {};
}

int HostNameCount(const std::string& host_path) {
  const int n = CurrentFileSystem().NameCount(host_path);
  return n < 0 ? 0 : n;
}

FileLock::~FileLock() {
  if (fd_ >= 0) CurrentFileSystem().CloseHandle(fd_);
}

bool FileLock::TryLock(std::string_view path) { return Take(path, false); }

void FileLock::Lock(std::string_view path) {
  // A file system that cannot wait for the lock says so as if taken.
  if (!Take(path, true)) ThrowErrno(EWOULDBLOCK, std::string(path));
}

bool FileLock::Take(std::string_view path, bool wait) {
  if (fd_ < 0) {
    // An existing lock file is only opened: taking the lock writes nothing.
    const std::string host = HostPath(path);
    fd_ = CurrentFileSystem().OpenLockFile(host);
    // A symbolic link under the name is no lock that any run holds (none
    // opens one through it): it goes, and the lock file is made anew.
    if (fd_ < 0 && errno == ELOOP && RemoveHostFile(host))
      fd_ = CurrentFileSystem().OpenLockFile(host);
    if (fd_ < 0) ThrowErrno(errno, std::string(path));
  }
  if (CurrentFileSystem().LockHandle(fd_, wait) == 0) return true;
  if (errno != EWOULDBLOCK) ThrowErrno(errno, std::string(path));
  return false;
}

}  // namespace vk
