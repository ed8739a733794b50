// kesta on terminals of other sizes: the real build/kesta in tmux panes of
// 80 x 25 and 80 x 50 walks through the list (start, end, mark, search,
// help, files box, colour mode, leave); at 80 x 50 every picture but the
// help pages equals, cell for cell and attribute for attribute, the one
// kept in tests/data/screens. The walk on the other heights runs on a
// virtual screen (tests/unit/kesta_sizes_test.cc); a terminal wider than 80
// columns is the resize's 120 x 45 here and the screen probe's 100 x 60
// (screen_tmux_test.cc). Also a terminal that changes its size while kesta
// runs, a terminal without colours (vt100) and one that cannot place its
// cursor (dumb).
//
// The pictures of tests/data/screens are written anew by running this test
// with VK_GOLDEN_KESTA naming the kesta to take them from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "tests/e2e/kesta_pane.h"
#include "tests/kesta_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;
using test::WriteFile;

const std::string kScreens = std::string(VK_SOURCE_DIR) + "/tests/data/screens";

// The mailbox of tests/kesta_mailbox.h with 40 extra areas: 54 lines in
// all, the last one BBB.ONE of the subscribed-areas list.
constexpr int kTotalLines = 54;
void WriteMailbox(const TempDir& dir) { test::WriteKestaMailbox(dir, 40); }

// The columns a row of the pane fills (UTF-8 characters up to the last
// non-blank).
size_t Columns(const std::string& utf8) { return Cp(utf8).size(); }

// Every row of the pane: nothing right of column 80.
std::string ExpectInsideTheColumns(test::TmuxPane& t, int rows) {
  std::string all;
  for (int r = 1; r <= rows; ++r) {
    const std::string row = t.Row(r);
    EXPECT_LE(Columns(row), 80u) << "row " << r << ": " << row;
    all += row + "\n";
  }
  return all;
}

// The main screen's texts that stand there once stand there once: nothing
// of a former picture is left.
void ExpectInsideTheLayout(test::TmuxPane& t, int rows) {
  const std::string all = ExpectInsideTheColumns(t, rows);
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("KESTA 1.40"), 1u) << all;
  EXPECT_EQ(count("<Enter>-Mail(s) erstellen"), 1u) << all;
  EXPECT_EQ(count("╔"), 1u) << all;
  EXPECT_EQ(count("╚"), 1u) << all;
}

// The main screen of a pane with `rows` rows: status area, frame around
// rows - 13 list rows, key help on the last four rows.
void ExpectMainLayout(test::KestaPane& t, int rows) {
  EXPECT_EQ(t.Row(7).find("KESTA 1.40"), 34u) << t.Row(7);
  EXPECT_EQ(t.Row(8).rfind("╔", 0), 0u) << t.Row(8);
  EXPECT_EQ(t.Row(rows - 4).rfind("╚", 0), 0u) << t.Row(rows - 4);
  EXPECT_EQ(t.Row(rows - 3), "<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color");
  EXPECT_EQ(t.Row(rows), "<Enter>-Mail(s) erstellen <ESC>-Abbruch");
  ExpectInsideTheLayout(t, rows);
}

struct Shot {
  std::string name;
  std::string picture;
};

// Start, end, mark, search, help, files box, colour mode and leave on a
// pane of `rows` rows; the pictures after each step into `shots`.
void Walk(test::KestaPane& t, int rows, std::vector<Shot>& shots, bool own_help = true) {
  auto shoot = [&](const std::string& name) { shots.push_back({name, t.SteadyScreen()}); };
  ASSERT_TRUE(t.WaitFor("KESTA 1.40", 7));
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  ASSERT_TRUE(t.WaitFor("<Enter>-Mail(s) erstellen", rows));
  ExpectMainLayout(t, rows);
  shoot("start");

  // The end: the last line on the last list row.
  t.Keys("End");
  ASSERT_TRUE(t.WaitFor("Zeile    " + std::to_string(kTotalLines), 1));
  EXPECT_NE(t.Row(rows - 5).find("BBB.ONE"), std::string::npos) << t.Row(rows - 5);
  EXPECT_NE(t.Row(rows - 5).find("2:240/6"), std::string::npos) << t.Row(rows - 5);
  ExpectMainLayout(t, rows);
  shoot("end");

  // Marking FIDO.ECHO, the fifth line.
  t.Keys("Home");
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  t.Keys("Down Down Down Down");
  ASSERT_TRUE(t.StatusShows("FIDO.ECHO", "Verfügbar"));
  t.Type("+");
  ASSERT_TRUE(t.WaitFor("Zeile    6", 1));
  EXPECT_NE(t.Row(13).find(" +FIDO.ECHO"), std::string::npos) << t.Row(13);
  shoot("mark");

  // A search from the cursor.
  t.Type("s");
  ASSERT_TRUE(t.WaitFor("Suche nach:"));
  t.Type("echo");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Zeile    7", 1));
  ASSERT_TRUE(t.WaitFor("Suche    echo", 6));
  ExpectMainLayout(t, rows);
  shoot("search");

  // The help pages fit the screen: frame down to row 46 or the last row.
  const int help_bottom = std::min(46, rows);
  t.Type("h");
  if (own_help) {
    ASSERT_TRUE(t.WaitFor("Tasten der Liste:", 3));
    ASSERT_TRUE(t.WaitFor("Die Farben (c) stehen in der Datei kesta.col neben der VARNO.INI.", 22));
    EXPECT_EQ(t.Row(help_bottom).rfind("╚", 0), 0u) << t.Row(help_bottom);
    EXPECT_NE(t.Row(help_bottom).find("Press any key to continue or 'm' for more"),
              std::string::npos);
    t.Type("m");
    ASSERT_TRUE(t.WaitFor("Anforderungen:", 3));
    ASSERT_TRUE(t.WaitFor("Uplink mit Datum; eine Taste schließt sie.", 22));
  } else {
    ASSERT_TRUE(t.WaitFor("little Helpscreen :)", 1));
  }
  t.Type("x");
  ASSERT_TRUE(t.WaitFor("<Enter>-Mail(s) erstellen", rows));
  ASSERT_TRUE(t.WaitFor("Zeile    7", 1));
  ExpectMainLayout(t, rows);

  // The files box, as high as the screen lets it be.
  t.Type("f");
  ASSERT_TRUE(t.WaitFor(" Files in use ", 10));
  const int files_bottom = std::min(39, rows - 1);
  EXPECT_EQ(Cp(t.Row(files_bottom)).substr(29, 1), Cp("╚")) << t.Row(files_bottom);
  EXPECT_NE(t.Row(11).find("UP1.001"), std::string::npos) << t.Row(11);
  EXPECT_NE(t.Row(13).find("LINKED.001"), std::string::npos) << t.Row(13);
  shoot("files");
  t.Type("x");
  ASSERT_TRUE(t.WaitFor("Zeile    7", 1));
  ASSERT_TRUE(
      test::TmuxPane::Poll(5, [&] { return t.Row(10).find("Files in use") == std::string::npos; }));

  // The colour menu, colour mode on "Rahmen", and back.
  t.Type("c");
  ASSERT_TRUE(t.WaitFor("Jetzt bist du im COLOR-CHANGE-MODE!"));
  ASSERT_TRUE(t.WaitFor("Und speichern nicht vergessen!"));
  ExpectInsideTheColumns(t, rows);
  shoot("colour menu");
  t.Keys("Enter");
  // The mode's texts start at column 66 and are cut at the row's end.
  ASSERT_TRUE(t.WaitFor("COLOR-CHANGE-MO", rows - 1));
  EXPECT_EQ(t.Row(rows - 2), "<Enter>-Ok <Esc>-Abbruch");
  shoot("colour mode");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("<S>-Suchen", rows - 3));
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  ExpectMainLayout(t, rows);
  shoot("colour mode left");

  // Leaving: the pending mark asks first.
  t.LeaveDiscarding();
}

// The smallest terminal kesta takes; the other heights walk the same way
// on a virtual screen (tests/unit/kesta_sizes_test.cc).
TEST(KestaSizesTmux, WalkAt80x25) {
  TempDir dir;
  WriteMailbox(dir);
  test::KestaPane t(80, 25, dir.path());
  std::vector<Shot> shots;
  Walk(t, 25, shots);
}

// At 80 x 50 the pictures are those kesta has always shown.
TEST(KestaSizesTmux, At80x50EveryCellAsAlways) {
  const char* golden = std::getenv("VK_GOLDEN_KESTA");
  TempDir dir;
  WriteMailbox(dir);
  std::vector<Shot> shots;
  {
    test::KestaPane t(80, 50, dir.path(), "varno.ini", "tmux-256color",
                      golden ? golden : std::string(VK_BUILD_DIR) + "/kesta");
    Walk(t, 50, shots, golden == nullptr);
  }
  ASSERT_EQ(shots.size(), 8u);
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    std::string file = kScreens + "/kesta_80x50_" + s.name + ".txt";
    for (char& ch : file)
      if (ch == ' ') ch = '_';
    if (golden) {
      WriteFile(file, s.picture);
      continue;
    }
    ASSERT_TRUE(test::Exists(file)) << file;
    EXPECT_EQ(s.picture, test::ReadFile(file));
  }
}

// The terminal changes its size while kesta runs: the picture is laid out
// anew, the cursor line stays in view, below 80 x 25 the "too small" text
// stands alone until the terminal is large again, and the marks are kept.
TEST(KestaSizesTmux, LiveResizeKeepsMarksAndCursor) {
  TempDir dir;
  WriteMailbox(dir);
  test::KestaPane t(80, 50, dir.path());
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  t.Keys("Down Down Down Down");
  ASSERT_TRUE(t.StatusShows("FIDO.ECHO", "Verfügbar"));
  t.Type("+");
  ASSERT_TRUE(t.StatusShows("XYZ.TEST", "Verfügbar"));
  t.Type("&");
  ASSERT_TRUE(t.StatusShows("MORE.ECHOES", "Verfügbar"));
  // Line 40 (EXTRA.33) lies beyond the rows of a 30-row screen.
  std::string down;
  for (int i = 0; i < 33; ++i) down += "Down ";
  t.Keys(down);
  ASSERT_TRUE(t.StatusShows("EXTRA.33", "Verfügbar"));

  auto resize = [&](int cols, int rows) {
    t.Tmux("resize-window -t pane -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  };
  // The row of the pane that shows `area` in the list, 0 when none.
  auto list_row = [&](const std::string& area, int rows) {
    for (int r = 9; r <= rows - 5; ++r)
      if (t.Row(r).find(" " + area + " ") != std::string::npos) return r;
    return 0;
  };

  resize(80, 30);
  ASSERT_TRUE(t.WaitFor("<Enter>-Mail(s) erstellen", 30));
  ExpectMainLayout(t, 30);
  EXPECT_EQ(t.Row(1), "Zeile    40");
  // The cursor line stays in view, on the window's last row.
  EXPECT_EQ(list_row("EXTRA.33", 30), 25);

  resize(80, 20);
  ASSERT_TRUE(t.WaitFor("Das Terminal ist zu klein (80 x 20), nötig sind 80 x 25 Zeichen."));
  std::string small;
  for (const std::string& r : t.Rows()) small += r + "\n";
  EXPECT_EQ(small.find("KESTA"), std::string::npos) << small;
  // Keys while it is too small have nothing to act on.
  t.Type("+");

  resize(120, 45);
  ASSERT_TRUE(t.WaitFor("<Enter>-Mail(s) erstellen", 45));
  ExpectMainLayout(t, 45);
  EXPECT_EQ(t.Row(1), "Zeile    40");
  const int cursor_row = list_row("EXTRA.33", 45);
  EXPECT_GE(cursor_row, 9);
  EXPECT_EQ(t.Row(cursor_row).find("+EXTRA.33"), std::string::npos) << t.Row(cursor_row);
  // The marks made before are all there.
  t.Keys("Home");
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  EXPECT_NE(t.Row(13).find(" +FIDO.ECHO"), std::string::npos) << t.Row(13);
  EXPECT_NE(t.Row(14).find(" &XYZ.TEST"), std::string::npos) << t.Row(14);
  ExpectMainLayout(t, 45);
  t.LeaveDiscarding();
}

// The video attributes of one row of capture-pane -e: per column reverse,
// bold and underline, carried over from the row before in `pen`.
struct Pen {
  bool reverse = false, bold = false, underline = false;
};
std::vector<Pen> RowPens(const std::string& screen, int row) {
  std::istringstream in(screen);
  Pen pen;
  std::vector<Pen> cells;
  std::string line;
  for (int r = 1; r <= row && std::getline(in, line); ++r) {
    cells.clear();
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        const size_t end = line.find_first_of("ABCDEFGHJKSTfmsu", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') {
          std::istringstream ps(line.substr(i + 2, end - i - 2));
          std::string p;
          bool any = false;
          while (std::getline(ps, p, ';')) {
            any = true;
            const int v = p.empty() ? 0 : std::stoi(p);
            if (v == 0) pen = Pen{};
            if (v == 1) pen.bold = true;
            if (v == 4) pen.underline = true;
            if (v == 7) pen.reverse = true;
            if (v == 22) pen.bold = false;
            if (v == 24) pen.underline = false;
            if (v == 27) pen.reverse = false;
          }
          if (!any) pen = Pen{};
        }
        i = end + 1;
        continue;
      }
      const unsigned char c = static_cast<unsigned char>(line[i]);
      i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      cells.push_back(pen);
    }
  }
  return cells;
}

// A terminal without colours: the cursor row in reverse video, a marked
// line bold, the other rows plain.
TEST(KestaSizesTmux, Vt100ShowsTheCursorLine) {
  TempDir dir;
  WriteMailbox(dir);
  test::KestaPane t(80, 50, dir.path(), "varno.ini", "vt100");
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  ASSERT_TRUE(t.WaitFor("<Enter>-Mail(s) erstellen", 50));
  t.Keys("Down Down Down Down");
  ASSERT_TRUE(t.StatusShows("FIDO.ECHO", "Verfügbar"));
  t.Type("+");
  ASSERT_TRUE(t.StatusShows("XYZ.TEST", "Verfügbar"));
  const std::string screen = t.SteadyScreen();
  struct Case {
    const char* name;
    int row;
    bool reverse, bold;
  } cases[] = {{"the cursor line", 14, true, false},
               {"a marked line", 13, false, true},
               {"a plain line", 15, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Pen> pens = RowPens(screen, c.row);
    ASSERT_GE(pens.size(), 76u);
    for (int col = 3; col <= 76; ++col) {
      EXPECT_EQ(pens[static_cast<size_t>(col - 1)].reverse, c.reverse) << "column " << col;
      EXPECT_EQ(pens[static_cast<size_t>(col - 1)].bold, c.bold) << "column " << col;
    }
  }
  t.LeaveDiscarding();
}

// Below 80 x 25 kesta does not start; the terminal keeps its size.
TEST(KestaSizesTmux, BelowEightyByTwentyFiveEndsWithItsMessage) {
  TempDir dir;
  WriteMailbox(dir);
  test::KestaPane t(80, 24, dir.path());
  EXPECT_EQ(t.WaitForExit(), 2);
  EXPECT_TRUE(t.WaitFor("KESTA: Das Terminal ist zu klein (80 x 24), nötig sind 80 x 25 Zeichen."));
  EXPECT_EQ(t.Display("#{window_width}x#{window_height}"), "80x24");
}

// A terminal that cannot place its cursor, or one without a description,
// ends kesta at once with its message.
TEST(KestaSizesTmux, DumbOrUnknownTerminalEndsWithItsMessage) {
  struct Case {
    const char* term;
    const char* message;
  } cases[] = {
      {"dumb", "KESTA: Das Terminal (TERM) kann den Cursor nicht setzen: keine Vollbildanzeige."},
      {"vk-no-such-terminal",
       "KESTA: Der Terminaltyp (TERM) ist unbekannt; keine Vollbildanzeige möglich."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TempDir dir;
    WriteMailbox(dir);
    test::KestaPane t(80, 50, dir.path(), "varno.ini", c.term);
    EXPECT_EQ(t.WaitForExit(), 2);
    EXPECT_TRUE(t.WaitFor(c.message));
  }
}

}  // namespace
}  // namespace vk
