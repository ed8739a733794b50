// Reading a stored message's bytes as text lines: every line ends at a CR
// (which is dropped); a LF after it stays and begins the next line. The
// first line is the 190 header bytes followed by the first text line. The
// bytes after the last CR are the last line. The file is read in blocks and
// never held whole; a line longer than kMaxLineLength is cut there and the
// rest of it is skipped. A stored message's text ends at its NUL: what a
// tosser left behind it is no part of the message.
#pragma once

#include <string>
#include <string_view>

#include "common/host/file_io.h"

namespace vk {

class MessageReader {
 public:
  static constexpr size_t kMaxLineLength = 64 * 1024;

  // Every line returned adds 1 to `lines_read`.
  explicit MessageReader(long long& lines_read) : lines_read_(lines_read) {}
  // Opens the file by its host path; throws RunError when that fails.
  void OpenHost(const std::string& host_path);
  // The same for a stored message: its text, behind the header's
  // `header_size` bytes, ends at the first NUL there.
  void OpenStoredMessage(const std::string& host_path, size_t header_size);
  // The same for a message of a listing of ordinary files; false, and
  // nothing open, when the file cannot be opened for reading.
  bool TryOpenStoredMessage(const std::string& host_path, size_t header_size);
  void Close() { file_.Close(); }
  // Back to the first byte of the opened file, as a fresh opening would
  // start (the lines read again count again).
  void Rewind();
  // The first `n` bytes of the opened file (fewer when it is shorter),
  // without taking them from the lines; only before the first line. The
  // view is valid until the next line is read.
  std::string_view Peek(size_t n);
  // False once the last line has been returned.
  bool HasMore();
  // ReadMessageLine: the next line; an empty text when there is no more.
  std::string ReadLine();
  // The same into `line`, reusing its storage.
  void ReadLine(std::string& line);
  // The same as a view, valid until the next line is read: a line that
  // stands whole in the bytes read is not copied.
  void ReadLineView(std::string_view& line);
  // From now on every line is taken as UTF-8 and returned in CP437 (a
  // reply whose CHRS kludge names UTF-8).
  void ConvertFromUtf8(bool on) { from_utf8_ = on; }
  // Whether the line ReadLine returned last was cut at kMaxLineLength.
  bool LastLineCut() const { return last_cut_; }
  // Gives back `line`, the line ReadLine returned last: the next ReadLine
  // returns it again, with its cut mark, and it does not count again.
  void PutBack(std::string line);

 private:
  // Forgets what was read: the next line is the file's first.
  void StartAtFirstByte();
  // Reads the next block behind the unread bytes; false at the end.
  bool Fill();
  static constexpr size_t kBlock = 64 * 1024;
  // Drops the bytes up to and including the next CR.
  void SkipToLineEnd();
  InFile file_;
  long long& lines_read_;
  // The bytes read and not yet returned are buf_[pos_, held_bytes_); the
  // buffer keeps its size from message to message.
  std::string buf_;
  size_t held_bytes_ = 0;
  size_t pos_ = 0;
  // The file offset of buf_[0].
  unsigned long long base_ = 0;
  // Stored message: the offset from which a NUL ends the text; 0 for a
  // file read to its end.
  unsigned long long text_from_ = 0;
  bool eof_ = false;
  bool done_ = false;
  bool from_utf8_ = false;
  bool last_cut_ = false;
  // A line given back.
  bool held_ = false;
  bool held_cut_ = false;
  std::string held_line_;
  // A line viewed that is not in the buffer as it is returned.
  std::string line_;
};

}  // namespace vk
