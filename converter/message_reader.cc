#include "converter/message_reader.h"

#include <cstring>

namespace vk {

void MessageReader::OpenHost(const std::string& host_path) {
  // Messages come from the listing of the directory's ordinary files.
  file_.OpenHost(host_path, true);
  buf_.clear();
  pos_ = 0;
  eof_ = false;
  done_ = false;
}

void MessageReader::Rewind() {
  file_.Seek(0);
  buf_.clear();
  pos_ = 0;
  eof_ = false;
  done_ = false;
}

std::string MessageReader::Peek(size_t n) {
  while (buf_.size() - pos_ < n && Fill()) {
  }
  return buf_.substr(pos_, n);
}

bool MessageReader::Fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char block[4096];
  size_t n = file_.Read(block, sizeof block);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  buf_.append(block, n);
  return true;
}

bool MessageReader::HasMore() { return !done_; }

std::string MessageReader::ReadLine() {
  if (done_) return {};
  size_t scan_from = pos_;
  for (;;) {
    const void* cr = std::memchr(buf_.data() + scan_from, '\r', buf_.size() - scan_from);
    if (cr) {
      size_t at = static_cast<size_t>(static_cast<const char*>(cr) - buf_.data());
      std::string line = buf_.substr(pos_, at - pos_);
      pos_ = at + 1;
      ++lines_read_;
      return line;
    }
    size_t consumed = pos_;
    scan_from = buf_.size() - consumed;
    if (!Fill()) {
      // No CR left and the file is exhausted: the rest is the last line.
      std::string line = buf_.substr(pos_);
      pos_ = buf_.size();
      done_ = true;
      ++lines_read_;
      return line;
    }
    // Fill() moved the unread bytes to the front of the buffer.
  }
}

}  // namespace vk
