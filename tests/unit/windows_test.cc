/*
 * Checks the window library on a virtual screen: its starting state, frames, the stack of saved
 * windows, key reading, the notice box and the directory browser. Keys are pushed before a dialog
 * is called, since the call returns only after reading them. What the dialog looked like is then
 * taken from the frames recorded while it waited. Tests of saving and restoring copy all cells
 * first and compare the whole screen afterwards. Saves and restores must pair up in reverse order,
 * and WindowDepth must return to 1.
 */
#include "common/windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/files.h"
#include "tests/screen_fixture.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::VirtualScreen;

// Repeats a whole UTF-8 sequence. The string constructor with a count repeats a single byte, which
// is not enough for a box character.
std::string Rep(const std::string& utf8_char, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += utf8_char;
  return s;
}

TEST(LibraryInit, SharedState) {
  VirtualScreen v;
  const ScreenLibrary& lib = v.lib;
  EXPECT_EQ(lib.EnterKey, "\r");
  EXPECT_EQ(lib.KeyboardChars.size(), 96u);
  EXPECT_EQ(lib.KeyboardChars.substr(0, 10), "yxcvbnm,.-");
  EXPECT_EQ(lib.KeyboardChars.substr(lib.KeyboardChars.size() - 3), "\\ \"");
  EXPECT_NE(lib.KeyboardChars.find(static_cast<char>(21)), std::string::npos);   // the section sign
  EXPECT_NE(lib.KeyboardChars.find(static_cast<char>(132)), std::string::npos);  // a umlaut
  EXPECT_NE(lib.KeyboardChars.find(static_cast<char>(225)), std::string::npos);  // sharp s
  // One character for each code from 32 to 255, which makes 224.
  EXPECT_EQ(lib.AllChars.size(), 224u);
  EXPECT_EQ(static_cast<unsigned char>(lib.AllChars.front()), 32);
  EXPECT_EQ(static_cast<unsigned char>(lib.AllChars.back()), 255);
  // The \x15 escape ends before the dollar sign because that is no hex digit, so it stands for one
  // character in the count of 26.
  EXPECT_EQ(lib.SeparatorChars, std::string(",;.:!\x15$%&/()=?<>#^+-*_\\' \""));
  EXPECT_EQ(lib.SeparatorChars.size(), 26u);
  // The depth is 1 when nothing is saved, so after n saves that were taken it is n + 1.
  EXPECT_EQ(lib.WindowDepth, 1);
  EXPECT_EQ(lib.WindowStack[0], 1);
}

TEST(LibraryInit, CursorShapesByDisplay) {
  struct Case {
    const char* name;
    DisplayType display;
    CursorShape normal, overwrite;
  } cases[] = {
      {"colour", DisplayType::kColour, {7, 7}, {4, 7}},
      {"monochrome", DisplayType::kMonochrome, {11, 12}, {7, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen v(50, c.display);
    EXPECT_EQ(v.lib.CursorShapes[0], c.normal);
    EXPECT_EQ(v.lib.CursorShapes[1], c.overwrite);
  }
}

TEST(DrawFrame, Styles) {
  struct Case {
    int style;
    const char* set;  // corners tl tr bl br, horizontal, vertical
  } cases[] = {{1, "╓╖╙╜─║"}, {2, "╒╕╘╛═│"}, {3, "┌┐└┘─│"}, {4, "╔╗╚╝═║"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    VirtualScreen v;
    DrawFrame(v.lib, 1, 1, 80, 3, 112, c.style);
    // Converted to one byte per glyph, so that an index picks a whole corner or line character.
    // Indexing the UTF-8 text would give fragments.
    const std::string set = Cp(c.set);
    ASSERT_EQ(set.size(), 6u);
    EXPECT_EQ(v.ScreenText(1), set[0] + std::string(78, set[4]) + set[1]);
    EXPECT_EQ(v.ScreenText(2), set[5] + std::string(78, ' ') + set[5]);
    EXPECT_EQ(v.ScreenText(3), set[2] + std::string(78, set[4]) + set[3]);
    // The attribute covers the inside as well as the border: a frame also clears its interior.
    for (int r = 1; r <= 3; ++r)
      for (int col = 1; col <= 80; ++col) ASSERT_EQ(v.AttrAt(col, r), 112) << col << "," << r;
    EXPECT_EQ(v.AttrAt(1, 4), 7);
  }
}

TEST(DrawFrame, DoubleFrameExample) {
  VirtualScreen v;
  DrawFrame(v.lib, 1, 1, 80, 3, 112, 4);
  EXPECT_EQ(v.ScreenUtf8(1), "╔" + Rep("═", 78) + "╗");
  EXPECT_EQ(v.ScreenUtf8(2), "║" + std::string(78, ' ') + "║");
  EXPECT_EQ(v.ScreenUtf8(3), "╚" + Rep("═", 78) + "╝");
}

TEST(DrawFrame, HeightTwoAndBadArguments) {
  VirtualScreen v;
  // On a blank screen a stray blank would not show; the pattern makes any write outside the frame
  // visible.
  v.FillPattern();
  const std::string row3 = v.ScreenText(3);
  // With height 2 the bottom border follows the top one directly and there is no middle row.
  DrawFrame(v.lib, 10, 1, 5, 2, 7, 3);
  EXPECT_EQ(v.TextAt(10, 1, 5), Cp("┌───┐"));
  EXPECT_EQ(v.TextAt(10, 2, 5), Cp("└───┘"));
  EXPECT_EQ(v.ScreenText(3), row3);

  struct Case {
    const char* name;
    int width, height, style;
  } bad[] = {
      {"width 1", 1, 5, 4}, {"height 1", 5, 1, 4}, {"style 0", 5, 5, 0}, {"style 5", 5, 5, 5}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    VirtualScreen w;
    w.FillPattern();
    // A width or height below 2 or a style outside 1 to 4 must draw nothing at all, not even part
    // of a frame.
    const std::vector<Cell> before(w.screen().cells().begin(), w.screen().cells().end());
    DrawFrame(w.lib, 20, 20, c.width, c.height, 7, c.style);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), w.screen().cells().begin()));
  }
}

TEST(DrawShadowFrame, ShadowAndFixedAttribute) {
  VirtualScreen v;
  // Passed by reference: whatever the caller puts in, the frame is drawn in 112 and the variable
  // comes back as 112.
  int attr = 7;
  DrawShadowFrame(v.lib, 10, 5, 6, 3, attr, 4);
  EXPECT_EQ(attr, 112);
  // The box covers columns 10 to 15 and rows 5 to 7. The shadow is offset by one cell both ways,
  // filling column 16 from row 6 and row 8 from column 11, so the corners at column 16 of row 5
  // and column 10 of row 8 stay blank.
  EXPECT_EQ(v.TextAt(10, 5, 7), Cp("╔════╗ "));
  EXPECT_EQ(v.TextAt(10, 6, 7), Cp("║    ║▒"));
  EXPECT_EQ(v.TextAt(10, 7, 7), Cp("╚════╝▒"));
  EXPECT_EQ(v.TextAt(10, 8, 7), Cp(" ▒▒▒▒▒▒"));
  EXPECT_EQ(v.AttrAt(16, 6), 112);
}

TEST(Windows, ThreeOverlappingWindowsRestoreExactly) {
  VirtualScreen v;
  v.FillPattern();
  const std::vector<Cell> start(v.screen().cells().begin(), v.screen().cells().end());
  // The three take 800, 1500 and 960 cells, together 3260, which stays within the 4000 that the
  // stack can hold.
  struct Rect {
    int col, row, width, height;
  } rects[] = {{5, 5, 40, 20}, {20, 10, 50, 30}, {1, 1, 80, 12}};
  std::vector<std::vector<Cell>> before_each;
  for (const Rect& r : rects) {
    before_each.emplace_back(v.screen().cells().begin(), v.screen().cells().end());
    ASSERT_EQ(SaveWindow(v.lib, r.col, r.row, r.width, r.height), 1);
    DrawFrame(v.lib, r.col, r.row, r.width, r.height, 0x1F, 4);
  }
  EXPECT_EQ(v.lib.WindowDepth, 4);
  // The last window opened is closed first. Each save holds whatever lay under it, including parts
  // of earlier windows, so another order would bring back pieces of windows already closed.
  for (int i = 2; i >= 0; --i) {
    SCOPED_TRACE(i);
    const Rect& r = rects[i];
    RestoreWindow(v.lib, r.col, r.row, r.width, r.height);
    EXPECT_TRUE(std::equal(before_each[static_cast<size_t>(i)].begin(),
                           before_each[static_cast<size_t>(i)].end(), v.screen().cells().begin()));
  }
  EXPECT_EQ(v.lib.WindowDepth, 1);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), v.screen().cells().begin()));
}

TEST(Windows, StackLimitsAreSafe) {
  // Two limits apply: nine saves and 4000 cells in all. Once a save is refused, later ones are
  // refused too, even if they would fit: after 3040 cells, 2000 more are too many, and the
  // following 10 are turned down as well. That keeps the refused saves on top, where the restores
  // can be matched to them.
  struct Case {
    const char* name;
    std::vector<int> sizes;  // cells per save (width n, height 1 or full rows)
    int saved;               // saves that were taken
  } cases[] = {
      {"nine small saves fit", {10, 10, 10, 10, 10, 10, 10, 10, 10}, 9},
      {"the tenth is refused", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 9},
      {"twelve saves", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
      {"a full screen fits", {4000}, 1},
      {"beyond 4000 cells", {4000, 1}, 1},
      {"a refused save refuses the nested ones", {3040, 2000, 10, 10}, 1},
      {"first save too big", {4000, 4000}, 1},
      {"refused in the middle", {80, 3920, 80, 10}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen v;
    v.FillPattern();
    const std::vector<Cell> start(v.screen().cells().begin(), v.screen().cells().end());
    int saved = 0;
    auto rect = [](int cells) {
      // A rectangle of exactly `cells` cells.
      return cells % 80 == 0 ? std::pair<int, int>{80, cells / 80} : std::pair<int, int>{cells, 1};
    };
    for (int cells : c.sizes) {
      auto [w, h] = rect(cells);
      // The result is 1 for a save that was taken and 0 for a refused one, so the sum counts those
      // taken.
      saved += SaveWindow(v.lib, 1, 1, w, h);
      // The area is overwritten even if its save was refused, just as a caller would go on to draw
      // its window.
      for (int r = 1; r <= h; ++r)
        FastPrint(v.screen(), 1, r, std::string(static_cast<size_t>(w), 'Z'), 0x4E);
      ASSERT_GE(v.lib.WindowDepth, 1);
      ASSERT_LE(v.lib.WindowDepth, ScreenLibrary::kStackEntries);
    }
    EXPECT_EQ(saved, c.saved);
    // Restores are called for refused saves as well. These must use up the count of refusals
    // before any stored window is put back.
    for (auto it = c.sizes.rbegin(); it != c.sizes.rend(); ++it) {
      auto [w, h] = rect(*it);
      RestoreWindow(v.lib, 1, 1, w, h);
    }
    EXPECT_EQ(v.lib.WindowDepth, 1);
    EXPECT_EQ(v.lib.refused_saves, 0);
    // Every rectangle lies within one of the saves that were taken, so the
    // screen comes back exactly even where saves were refused.
    EXPECT_TRUE(std::equal(start.begin(), start.end(), v.screen().cells().begin()));
  }
}

TEST(Windows, RestoreWithoutSaveAndLargerRestoreAreHarmless) {
  VirtualScreen v;
  v.FillPattern();
  const std::vector<Cell> start(v.screen().cells().begin(), v.screen().cells().end());
  RestoreWindow(v.lib, 1, 1, 80, 50);
  EXPECT_EQ(v.lib.WindowDepth, 1);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), v.screen().cells().begin()));
  // Restoring a larger rectangle than was saved reads only the saved cells.
  ASSERT_EQ(SaveWindow(v.lib, 1, 1, 10, 1), 1);
  // A second save of the same size on top of the first, so that the oversized restore below meets
  // the end of the saved cells rather than just an empty stack.
  ASSERT_EQ(SaveWindow(v.lib, 1, 2, 10, 1), 1);
  FastPrint(v.screen(), 1, 2, std::string(80, 'x'), 7);
  RestoreWindow(v.lib, 1, 2, 80, 1);
  // Row 2 starts at index 80 of the copy. Ten cells come back, while the other 70 keep the "x"
  // printed after the save.
  for (int c = 1; c <= 10; ++c)
    EXPECT_EQ(v.screen().At(c, 2), start[static_cast<size_t>(80 + c - 1)]);
  EXPECT_EQ(v.TextAt(11, 2, 70), std::string(70, 'x'));
  RestoreWindow(v.lib, 1, 1, 10, 1);
  EXPECT_EQ(v.lib.WindowDepth, 1);
}

TEST(ReadKey, FlagForExtendedAndCtrl) {
  // Left and the letter K give the same character and only the flag separates them. Ctrl-Y sets
  // the flag, but Enter and Esc do not, although they are control codes too.
  struct Case {
    const char* name;
    const char* keys;
    std::string key;
    int flag;
  } cases[] = {
      {"Left cursor key", "{Left}", "K", 1}, {"letter K", "K", "K", 0},
      {"Ctrl-Y", "{Ctrl-Y}", "\x19", 1},     {"Enter", "{Enter}", "\r", 0},
      {"Esc", "{Esc}", "\x1b", 0},           {"umlaut", "\x84", "\x84", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen v;
    v.PushKeys(c.keys);
    std::string key;
    int flag = -1;
    ReadKey(v.lib, key, flag);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(flag, c.flag);
  }
  VirtualScreen v;
  // Both variables start with values that the call must replace, so doing nothing would fail.
  std::string key = "x";
  int flag = 1;
  ReadKey(v.lib, key, flag);  // the input has ended: at once, no key
  EXPECT_EQ(key, "");
  EXPECT_EQ(flag, 0);
}

TEST(NoticeBox, GeometryAndRestore) {
  VirtualScreen v;
  v.FillPattern();
  const std::vector<Cell> start(v.screen().cells().begin(), v.screen().cells().end());
  v.PushKeys("x");
  // Returns after one key and has by then put the screen back, so the checks directly below see no
  // box.
  NoticeBox(v.lib, {"Text nicht gefunden."}, 1, 5);
  EXPECT_EQ(v.keys.Remaining(), 0u);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), v.screen().cells().begin()));
  EXPECT_EQ(v.lib.WindowDepth, 1);

  // The box as it was shown while waiting: w = 24, h = 3, columns 28 to 51
  // of rows 23 to 25, the text from column 30 of row 24.
  ASSERT_EQ(v.frames().size(), 1u);
  // The text is 20 wide, plus a border and a blank on each side, which makes 24. The box begins at
  // column 40 - 24 / 2 = 28.
  EXPECT_EQ(v.ShownText(28, 23, 24), Cp("╔══════════════════════╗"));
  EXPECT_EQ(v.ShownText(28, 24, 24), Cp("║ Text nicht gefunden. ║"));
  EXPECT_EQ(v.ShownText(28, 25, 24), Cp("╚══════════════════════╝"));
  EXPECT_EQ(v.ShownText(30, 24, 20), "Text nicht gefunden.");
  const CellScreen& shown = v.shown();
  // One cell beyond each of the four edges must still show the pattern. The copy is indexed by
  // (row - 1) * 80 + column - 1.
  EXPECT_EQ(shown.At(27, 24), start[23 * 80 + 26]);
  EXPECT_EQ(shown.At(52, 24), start[23 * 80 + 51]);
  EXPECT_EQ(shown.At(28, 22), start[21 * 80 + 27]);
  EXPECT_EQ(shown.At(28, 26), start[25 * 80 + 27]);
  for (int c = 28; c <= 51; ++c)
    for (int r = 23; r <= 25; ++r) ASSERT_EQ(v.ShownAttr(c, r), 5) << c << "," << r;
}

TEST(NoticeBox, SeveralLines) {
  VirtualScreen v;
  v.PushKeys("{Enter}");
  // The longest line, 12 characters, sets the width of 16 and shorter ones are filled with blanks.
  // The bottom border stays in row 25 as in the box with one line, so more lines make it grow
  // upwards.
  NoticeBox(v.lib, {"eins", "zweite Zeile", "drei"}, 3, 112);
  // w = 16, h = 5: columns 32 to 47 of rows 21 to 25.
  EXPECT_EQ(v.ShownText(32, 21, 16), Cp("╔══════════════╗"));
  EXPECT_EQ(v.ShownText(32, 22, 16), Cp("║ eins         ║"));
  EXPECT_EQ(v.ShownText(32, 23, 16), Cp("║ zweite Zeile ║"));
  EXPECT_EQ(v.ShownText(32, 24, 16), Cp("║ drei         ║"));
  EXPECT_EQ(v.ShownText(32, 25, 16), Cp("╚══════════════╝"));
}

// Runs the directory browser inside a fresh directory holding one
// subdirectory "Sub" (with "inner.txt") and the files "a.txt" and "b.msg".
class BrowseFixture {
 public:
  BrowseFixture() {
    test::MakeDirs(dir_ / "Sub");
    test::WriteFile(dir_ / "a.txt", "a");
    test::WriteFile(dir_ / "b.msg", "b");
    test::WriteFile(dir_ / "Sub/inner.txt", "i");
    char buf[4096];
    // getcwd gives null on failure, and the root directory then serves as the place to return to.
    old_ = getcwd(buf, sizeof buf) ? buf : "/";
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
    // Asked only after the change of directory, so it names the fresh one in the form the library
    // reports.
    here_ = CurrentDirectory();
  }
  // The working directory belongs to the whole process. It is changed back before dir_ is
  // destroyed, so that later tests do not stand in a removed directory.
  ~BrowseFixture() { EXPECT_EQ(chdir(old_.c_str()), 0); }
  // The current directory in the browser's drive-letter form.
  std::string DosHere() const {
    std::string d = here_;
    for (char& c : d)
      if (c == '/') c = '\\';
    return "C:\\" + d;
  }
  const std::string& here() const { return here_; }

 private:
  test::TempDir dir_;
  std::string old_;
  std::string here_;
};

TEST(PickDirectoryMask, PicksFilesAndChangesDirectories) {
  // The cursor starts on "..", so two steps down reach the file. Enter on "SUB" lists that
  // directory, where the file is one step below "..". Esc in the list opens the input of a new
  // mask: Enter there accepts it, and a second Esc drops what was typed. Neither picks a file, so
  // the result stays empty.
  struct Case {
    const char* name;
    const char* keys;
    std::string mask;
    std::string want_result;  // relative to the directory, "" for none
    std::string want_mask;
    std::string want_key;
  } cases[] = {
      // Entries: "..", "SUB", then the one file matching the mask.
      {"a file", "{Down}{Down}{Enter}", "*.txt", "\\a.txt", "*.txt", "\r"},
      {"End goes to the last entry", "{End}{Enter}", "*.msg", "\\b.msg", "*.msg", "\r"},
      {"into the subdirectory", "{Down}{Enter}{Down}{Enter}", "*.txt", "\\Sub\\inner.txt", "*.txt",
       "\r"},
      {"Esc asks for a new mask", "{Esc}*.msg{Enter}", "*.txt", "", "*.msg", "\x1b"},
      {"Esc and Esc keeps the mask", "{Esc}*.msg{Esc}", "*.txt", "", "*.txt", "\x1b"},
      {"the input ends", "{Down}", "*.txt", "", "*.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrowseFixture dir;
    VirtualScreen v;
    v.FillPattern();
    const std::vector<Cell> start(v.screen().cells().begin(), v.screen().cells().end());
    v.PushKeys(c.keys);
    std::string mask = c.mask, result, key;
    PickDirectoryMask(v.lib, mask, result, key);
    std::string want = c.want_result.empty() ? "" : dir.DosHere() + c.want_result;
    // The name is reported in lower case; the directory as it stands.
    if (!want.empty()) {
      // Only the part after the last backslash is put in lower case, so the "Sub" in the middle of
      // a path keeps its capital.
      std::string name = want.substr(want.rfind('\\') + 1);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      want = want.substr(0, want.rfind('\\') + 1) + name;
    }
    EXPECT_EQ(result, want);
    EXPECT_EQ(mask, c.want_mask);
    EXPECT_EQ(key, c.want_key);
    // Must hold even for the case that went into the subdirectory: browsing may not leave the
    // process somewhere else.
    EXPECT_EQ(CurrentDirectory(), dir.here());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), v.screen().cells().begin()));
    EXPECT_EQ(v.lib.WindowDepth, 1);
  }
}

TEST(PickDirectoryMask, Layout) {
  BrowseFixture dir;
  VirtualScreen v;
  // The first Esc leaves the list for the mask input and the second leaves that, so the call ends
  // by itself.
  v.PushKeys("{Down}{Esc}{Esc}");
  std::string mask = "*.txt", result, key;
  PickDirectoryMask(v.lib, mask, result, key);
  // A frame is recorded at each wait for a key: the first shows the cursor on "..", the second the
  // list after one step down.
  ASSERT_GE(v.frames().size(), 2u);
  const CellScreen& f = v.frames()[1];  // the cursor on "SUB"
  EXPECT_EQ(VirtualScreen::TextOf(f, 6, 5, 1), Cp("║"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 53, 19, 1), Cp("╝"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 8, 5, 12), "..          ");
  EXPECT_EQ(VirtualScreen::TextOf(f, 8, 6, 12), "SUB         ");
  EXPECT_EQ(VirtualScreen::TextOf(f, 8, 7, 12), "a.txt       ");
  // The entry under the cursor is shown in attribute 7 and the others in 112, the colour of the
  // box.
  EXPECT_EQ(CellAttr(f.At(8, 6)), 7);
  EXPECT_EQ(CellAttr(f.At(8, 5)), 112);
  for (int col : {21, 36}) {
    SCOPED_TRACE(col);
    EXPECT_EQ(VirtualScreen::TextOf(f, col, 10, 1), Cp("│"));
    EXPECT_EQ(VirtualScreen::TextOf(f, col, 19, 1), Cp("╧"));
    // On the top border unless the directory's name covers it.
    if (CellAttr(f.At(col, 4)) == 112) {
      EXPECT_EQ(VirtualScreen::TextOf(f, col, 4, 1), Cp("╤"));
    }
  }
  // The directory on the top border, centred, in light grey on black.
  const std::string top = VirtualScreen::TextOf(f, 6, 4, 48);
  const std::string title = " " + dir.DosHere() + " ";
  const size_t at = top.find(title);
  // A title wider than the 48 columns of the border would not be found whole, and the test would
  // stop here.
  ASSERT_NE(at, std::string::npos) << top;
  // The blank margins left and right of the title may differ by one when the space is odd: a title
  // of 31 leaves 17, split into 8 and 9. The larger is chosen before subtracting because the
  // values are unsigned and would wrap below zero.
  EXPECT_LE(
      at > 48 - at - title.size() ? at - (48 - at - title.size()) : (48 - at - title.size()) - at,
      1u);
  // The title begins with a blank, so one column is added to look at its first visible character.
  EXPECT_EQ(CellAttr(f.At(static_cast<int>(6 + at + 1), 4)), 7);
}

}  // namespace
}  // namespace vk
