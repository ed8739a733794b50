#include "common/host/key_sequences.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "common/host/terminal.h"
#include "tests/test_util.h"

namespace vk {
namespace {

// The key that the standard input's decoder makes of `bytes` (Esc first),
// and how many bytes it took.
bool StdinKey(const std::string& bytes, Key& key, size_t& taken) {
  taken = 2;
  return ReadSequenceKey(
      static_cast<unsigned char>(bytes[1]),
      [&](unsigned char& c) {
        if (taken >= bytes.size()) return false;
        c = static_cast<unsigned char>(bytes[taken++]);
        return true;
      },
      key);
}

// The first key that the terminal renderer's decoder makes of `bytes` on a
// terminal of type `type`.
bool TerminalKey(const std::string& bytes, const char* type, Key& key) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  test::TempDir dir;
  test::WriteFile(dir / "in", bytes);
  std::FILE* out = std::fopen("/dev/null", "w");
  std::FILE* in = std::fopen((dir / "in").c_str(), "r");
  bool got = false;
  {
    std::unique_ptr<Terminal> t = Terminal::OpenOn(out, in, type, 50);
    got = t->keys().Wait(key, 2.0);
  }
  std::fclose(out);
  std::fclose(in);
  return got;
}

TEST(KeySequences, TheTableIsSound) {
  const auto table = KeySequences();
  ASSERT_FALSE(table.empty());
  for (const KeySequence& k : table) {
    const std::string s = k.sequence;
    SCOPED_TRACE(s.substr(1));
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0], '\x1b');
    EXPECT_TRUE(s[1] == '[' || s[1] == 'O');
    // The final byte is the last: the readers stop there.
    for (size_t i = 2; i + 1 < s.size(); ++i)
      EXPECT_TRUE(IsSequenceParameter(static_cast<unsigned char>(s[i])));
    EXPECT_FALSE(IsSequenceParameter(static_cast<unsigned char>(s.back())));
    for (const KeySequence& other : table) {
      if (&other == &k) continue;
      const std::string o = other.sequence;
      EXPECT_NE(o, s) << "twice in the table";
      EXPECT_NE(o.compare(0, s.size(), s), 0) << "the start of " << o.substr(1);
    }
  }
}

TEST(KeySequences, EverySequenceThroughTheStandardInput) {
  for (const KeySequence& k : KeySequences()) {
    const std::string s = k.sequence;
    SCOPED_TRACE(s.substr(1));
    Key key;
    size_t taken = 0;
    // A byte after the sequence stays for the next key.
    ASSERT_TRUE(StdinKey(s + "x", key, taken));
    EXPECT_EQ(taken, s.size());
    EXPECT_EQ(key.ch, k.scan);
    EXPECT_TRUE(key.extended);
    EXPECT_FALSE(key.ctrl);
  }
}

TEST(KeySequences, EverySequenceThroughTheTerminal) {
  for (const char* type : {"xterm-256color", "tmux-256color", "screen", "linux", "vt220", "rxvt",
                           "rxvt-unicode", "xterm"}) {
    for (const KeySequence& k : KeySequences()) {
      const std::string s = k.sequence;
      SCOPED_TRACE(std::string(type) + " " + s.substr(1));
      Key key;
      ASSERT_TRUE(TerminalKey(s, type, key));
      EXPECT_EQ(key.ch, k.scan);
      EXPECT_TRUE(key.extended);
      EXPECT_FALSE(key.ctrl);
    }
  }
}

// The keys that a terminal's description has beyond the table keep codes
// of their own: they have no DOS key and are dropped, never read as one of
// the table's keys.
TEST(KeySequences, TheDescriptionsOwnKeysStayApart) {
  struct Case {
    const char* type;
    const char* name;
    std::string bytes;
  } cases[] = {
      {"xterm-256color", "Alt-Delete", "\x1b[3;3~"}, {"xterm-256color", "Ctrl-Delete", "\x1b[3;5~"},
      {"tmux-256color", "Ctrl-Delete", "\x1b[3;5~"}, {"linux", "Shift-Tab", "\x1b[Z"},
      {"rxvt", "Ctrl-Shift-Up", "\x1bOa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.name);
    Key key;
    ASSERT_TRUE(TerminalKey(c.bytes + "x", c.type, key));
    EXPECT_EQ(key.ch, 'x');
    EXPECT_FALSE(key.extended);
  }
}

// Sequences outside the table: the standard input reads them by the
// table's forms, or as no key.
TEST(KeySequences, OtherSequencesThroughTheStandardInput) {
  struct Case {
    const char* name;
    std::string bytes;
    bool key;
    unsigned char scan;
  } cases[] = {
      {"Shift-Up", "\x1b[1;2A", true, 'H'},
      {"Ctrl-Up", "\x1b[1;5A", true, 'H'},
      {"Alt-Right", "\x1b[1;3C", true, 'M'},
      {"Ctrl-Right, other first number", "\x1b[3;5C", true, 't'},
      {"Ctrl-Left in SS3 with parameters", "\x1bO1;5D", true, 's'},
      {"Up with a count", "\x1b[2A", true, 'H'},
      {"Alt-Page up", "\x1b[5;3~", true, 'I'},
      {"Ctrl-Delete", "\x1b[3;5~", true, 'S'},
      {"Home, leading zero", "\x1b[01~", true, 'G'},
      {"End in SS3", "\x1bO4~", true, 'O'},
      {"F5", "\x1b[15~", false, 0},
      {"F1 in SS3", "\x1bOP", false, 0},
      {"Shift-Tab", "\x1b[Z", false, 0},
      {"no number", "\x1b[~", false, 0},
      {"a number too long for any key", "\x1b[99999999999999~", false, 0},
      {"no final byte", "\x1b[1;5;1;5;1;5;1;5;1", false, 0},
      {"more than 16 bytes", "\x1b[0000000000000000A", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Key key;
    size_t taken = 0;
    ASSERT_EQ(StdinKey(c.bytes, key, taken), c.key);
    if (c.key) {
      EXPECT_EQ(key.ch, c.scan);
      EXPECT_TRUE(key.extended);
    }
  }
}

}  // namespace
}  // namespace vk
