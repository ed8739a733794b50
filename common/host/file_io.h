// Files on the host, opened by their path texts (turned into host paths
// here). Failures throw RunError with the error number of their kind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/host/error.h"
#include "common/host/file_system.h"

namespace vk {

// The first CR or LF in [p, end), or `end` when there is none: where a
// text line of a file ends, for every reader of text lines.
const char* FindLineEnd(const char* p, const char* end);

// A file read as bytes or as text lines.
class InFile {
 public:
  InFile() = default;
  explicit InFile(std::string_view path) { Open(path); }
  ~InFile();
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;

  // Opens for reading; throws RunError when that fails.
  void Open(std::string_view path);
  // Opens the host path exactly as given. `known_file`: the path comes from
  // a listing of ordinary files, so it is not asked whether it names a
  // directory.
  void OpenHost(const std::string& host_path, bool known_file = false);
  // The same for a path from a listing of ordinary files; false instead of
  // a throw when the file cannot be opened for reading (no permission, or
  // gone since it was listed).
  bool TryOpenListedFile(const std::string& host_path);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  // Reads the next text line without its end (CR LF, a bare CR or a bare
  // LF ends a line). False at the end of the file.
  bool ReadLine(std::string& line);
  // The same as a view, valid until the next read: a line that lies within
  // one block read from the file is not copied.
  bool ReadLineView(std::string_view& line);
  // Reads up to `n` bytes; returns the count (0 at the end).
  size_t Read(char* buf, size_t n);
  // Reads up to `n` bytes with at most one read of the file: fewer than
  // `n` do not tell the end; 0 does.
  size_t ReadSome(char* buf, size_t n);
  // Byte offset from the start, 0-based.
  long long Tell();
  void Seek(long long offset);
  bool AtEnd();
  const std::string& host_path() const { return host_; }

 private:
  // Refills the empty buffer; false at the end of the file.
  bool Fill();
  // Opens the host path; failures name the file `name` (the path text
  // given, or the host path).
  void OpenAs(const std::string& host_path, std::string name, bool known_file);
  bool TryOpenAs(const std::string& host_path, std::string name);
  static constexpr size_t kBlock = 1 << 16;
  int fd_ = -1;
  std::string host_;
  std::string path_;
  std::unique_ptr<char[]> buf_;
  size_t beg_ = 0, end_ = 0;  // the unread bytes are buf_[beg_, end_)
  std::string spill_;         // a line viewed that went on in the next block
  bool eof_ = false;          // a read found the end of the file
  long long buf_start_ = 0;   // file offset of buf_[0]
};

class DeferredSyncs;

// Where the bytes written to an OutFile go instead of a file (see
// OutFile::OpenToSink): every block that would be handed to the system is
// handed to Take, in order.
class ByteSink {
 public:
  virtual void Take(std::string_view bytes) = 0;
  // The OutFile that wrote to the sink was closed: what it wrote is all
  // handed over.
  virtual void Released() {}

 protected:
  ~ByteSink() = default;
};

// A file written from the start (replacing it), appended to, or created
// new (failing when the name exists).
class OutFile {
 public:
  OutFile() = default;
  OutFile(std::string_view path, WriteMode mode) { Open(path, mode); }
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  void Open(std::string_view path, WriteMode mode);
  // Opens the host path exactly as given; returns false when kCreateNew
  // or kCreateNewPrivate finds the name taken (other failures throw).
  bool OpenHost(const std::string& host_path, WriteMode mode);
  // Keeps what is written in memory, without a file, up to `limit` bytes.
  // The write that goes past them creates the file at the host path
  // `spill` as CreateAsideFile does (under a fresh name when that one is
  // taken), hands it every byte kept and writes on there. Throws RunError
  // when that file cannot be created or written.
  void OpenInMemory(const std::string& spill, size_t limit);
  // Hands what is written to `sink`, in blocks, instead of a file; Close
  // hands the last of it over and tells the sink (ByteSink::Released). The
  // sink outlives the object's use of it; an object that goes while open
  // to a sink gives up what it holds (a run that failed on the way).
  void OpenToSink(ByteSink& sink);
  // True while every byte written is kept in memory.
  bool InMemory() const { return memory_; }
  // The bytes kept in memory, handed over; the object is closed then.
  // Only while InMemory().
  std::string TakeMemory();
  // The host path the bytes went to when they no longer fitted in memory.
  const std::string& SpilledTo() const { return spill_; }
  // What the open file's handle tells of the file (its identity); false
  // when there is no file or the system cannot tell.
  bool LookUp(EntryInfo& info) const;
  // A file, bytes kept in memory, or a sink.
  bool IsOpen() const { return fd_ >= 0 || memory_ || sink_ != nullptr; }
  void Write(std::string_view bytes) {
    // A write that fits behind the held bytes is only a copy.
    if (IsOpen() && buf_.size() - held_ >= bytes.size()) {
      CopyPart(buf_.data() + held_, bytes.data(), bytes.size());
      held_ += bytes.size();
      if (held_ >= drain_at_) Drain();
      return;
    }
    WriteFromStart(bytes);
  }
  // Writes the texts `parts` one after the other, put together where they
  // wait to be handed to the system.
  void Write(std::span<const std::string_view> parts) { WriteParts(parts, false); }
  // Writes `text` followed by CR LF.
  void WriteLine(std::string_view text) {
    if (IsOpen() && buf_.size() - held_ >= text.size() + 2) {
      char* to = buf_.data() + held_;
      CopyPart(to, text.data(), text.size());
      to[text.size()] = '\r';
      to[text.size() + 1] = '\n';
      held_ += text.size() + 2;
      if (held_ >= drain_at_) Drain();
      return;
    }
    const std::string_view parts[] = {text};
    WriteParts(parts, true);
  }
  // Writes the texts `parts` one after the other, followed by CR LF: the
  // line is put together where it waits to be handed to the system.
  void WriteLine(std::span<const std::string_view> parts) { WriteParts(parts, true); }
  // Exchanges the files (or the bytes kept in memory) of the two objects.
  void Swap(OutFile& other) noexcept;
  // Forces what was written onto the disk, so that a file renamed or
  // linked into place afterwards holds its bytes after a power loss;
  // throws when that fails.
  void Sync();
  // Closes; throws when the data could not be written (disk full). Bytes
  // kept in memory are given up.
  void Close();
  // Hands every written byte to the system, starts its writing to the disk
  // and gives the file to `later`, which syncs and closes it; the object is
  // closed then. Throws when the data could not be written.
  void CloseDeferringSync(DeferredSyncs& later);

 private:
  // Opens the host path; failures name the file `name` (the path text
  // given, or the host path).
  bool OpenAs(const std::string& host_path, std::string name, WriteMode mode);
  void Drain();
  // Writes the `n` bytes at `bytes` to the open file; returns how many
  // were written, and sets `error` (the error number) when a write failed.
  size_t WriteToFile(const char* bytes, size_t n, int& error);
  // Moves the bytes kept in memory into the file created at spill_.
  void Spill();
  // Room for `n` more bytes behind the held ones: their place.
  char* Room(size_t n) {
    if (buf_.size() - held_ < n) Grow(n);
    return buf_.data() + held_;
  }
  void Grow(size_t n);
  // Write without the room at hand, or on a file that is not open.
  void WriteFromStart(std::string_view bytes);
  // The parts one after the other, CR LF after them when `line_end`.
  void WriteParts(std::span<const std::string_view> parts, bool line_end);
  // Copies the `n` bytes at `from` to `to`: the short parts of a list line
  // (a name, a blank, a mark) without a call.
  static void CopyPart(char* to, const char* from, size_t n) {
    if (n > 16) {
      std::memcpy(to, from, n);
    } else if (n >= 8) {
      // Two words that overlap in the middle.
      uint64_t a, b;
      std::memcpy(&a, from, 8);
      std::memcpy(&b, from + n - 8, 8);
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
  }
  int fd_ = -1;
  std::string path_;
  // The written bytes not yet handed to the system are buf_[0, held_);
  // the buffer keeps its size, and a line is put together in it.
  std::string buf_;
  size_t held_ = 0;
  static constexpr size_t kBlock = 1 << 16;
  // From this many held bytes on, they are handed to the system.
  size_t drain_at_ = kBlock;
  bool memory_ = false;  // no file yet: buf_ holds every byte written
  std::string spill_;    // where the bytes kept in memory go past drain_at_
  ByteSink* sink_ = nullptr;  // where the bytes go instead of a file
};

// Files that are complete but not yet forced onto the disk: many files
// written one after another are made durable together after the last one,
// each file's writing to the disk started when it was handed over, instead
// of waiting for each before the next is written. Every file handed over
// is synced and closed by SyncAll before anything that relies on it (a
// journal naming it) is written; when as many are open as this process may
// keep open besides its other files, those are synced and closed at once.
// A failed sync throws RunError naming the file; a file given up without
// SyncAll is closed unsynced.
class DeferredSyncs {
 public:
  DeferredSyncs() = default;
  ~DeferredSyncs();
  DeferredSyncs(const DeferredSyncs&) = delete;
  DeferredSyncs& operator=(const DeferredSyncs&) = delete;

  // Takes the open handle of the file `path`.
  void Add(int handle, const std::string& path);
  // Forces every file handed over onto the disk and closes it.
  void SyncAll();

 private:
  // Syncs and closes the oldest file; throws when that fails.
  void SyncOldest();
  std::deque<std::pair<int, std::string>> open_;
};

// The aside name of a host path: the same directory, the name with a "."
// before it (hidden from every listing of ordinary files) and ".tmp" after
// it. A file is written there and moved into place when it is complete.
std::string AsideHostPath(const std::string& host_path);

// A new aside name in the directory `dir` (a path text), unique for this
// process: hidden, ending ".tmp", never a name a listing of "*.msg" finds.
std::string NewAsideHostPath(std::string_view dir);
// Creates the aside file `f` new and exclusively at the host path `aside`,
// never through an entry found there (a symbolic link is not followed, an
// existing file not opened): when the name is taken, a fresh name of
// NewAsideHostPath in the same directory. Returns the host path the file
// was created at; throws RunError when none could be created. `mode` is
// kCreateNew or kCreateNewPrivate.
std::string CreateAsideFile(OutFile& f, const std::string& aside,
                            WriteMode mode = WriteMode::kCreateNew);
// True when `name` (without a directory) is exactly a name that
// NewAsideHostPath gives and the process that took it has ended: an aside
// file that a kill left behind. The aside file of a running process (a
// request being written by the manager) is never one.
bool IsLeftAsideName(std::string_view name);

// A file that replaces the file of its name only when it is complete: it
// is written under the aside name and renamed into place by Commit in one
// step. A failure or a kill on the way leaves the file of that name as it
// was; an object given up without Commit removes what it wrote. The aside
// file is created new (CreateAsideFile): nothing is written through an
// entry found under its name.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string_view path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(std::string_view bytes) { out_.Write(bytes); }
  void WriteLine(std::string_view text) { out_.WriteLine(text); }
  // Forces the aside file onto the disk, closes it and renames it into
  // place; throws RunError when one of these fails (the aside file is
  // removed, the old file stays). The directory is synced after the
  // rename as far as its file system allows.
  void Commit();
  // The same, for a file that other files are put in place by: throws
  // RunError also when its directory cannot be synced (the file is in
  // place then, but a power loss may take it back).
  void CommitSynced();

 private:
  // Commit's steps; a failure when the directory could not be synced
  // after the rename.
  IoResult Place();
  std::string path_, host_;
  OutFile out_;
  std::string aside_;  // where out_ was created
  bool done_ = false;
};

// Renames the host file `from` to `to`, replacing it; throws RunError
// naming `what` when that fails.
void RenameHostFile(const std::string& from, const std::string& to, const std::string& what);
// The same without throwing: the failure when that fails.
IoResult TryRenameHostFile(const std::string& from, const std::string& to);
// Gives the host file `from` the second name `to`; the failure (NameTaken
// when `to` is taken) when that fails.
IoResult LinkHostFile(const std::string& from, const std::string& to);
// Forces the names given, renamed or removed in the directory of the host
// file `host_path` onto the disk; the failure when that fails. A file
// system that cannot sync a directory, or a directory this process may
// not open, counts as done.
IoResult SyncDirectoryOf(const std::string& host_path);
// Removes the host file; the failure (NotFound when it did not exist)
// when it could not be removed.
IoResult RemoveHostFile(const std::string& host_path);
// The number of names of the host file, 0 when it does not exist.
int HostNameCount(const std::string& host_path);

// An advisory lock on a file, held until the object goes (or the program
// ends, also by a crash). The file is created when missing and stays.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Takes the lock of the file `path`; false when another process holds
  // it. Throws RunError when the file cannot be opened. A symbolic link
  // under the name is never followed: it is removed and the file created.
  bool TryLock(std::string_view path);
  // The same, waiting while another process holds it; throws RunError
  // when the lock cannot be taken.
  void Lock(std::string_view path);

 private:
  bool Take(std::string_view path, bool wait);
  int fd_ = -1;
};

// True when a file could be written at the host path: it exists and is
// not a directory and may be written, or it does not exist and its
// directory exists and takes new entries. Nothing is created or changed.
bool HostPathWritable(const std::string& host_path);

// 1 when the path names an existing entry (file or directory).
bool PathExists(std::string_view path);
// Deletes a file; the failure (NotFound when it did not exist) when it
// could not be deleted.
IoResult RemoveFile(std::string_view path);
// Writes `text` and CR LF to the file, appending (WriteMode::kAppend) or
// creating it anew (WriteMode::kCreate), and closes it again.
void WriteLineToFile(std::string_view path, WriteMode mode, std::string_view text);

}  // namespace vk
