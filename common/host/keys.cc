#include "common/host/keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>

#include "common/host/key_sequences.h"

namespace vk {
namespace {

// Raw mode without echo for the time of one read, restored at once so that
// a program that ends in between never leaves the terminal raw.
class RawMode {
 public:
  explicit RawMode(bool on) : on_(on) {
    if (!on_ || tcgetattr(0, &saved_) != 0) {
      on_ = false;
      return;
    }
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }
  ~RawMode() {
    if (on_) tcsetattr(0, TCSANOW, &saved_);
  }

 private:
  bool on_;
  termios saved_{};
};

}  // namespace

Key PlainKey(unsigned char b) {
  if (b == 127) b = 8;  // the terminal's Backspace
  Key k{b, false, b >= 1 && b <= 26};
  return k;
}

StdinKeys& StdinKeys::Instance() {
  static StdinKeys* k = new StdinKeys();
  return *k;
}

StdinKeys::StdinKeys() : terminal_(isatty(0)) {}

bool StdinKeys::ReadByte(unsigned char& b, int timeout_ms) {
  if (!pushed_.empty()) {
    b = pushed_.front();
    pushed_.pop_front();
    return true;
  }
  if (ended_) return false;
  pollfd p{0, POLLIN, 0};
  int r = ::poll(&p, 1, timeout_ms);
  if (r <= 0) return false;
  ssize_t n = ::read(0, &b, 1);
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  return true;
}

bool StdinKeys::Decode(unsigned char first, Key& key) {
  if (!terminal_ || first != 27) {
    key = terminal_ ? PlainKey(first) : Key{first, false, first >= 1 && first <= 26};
    if (!terminal_ && first == 127) key = PlainKey(first);
    return true;
  }
  // Esc alone, or the start of an escape sequence: the rest of a sequence
  // follows within a few milliseconds.
  unsigned char b;
  if (!ReadByte(b, 25)) {
    key = Key{27, false, false};
    return true;
  }
  if (b != '[' && b != 'O') {
    pushed_.push_front(b);
    key = Key{27, false, false};
    return true;
  }
  return ReadSequenceKey(
      b, [this](unsigned char& c) { return ReadByte(c, 25); }, key);
}

bool StdinKeys::Poll(Key& key) {
  RawMode raw(terminal_);
  unsigned char b;
  while (ReadByte(b, 0)) {
    if (Decode(b, key)) return true;
  }
  return false;
}

bool StdinKeys::Wait(Key& key, double seconds) {
  RawMode raw(terminal_);
  using Clock = std::chrono::steady_clock;
  // A wait of some thirty years is as long as any: a longer one (WAIT_AFTER
  // 9999999999) would not fit the clock's count.
  constexpr double kLongestWait = 1e9;
  if (seconds > kLongestWait) seconds = kLongestWait;
  auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  for (;;) {
    if (ended_ && pushed_.empty()) return false;
    int timeout = -1;
    if (seconds >= 0) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) left = 0;
      timeout = static_cast<int>(std::min<long long>(left, INT_MAX));
    }
    unsigned char b;
    if (!ReadByte(b, timeout)) {
      if (ended_ || seconds >= 0) {
        if (seconds >= 0 && Clock::now() < deadline && !ended_) continue;
        return false;
      }
      continue;
    }
    if (Decode(b, key)) return true;
  }
}

void ScriptedKeys::PushText(const std::string& text) {
  for (unsigned char c : text) keys_.push_back(PlainKey(c));
}

bool ScriptedKeys::Poll(Key& key) {
  if (keys_.empty()) return false;
  key = keys_.front();
  keys_.pop_front();
  return true;
}

}  // namespace vk
