/*
 * Drives the terminal renderer and its key reader through ordinary files, so that no real terminal
 * is needed. A test draws into a CellScreen, presents it and looks for escape sequences in the
 * bytes written since its last look. The key tests put raw input bytes into a file and compare the
 * decoded keys. Because the renderer remembers what it has sent, output must be drained between
 * steps that are judged separately.
 */
#include "common/host/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "common/host/cp437.h"
#include "common/video.h"
#include "tests/test_util.h"

namespace vk {
namespace {

// A renderer writing into a file, with keys read from another file; the
// output is read back after each Present.
class FileTerminal {
 public:
  // The locale is set before the terminal is opened and stays set for the whole process. The input
  // file is complete before it is opened, so a reader meets its end right after the given bytes.
  explicit FileTerminal(const std::string& input = "", const char* type = "xterm-256color") {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    test::WriteFile(dir_ / "in", input);
    out_ = std::fopen((dir_ / "out").c_str(), "w+");
    in_ = std::fopen((dir_ / "in").c_str(), "r");
    term_ = Terminal::OpenOn(out_, in_, type, 50);
  }
  ~FileTerminal() {
    // The terminal goes first, while both streams are still open. Left to the member destructors
    // it would go only after the fclose calls below.
    term_.reset();
    std::fclose(out_);
    std::fclose(in_);
  }
  Terminal& term() { return *term_; }
  // What was written since the last call.
  std::string Output() {
    // The file is read back by its path, so bytes still in the stream's buffer would be missed
    // without the flush. If 500 bytes were seen before and the file now has 520, the last 20 are
    // returned.
    std::fflush(out_);
    std::string all = test::ReadFile(dir_ / "out");
    std::string fresh = all.substr(std::min(read_, all.size()));
    read_ = all.size();
    return fresh;
  }

 private:
  // Declared first and so destroyed last, after everything that uses files in the directory.
  test::TempDir dir_;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  std::unique_ptr<Terminal> term_;
  size_t read_ = 0;
};

TEST(Terminal, GlyphsThroughTheTable) {
  FileTerminal t;
  ASSERT_TRUE(t.term().utf8());
  CellScreen s(50);
  FastPrint(s, 1, 1, Cp("╔═╗║╚╝"), 7);
  FastPrint(s, 1, 2, std::string("\x01\x7f\x15\x84\x1b", 5), 7);
  t.term().Present(s);
  const std::string out = t.Output();
  EXPECT_NE(out.find("╔═╗║╚╝"), std::string::npos);
  EXPECT_NE(out.find("☺⌂§ä←"), std::string::npos);
  // A data byte 27 shows as its glyph and never as an escape of its own:
  // every escape in the output belongs to the renderer's sequences.
  EXPECT_EQ(out.find("\x1b\x1b"), std::string::npos);
}

TEST(Terminal, SendsOnlyWhatChanged) {
  FileTerminal t;
  CellScreen s(50);
  // Fills all 80 x 50 = 4000 cells with letters, which is why a full frame must take more than
  // 4000 bytes.
  for (int r = 1; r <= 50; ++r)
    FastPrint(s, 1, r, std::string(80, static_cast<char>('a' + r % 26)), 0x1E);
  t.term().Present(s);
  const size_t first = t.Output().size();
  EXPECT_GT(first, 4000u);

  t.term().Present(s);
  EXPECT_LT(t.Output().size(), 16u);  // nothing changed: at most a cursor move

  FastPrint(s, 40, 25, "Q", 0x1E);
  t.term().Present(s);
  const std::string one = t.Output();
  EXPECT_NE(one.find('Q'), std::string::npos);
  EXPECT_LT(one.size(), 64u);

  // Makes the renderer forget what the terminal shows, so the unchanged screen is sent in full
  // again.
  t.term().Invalidate();
  t.term().Present(s);
  EXPECT_GT(t.Output().size(), 4000u);
}

TEST(Terminal, ColoursAsSgr) {
  // The low four bits of an attribute are the foreground, the next three the background, and bit 7
  // is blinking. The colour numbers are not those of SGR: 0x1E is foreground 14, bright yellow
  // (93), on background 1, which is blue (44), while 0x4C has background 4, which is red (41).
  struct Case {
    const char* name;
    int attr;
    std::vector<std::string> sequences;
  } cases[] = {
      {"black on light grey", 112, {"\x1b[30m", "\x1b[47m"}},
      {"yellow on blue", 0x1E, {"\x1b[93m", "\x1b[44m"}},
      {"light red on red", 0x4C, {"\x1b[91m", "\x1b[41m"}},
      {"brown on cyan", 0x36, {"\x1b[33m", "\x1b[46m"}},
      {"blinking light grey on black", 0x87, {"\x1b[0;5m", "\x1b[37m", "\x1b[40m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileTerminal t;
    CellScreen s(50);
    FastPrint(s, 1, 1, "Xy", c.attr);
    t.term().Present(s);
    const std::string out = t.Output();
    // Each sequence is sought by itself, so their order in the output is left open. The failure
    // message drops the escape byte so that it cannot colour the log.
    for (const std::string& seq : c.sequences)
      EXPECT_NE(out.find(seq), std::string::npos) << seq.substr(1);
  }
}

TEST(Terminal, CursorShapes) {
  FileTerminal t;
  CellScreen s(50);
  // Column first here, but the escape sequence has the row first: column 10, row 5 becomes 5;10.
  s.SetCursor(10, 5);
  s.ShowCursor(true);
  s.SetCursorShape(CursorShape{7, 7});
  t.term().Present(s);
  std::string out = t.Output();
  EXPECT_NE(out.find("\x1b[4 q"), std::string::npos);  // underline
  EXPECT_NE(out.find("\x1b[5;10H"), std::string::npos);
  s.SetCursorShape(CursorShape{4, 7});
  t.term().Present(s);
  EXPECT_NE(t.Output().find("\x1b[2 q"), std::string::npos);  // block
  s.ShowCursor(false);
  t.term().Present(s);
  EXPECT_NE(t.Output().find("\x1b[?25l"), std::string::npos);
  t.term().Restore();
  out = t.Output();
  EXPECT_NE(out.find("\x1b[2 q"), std::string::npos);  // the terminal's own shape back
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
  t.term().Restore();  // a second time does nothing
  FastPrint(s, 1, 1, "late", 7);
  t.term().Present(s);
  // The first Restore's bytes were already taken by the Output call above, so this covers both the
  // second Restore and the Present after it.
  EXPECT_EQ(t.Output(), "");
}

TEST(TerminalKeys, DosKeyModel) {
  // An extended key carries its DOS scan code as a letter, so Up is 'H' with the extended flag and
  // differs from a typed H by that flag alone. The ctrl flag does the same for low codes: the
  // section sign arrives as 21 without it. A lone Esc byte could also begin a sequence and must
  // still come out as a key once nothing follows.
  struct Case {
    const char* name;
    std::string bytes;
    Key want;
  } cases[] = {
      {"Up", "\x1bOA", {'H', true, false}},
      {"Up in cursor mode", "\x1b[A", {'H', true, false}},
      {"Down", "\x1bOB", {'P', true, false}},
      {"Left", "\x1bOD", {'K', true, false}},
      {"Right", "\x1bOC", {'M', true, false}},
      {"Page up", "\x1b[5~", {'I', true, false}},
      {"Page down", "\x1b[6~", {'Q', true, false}},
      {"Home", "\x1bOH", {'G', true, false}},
      {"Home vt220", "\x1b[1~", {'G', true, false}},
      {"End", "\x1bOF", {'O', true, false}},
      {"End vt220", "\x1b[4~", {'O', true, false}},
      {"Insert", "\x1b[2~", {'R', true, false}},
      {"Delete", "\x1b[3~", {'S', true, false}},
      {"Ctrl-Left", "\x1b[1;5D", {'s', true, false}},
      {"Ctrl-Right", "\x1b[1;5C", {'t', true, false}},
      {"Enter", "\r", {13, false, true}},
      {"Backspace as DEL", "\x7f", {8, false, true}},
      {"Backspace as BS", "\x08", {8, false, true}},
      {"Ctrl-Y", "\x19", {25, false, true}},
      {"Ctrl-C", "\x03", {3, false, true}},
      {"letter", "K", {'K', false, false}},
      {"umlaut", "ä", {132, false, false}},
      {"section sign", "§", {21, false, false}},
      {"Esc alone", "\x1b", {27, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileTerminal t(c.bytes);
    Key k;
    ASSERT_TRUE(t.term().keys().Wait(k, 2.0));
    EXPECT_EQ(k.ch, c.want.ch);
    EXPECT_EQ(k.extended, c.want.extended);
    EXPECT_EQ(k.ctrl, c.want.ctrl);
  }
}

TEST(TerminalKeys, EndedInputEndsEveryWait) {
  FileTerminal t("ab");
  Key k;
  ASSERT_TRUE(t.term().keys().Wait(k, -1));
  EXPECT_EQ(k.ch, 'a');
  ASSERT_TRUE(t.term().keys().Poll(k));
  EXPECT_EQ(k.ch, 'b');
  const auto start = std::chrono::steady_clock::now();
  // The negative limit would wait without end, and the 30 seconds of the next call exceed the
  // bound of 20 checked below, so sitting out either one fails.
  EXPECT_FALSE(t.term().keys().Wait(k, -1));
  EXPECT_FALSE(t.term().keys().Wait(k, 30.0));
  EXPECT_FALSE(t.term().keys().Poll(k));
  // Not a timing measurement: a wait that did not end would hang the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(TerminalText, TooSmall) {
  EXPECT_EQ(Utf8FromCp437(TerminalTooSmallText(80, 24, 80, 50)),
            "Das Terminal ist zu klein (80 x 24), nötig sind 80 x 50 Zeichen.");
}

// A terminal without colours shows the attributes as a monochrome display
// does: a background as reverse video, a bright foreground bold, blue on
// black underlined (but for blanks), light grey plain.
TEST(Terminal, MonochromeAttributes) {
  EXPECT_FALSE(FileTerminal().term().monochrome());
  struct Case {
    const char* name;
    int attr;
    const char* text;
    bool reverse, bold, underline;
  } cases[] = {
      {"black on light grey", 112, "Xy", true, false, false},
      {"a coloured background", 0x1E, "Xy", true, true, false},
      {"white", 15, "Xy", false, true, false},
      {"blue on black", 1, "Xy", false, false, true},
      {"blanks in blue", 1, "  ", false, false, false},
      {"light grey", 7, "Xy", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileTerminal t("", "vt100");
    EXPECT_TRUE(t.term().monochrome());
    CellScreen s(50);
    // The first frame is sent and thrown away, so the output examined below holds only what the
    // changed text caused.
    t.term().Present(s);
    t.Output();
    FastPrint(s, 1, 1, c.text, c.attr);
    t.term().Present(s);
    const std::string out = t.Output();
    // Matches the number only as a whole parameter of an SGR sequence: "1" is found in "0;1;7" but
    // not in "31".
    auto has = [&](const char* param) {
      return std::regex_search(
          out, std::regex(std::string("\x1b\\[([0-9;]*;)?") + param + "(;[0-9;]*)?m"));
    };
    EXPECT_EQ(has("7"), c.reverse) << out.substr(1);
    EXPECT_EQ(has("1"), c.bold) << out.substr(1);
    EXPECT_EQ(has("4"), c.underline) << out.substr(1);
  }
}

}  // namespace
}  // namespace vk
