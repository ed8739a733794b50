// Keys and waits. A key is one character as DOS reports it: an extended
// key (cursor keys and the like) by the character of its scan code with
// `extended` set (Up "H", Down "P", Left "K", Right "M", Page up "I", Page
// down "Q", Home "G", End "O", Insert "R", Delete "S", Ctrl-Left "s",
// Ctrl-Right "t", Ctrl-Home "w", Ctrl-End "u", Ctrl-Page up 132, Ctrl-Page
// down "v"); Enter 13, Esc 27, Backspace 8; a control code 1 to 26
// counts as typed with Ctrl. At the end of a scripted or piped input there
// is no key, and every wait ends at once.
#pragma once

#include <deque>
#include <string>

namespace vk {

struct Key {
  unsigned char ch = 0;
  bool extended = false;
  bool ctrl = false;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Takes a pending key without waiting; false when there is none.
  virtual bool Poll(Key& key) = 0;
  // Waits up to `seconds` for a key (below 0: without time-out); false when
  // the time passed or the input has ended.
  virtual bool Wait(Key& key, double seconds) = 0;
};

// Keys from standard input: raw mode without echo on a terminal (escape
// sequences decoded by the table of key_sequences.h), every byte one key
// otherwise.
class StdinKeys : public KeySource {
 public:
  static StdinKeys& Instance();
  bool Poll(Key& key) override;
  bool Wait(Key& key, double seconds) override;

 private:
  StdinKeys();
  bool ReadByte(unsigned char& b, int timeout_ms);
  bool Decode(unsigned char first, Key& key);
  bool terminal_;
  bool ended_ = false;
  std::deque<unsigned char> pushed_;
};

// A scripted list of keys for tests; when it runs out there is no key.
class ScriptedKeys : public KeySource {
 public:
  void Push(Key k) { keys_.push_back(k); }
  // Pushes plain characters, each one key (control codes flagged as Ctrl).
  void PushText(const std::string& text);
  void PushExtended(char scan) {
    keys_.push_back(Key{static_cast<unsigned char>(scan), true, false});
  }
  bool Poll(Key& key) override;
  bool Wait(Key& key, double seconds) override {
    (void)seconds;
    return Poll(key);
  }
  size_t Remaining() const { return keys_.size(); }

 private:
  std::deque<Key> keys_;
};

// The key for a plain byte as the keyboard gives it.
Key PlainKey(unsigned char b);

}  // namespace vk
