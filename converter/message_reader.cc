#include "converter/message_reader.h"

#include <algorithm>
#include <cstring>

#include "common/host/charset.h"

namespace vk {

void MessageReader::OpenHost(const std::string& host_path) {
  // Messages come from the listing of the directory's ordinary files.
  file_.OpenHost(host_path, true);
  text_from_ = 0;
  StartAtFirstByte();
}

void MessageReader::OpenStoredMessage(const std::string& host_path, size_t header_size) {
  OpenHost(host_path);
  // The header's fields hold NULs of their own; the text's NUL comes after.
  text_from_ = header_size;
}

bool MessageReader::TryOpenStoredMessage(const std::string& host_path, size_t header_size) {
  if (!file_.TryOpenListedFile(host_path)) return false;
  text_from_ = header_size;
  StartAtFirstByte();
  return true;
}

void MessageReader::Rewind() {
  file_.Seek(0);
  StartAtFirstByte();
}

void MessageReader::StartAtFirstByte() {
  held_bytes_ = 0;
  pos_ = 0;
  base_ = 0;
  eof_ = false;
  done_ = false;
  last_cut_ = false;
  held_ = false;
  // One reader serves one message after another: every opening starts
  // reading the bytes as they are.
  from_utf8_ = false;
}

std::string_view MessageReader::Peek(size_t n) {
  while (held_bytes_ - pos_ < n && Fill()) {
  }
  return std::string_view(buf_.data(), held_bytes_).substr(pos_, n);
}

bool MessageReader::Fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, held_bytes_ - pos_);
    held_bytes_ -= pos_;
    base_ += pos_;
    pos_ = 0;
  }
  // The block is read straight behind the unread bytes: a read of a whole
  // block goes from the system into this buffer without a copy between.
  const size_t kept = held_bytes_;
  if (buf_.size() < kept + kBlock) buf_.resize(kept + kBlock);
  char* block = buf_.data() + kept;
  // One read of the file: a message is usually read whole by it, and its
  // NUL then ends the reading without asking the file for more.
  size_t n = file_.ReadSome(block, kBlock);
  if (text_from_ > 0) {
    // The message's text ends at its NUL: the bytes after it are never
    // read as lines (they would make areas of what the tosser left there).
    const unsigned long long at = base_ + kept;
    const size_t skip = at >= text_from_ ? 0 : static_cast<size_t>(std::min<unsigned long long>(text_from_ - at, n));
    if (const void* nul = std::memchr(block + skip, '\0', n - skip)) {
      n = static_cast<size_t>(static_cast<const char*>(nul) - block);
      eof_ = true;
      held_bytes_ = kept + n;
      return n > 0;
    }
  }
  held_bytes_ = kept + n;
  if (n == 0) {
    eof_ = true;
    return false;
  }
  return true;
}

bool MessageReader::HasMore() { return held_ || !done_; }

void MessageReader::PutBack(std::string line) {
  held_line_ = std::move(line);
  held_cut_ = last_cut_;
  held_ = true;
}

void MessageReader::SkipToLineEnd() {
  for (;;) {
    const void* cr = std::memchr(buf_.data() + pos_, '\r', held_bytes_ - pos_);
    if (cr) {
      pos_ = static_cast<size_t>(static_cast<const char*>(cr) - buf_.data()) + 1;
      return;
    }
    pos_ = held_bytes_;
    if (!Fill()) {
      done_ = true;
      return;
    }
  }
}

std::string MessageReader::ReadLine() {
  std::string line;
  ReadLine(line);
  return line;
}

void MessageReader::ReadLineView(std::string_view& line) {
  if (!held_ && !done_) {
    const void* cr = std::memchr(buf_.data() + pos_, '\r', held_bytes_ - pos_);
    if (cr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(cr) - buf_.data());
      if (at - pos_ < kMaxLineLength) {
        line = std::string_view(buf_.data() + pos_, at - pos_);
        pos_ = at + 1;
        last_cut_ = false;
        ++lines_read_;
        // An ASCII line reads the same in both character sets and stays a
        // view into the buffer.
        if (from_utf8_ && !IsAscii(line)) {
          line_ = Cp437FromUtf8(line);
          line = line_;
        }
        return;
      }
    }
  }
  ReadLine(line_);
  line = line_;
}

void MessageReader::ReadLine(std::string& line) {
  if (held_) {
    held_ = false;
    line.swap(held_line_);
    last_cut_ = held_cut_;
    return;
  }
  line.clear();
  last_cut_ = false;
  if (done_) return;
  size_t scan_from = pos_;
  for (;;) {
    const void* cr = std::memchr(buf_.data() + scan_from, '\r', held_bytes_ - scan_from);
    if (cr) {
      size_t at = static_cast<size_t>(static_cast<const char*>(cr) - buf_.data());
      // A line longer than the limit whose end came in the same block.
      last_cut_ = at - pos_ > kMaxLineLength;
      line.assign(buf_.data() + pos_, std::min(at - pos_, kMaxLineLength));
      pos_ = at + 1;
      break;
    }
    if (held_bytes_ - pos_ >= kMaxLineLength) {
      // No line of a reply is this long: the memory stays bounded whatever
      // the file holds.
      line.assign(buf_.data() + pos_, kMaxLineLength);
      SkipToLineEnd();
      last_cut_ = true;
      break;
    }
    size_t consumed = pos_;
    scan_from = held_bytes_ - consumed;
    if (!Fill()) {
      // No CR left and the file is exhausted: the rest is the last line.
      line.assign(buf_.data() + pos_, held_bytes_ - pos_);
      pos_ = held_bytes_;
      done_ = true;
      break;
    }
    // Fill() moved the unread bytes to the front of the buffer.
  }
  ++lines_read_;
  if (from_utf8_ && !IsAscii(line)) line = Cp437FromUtf8(line);
}

}  // namespace vk
