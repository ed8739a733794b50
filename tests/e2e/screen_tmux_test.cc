// The full screen on a real terminal: the screen probe runs in tmux (TERM,
// LANG and TZ pinned, a tmux server of its own per test), keys are typed
// with send-keys and the screen is read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "tests/test_util.h"
#include "tests/tmux_pane.h"

namespace vk {
namespace {

using test::ShellQuote;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One cell as the terminal shows it: the CP437 character and the colours
// read back from the SGR sequences of capture-pane -e (CGA numbers; -1 for
// the terminal's default colour).
struct ShownCell {
  unsigned char ch = ' ';
  int fg = -1, bg = -1;
  bool blink = false;
};

// Reads one line of capture-pane -e into cells. The colours in effect carry
// over from the line before (`pen`).
std::vector<ShownCell> ParseEscapedLine(const std::string& line, ShownCell& pen) {
  static constexpr int kCgaOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<ShownCell> cells;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      size_t end = line.find_first_of("ABCDEFGHJKSTfmsu", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') {
        std::vector<int> params;
        std::string body = line.substr(i + 2, end - i - 2);
        std::istringstream ps(body);
        for (std::string p; std::getline(ps, p, ';');)
          params.push_back(p.empty() ? 0 : std::stoi(p));
        if (params.empty()) params.push_back(0);
        for (size_t k = 0; k < params.size(); ++k) {
          const int p = params[k];
          if (p == 0)
            pen = ShownCell{};
          else if (p == 5)
            pen.blink = true;
          else if (p == 25)
            pen.blink = false;
          else if (p >= 30 && p <= 37)
            pen.fg = kCgaOfAnsi[p - 30];
          else if (p == 39)
            pen.fg = -1;
          else if (p >= 40 && p <= 47)
            pen.bg = kCgaOfAnsi[p - 40];
          else if (p == 49)
            pen.bg = -1;
          else if (p >= 90 && p <= 97)
            pen.fg = kCgaOfAnsi[p - 90] + 8;
          else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            const int n = params[k + 2];
            const int cga = n < 8 ? kCgaOfAnsi[n] : n < 16 ? kCgaOfAnsi[n - 8] + 8 : -2;
            (p == 38 ? pen.fg : pen.bg) = cga;
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    // One UTF-8 character.
    size_t len = 1;
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    ShownCell cell = pen;
    const std::string cp = Cp(line.substr(i, len));
    cell.ch = cp.empty() ? '?' : static_cast<unsigned char>(cp[0]);
    cells.push_back(cell);
    i += len;
  }
  return cells;
}

// The screen probe in a tmux pane; it keeps the terminal settings before
// and after the run, its exit status and its process id in the pane's
// directory, and "done" once it has ended.
class TmuxProbe : public test::TmuxPane {
 public:
  // Starts the screen probe in a pane of cols x rows.
  TmuxProbe(int cols, int rows) : TmuxPane(cols, rows) {
    test::WriteFile(Path("run.sh"), "stty -g > before\n" + ShellQuote(VK_SCREEN_PROBE) + " " +
                                        ShellQuote(dir()) + "\n" + "echo $? > status\n" +
                                        "stty -g > after\n" + "touch done\n" + "exec sleep 600\n");
    started_ = Start(dir(), "sh " + ShellQuote(Path("run.sh")), "xterm-256color");
    EXPECT_TRUE(started_) << start_error();
  }

  // A row (1-based) as CP437, one byte per column.
  std::string CpRow(int row) { return Cp(Row(row)); }
  std::vector<ShownCell> Cells(int row) {
    auto lines = Lines(Screen(true));
    ShownCell pen;
    std::vector<ShownCell> cells;
    for (int r = 1; r <= row && r <= static_cast<int>(lines.size()); ++r)
      cells = ParseEscapedLine(lines[static_cast<size_t>(r - 1)], pen);
    return cells;
  }
  // Polls `ready` until it holds or 15 seconds have passed.
  bool WaitFor(const std::function<bool()>& ready) { return Poll(15, ready); }
  bool WaitForText(const std::string& utf8) {
    return WaitFor([&] { return Screen().find(utf8) != std::string::npos; });
  }
  bool WaitForEnd() {
    return WaitFor([&] { return test::Exists(Path("done")); });
  }

  std::string File(const std::string& name) { return test::ReadFile(Path(name)); }
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

// The CP437 text of `width` columns from `col` of a row.
std::string Cols(const std::string& row, int col, int width) {
  if (static_cast<int>(row.size()) < col) return "";
  return row.substr(static_cast<size_t>(col - 1), static_cast<size_t>(width));
}

TEST(ScreenTmux, FramesColoursAndTheInputBox) {
  TmuxProbe t(80, 50);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitForText("Suche nach:")) << t.Screen();
  EXPECT_EQ(t.Display("#{alternate_on}"), "1");

  // The frame and the input box, glyph for glyph.
  const std::string dbl = Cp("═"), sgl = Cp("─");
  EXPECT_EQ(t.CpRow(1), Cp("╔") + std::string(78, dbl[0]) + Cp("╗"));
  EXPECT_EQ(Cols(t.CpRow(2), 1, 18), Cp("║ Bildschirmprobe "));
  EXPECT_EQ(Cols(t.CpRow(2), 80, 1), Cp("║"));
  EXPECT_EQ(t.CpRow(3), Cp("╚") + std::string(78, dbl[0]) + Cp("╝"));
  EXPECT_EQ(Cols(t.CpRow(16), 24, 32), Cp("╓") + std::string(30, sgl[0]) + Cp("╖"));
  EXPECT_EQ(Cols(t.CpRow(17), 24, 32), Cp("║             ┌────────────┐   ║"));
  EXPECT_EQ(Cols(t.CpRow(18), 24, 32), Cp("║ Suche nach: │alt         │   ║"));
  EXPECT_EQ(Cols(t.CpRow(20), 24, 32), Cp("║ Suche ab aktueller Position! ║"));
  EXPECT_EQ(Cols(t.CpRow(21), 24, 32), Cp("╙") + std::string(30, sgl[0]) + Cp("╜"));
  EXPECT_EQ(Cols(t.CpRow(6), 3, 27), Cp("Hellrot auf Rot, blinkend ☺"));

  // The colours as drawn: every visible character in its attribute.
  struct Region {
    const char* name;
    int row, col, width;
    int fg, bg;
    bool blink;
  } regions[] = {
      {"frame", 1, 1, 80, 0, 7, false},
      {"title", 2, 3, 15, 0, 7, false},
      {"yellow on blue", 5, 3, 13, 14, 1, false},
      {"blinking light red on red", 6, 3, 27, 12, 4, true},
      {"input box", 18, 24, 14, 0, 7, false},
      {"field", 18, 39, 3, 7, 0, false},
  };
  for (const Region& r : regions) {
    SCOPED_TRACE(r.name);
    auto cells = t.Cells(r.row);
    ASSERT_GE(static_cast<int>(cells.size()), r.col + r.width - 1);
    for (int c = r.col; c < r.col + r.width; ++c) {
      const ShownCell& cell = cells[static_cast<size_t>(c - 1)];
      if (cell.ch == ' ') continue;  // a blank's foreground does not show
      EXPECT_EQ(cell.fg, r.fg) << "column " << c;
      EXPECT_EQ(cell.bg, r.bg) << "column " << c;
      EXPECT_EQ(cell.blink, r.blink) << "column " << c;
    }
  }

  // Cursor in the field's first position (tmux counts from 0).
  EXPECT_EQ(t.Display("#{cursor_x},#{cursor_y},#{cursor_flag}"), "38,17,1");

  // Typing and the editing keys through the terminal's key decoding.
  struct Step {
    const char* keys;
    std::string field;
    int cursor;  // field position
  } steps[] = {
      {"F i d o", "Fido        ", 5},  {"Home Delete", "ido         ", 1},
      {"Insert F", "Fido        ", 2}, {"C-y", "            ", 1},
      {"C-c", "Fido        ", 1},      {"End BSpace", "Fid         ", 4},
      {"C-Left", "Fid         ", 1},   {"C-Right", "Fid         ", 12},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    t.Keys(s.keys);
    const std::string want_cursor = std::to_string(38 + s.cursor - 1) + ",17";
    EXPECT_TRUE(t.WaitFor([&] {
      return Cols(t.CpRow(18), 39, 12) == s.field &&
             t.Display("#{cursor_x},#{cursor_y}") == want_cursor;
    })) << Utf8FromCp437(t.CpRow(18))
        << " cursor " << t.Display("#{cursor_x},#{cursor_y}");
  }
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitForText("Ergebnis: [Fid] Taste: 13")) << t.Screen();
  // The box is gone and the screen under it is back.
  EXPECT_EQ(Cols(t.CpRow(18), 1, 80).find_first_not_of(' '), std::string::npos) << t.Screen();
  EXPECT_EQ(t.CpRow(1), Cp("╔") + std::string(78, dbl[0]) + Cp("╗"));

  t.Keys("x");
  ASSERT_TRUE(t.WaitForEnd());
  EXPECT_EQ(t.File("status"), "0\n");
  EXPECT_EQ(t.File("before"), t.File("after"));
  EXPECT_EQ(t.Display("#{alternate_on},#{cursor_flag}"), "0,1");
  const std::string after = t.Screen();
  EXPECT_NE(after.find("result=Fid key=13"), std::string::npos) << after;
  EXPECT_EQ(after.find("╔"), std::string::npos) << after;
}

TEST(ScreenTmux, EscLeavesTheBox) {
  TmuxProbe t(80, 50);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitForText("Suche nach:")) << t.Screen();
  // Esc alone, then a key: Esc is told from the start of a key's sequence.
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitForText("Ergebnis: [alt] Taste: 27")) << t.Screen();
  t.Keys("q");
  ASSERT_TRUE(t.WaitForEnd());
  EXPECT_EQ(t.File("status"), "0\n");
}

TEST(ScreenTmux, LargerTerminalShowsTheScreenTopLeft) {
  TmuxProbe t(100, 60);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitForText("Suche nach:")) << t.Screen();
  const std::string row1 = t.CpRow(1);
  EXPECT_EQ(Cols(row1, 1, 80), Cp("╔") + std::string(78, Cp("═")[0]) + Cp("╗"));
  EXPECT_EQ(row1.find_last_not_of(' '), 79u);  // nothing right of column 80
  EXPECT_EQ(Cols(t.CpRow(18), 24, 13), Cp("║ Suche nach:"));
  EXPECT_EQ(t.Display("#{cursor_x},#{cursor_y}"), "38,17");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitForText("Ergebnis:"));
  t.Keys("x");
  ASSERT_TRUE(t.WaitForEnd());
  EXPECT_EQ(t.File("before"), t.File("after"));
}

TEST(ScreenTmux, TooSmallTerminalEndsWithAMessage) {
  TmuxProbe t(80, 24);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitForEnd()) << t.Screen();
  EXPECT_EQ(t.File("status"), "2\n");
  EXPECT_EQ(t.File("before"), t.File("after"));
  EXPECT_EQ(t.Display("#{alternate_on},#{cursor_flag}"), "0,1");
  const std::string shown = t.Screen();
  EXPECT_NE(
      shown.find("SCREEN_PROBE: Das Terminal ist zu klein (80 x 24), nötig sind 80 x 50 Zeichen."),
      std::string::npos)
      << shown;
}

TEST(ScreenTmux, TerminalRestoredOnSignals) {
  struct Case {
    const char* signal;
    const char* status;
  } cases[] = {{"TERM", "143\n"}, {"HUP", "129\n"}, {"INT", "130\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    TmuxProbe t(80, 50);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.WaitForText("Suche nach:")) << t.Screen();
    t.Keys("Insert");  // the other cursor shape
    ASSERT_TRUE(t.WaitFor([&] { return !t.File("pid").empty(); }));
    std::string pid = t.File("pid");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    ASSERT_EQ(test::RunIn("/", std::string("kill -") + c.signal + " " + pid).status, 0);
    ASSERT_TRUE(t.WaitForEnd());
    EXPECT_EQ(t.File("status"), c.status);
    EXPECT_EQ(t.File("before"), t.File("after"));
    EXPECT_EQ(t.Display("#{alternate_on},#{cursor_flag}"), "0,1");
  }
}

}  // namespace
}  // namespace vk
