/*
 * Checks the manager's text windows on a virtual screen: a message box, a scrolling pick list and
 * the help pages. The tests build a VirtualScreen, queue any keys before the call, let the code
 * draw through v.lib and then read text and attributes back cell by cell. A picture lands in
 * frames() when the code waits for a key, so it shows the state before that key takes effect.
 * Columns and rows count from 1, and text is compared in CP437, one byte for each cell.
 */
#include "manager/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/strings.h"
#include "manager/colours.h"
#include "tests/screen_fixture.h"

namespace vk {
namespace {

using test::VirtualScreen;

TEST(MessageBox, Geometry) {
  // The box is four columns wider than its longest line and centred in 80 columns, with an odd
  // rest rounded to the right: 25 letters give a width of 29 and a column of (80 - 29 + 1) / 2 =
  // 26. The height is the line count plus two and the bottom border stays on row 25, so a second
  // line moves the top from 23 to 22.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int col, top, width, height;
  } cases[] = {
      {"Beenden", {"Beenden..."}, 33, 23, 14, 3},
      {"two lines", {std::string(25, 'a'), std::string(19, 'b')}, 26, 22, 29, 4},
      {"Starte", {"Starte KESTA..."}, 31, 23, 19, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen v;
    v.FillPattern();
    // The copy must be taken after the pattern and before the box is drawn, or the checks of the
    // surroundings would have nothing to compare with.
    const std::vector<Cell> start(v.screen().cells().begin(), v.screen().cells().end());
    MessageBox(v.lib, c.lines, static_cast<int>(c.lines.size()), 112);
    EXPECT_TRUE(v.frames().empty());  // it does not wait
    const int inner = c.width - 2;
    EXPECT_EQ(v.TextAt(c.col, c.top, c.width),
              Cp("╔") + std::string(static_cast<size_t>(inner), '\xCD') + Cp("╗"));
    EXPECT_EQ(v.TextAt(c.col, c.top + c.height - 1, c.width),
              Cp("╚") + std::string(static_cast<size_t>(inner), '\xCD') + Cp("╝"));
    // This tests the table, not the drawing: a new case must also have its bottom border on row
    // 25.
    EXPECT_EQ(c.top + c.height - 1, 25);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const int row = c.top + 1 + static_cast<int>(i);
      EXPECT_EQ(v.TextAt(c.col, row, c.width),
                Cp("║") + " " + PadRight(c.lines[i], c.width - 4) + " " + Cp("║"));
      EXPECT_EQ(v.TextAt(c.col + 2, row, static_cast<int>(c.lines[i].size())), c.lines[i]);
    }
    for (int r = c.top; r < c.top + c.height; ++r)
      for (int col = c.col; col < c.col + c.width; ++col) ASSERT_EQ(v.AttrAt(col, r), 112);
    // Everything around the box is untouched.
    EXPECT_EQ(v.screen().At(c.col - 1, c.top),
              start[static_cast<size_t>((c.top - 1) * 80 + c.col - 2)]);
    // Saved cells lie row by row from index 0, so column x of row y is at (y - 1) * 80 + x - 1.
    // Right of the 14 wide box at column 33 comes column 47 of row 23, index 22 * 80 + 46 = 1806.
    EXPECT_EQ(v.screen().At(c.col + c.width, c.top),
              start[static_cast<size_t>((c.top - 1) * 80 + c.col + c.width - 1)]);
    EXPECT_EQ(v.screen().At(c.col, c.top - 1),
              start[static_cast<size_t>((c.top - 2) * 80 + c.col - 1)]);
    EXPECT_EQ(v.screen().At(c.col, 26), start[static_cast<size_t>(25 * 80 + c.col - 1)]);
  }
}

// The pick list over the manager's colour menu, its one caller.
TEST(PickList, Keys) {
  // The wanted result is an item number from 1, and 0 stands both for Esc and for input that runs
  // out. keys_left shows whether a key ended the list by itself: in "n{Enter}" the letter returns
  // 3 and Enter stays unread. Page down adds the visible rows, so with 4 rows {Down}{PgDn} goes
  // from 1 to 2 to 6.
  struct Case {
    const char* name;
    int count, visible;
    const char* keys;
    int want;
    size_t keys_left;
  } cases[] = {
      {"d picks the first item with a capital D", 10, 10, "d", 9, 0},
      {"n picks item 3", 10, 10, "n", 3, 0},
      {"x does nothing", 10, 10, "x{Enter}", 1, 0},
      {"letter ends at once", 10, 10, "n{Enter}", 3, 1},
      {"Enter takes the selection", 10, 10, "{Down}{Down}{Enter}", 3, 0},
      {"Esc gives 0", 10, 10, "{Down}{Esc}", 0, 0},
      {"Up stops at 1", 10, 10, "{Up}{Up}{Enter}", 1, 0},
      {"Down stops at the last", 10, 10, "{End}{Down}{Enter}", 10, 0},
      {"Page down in a full window", 10, 10, "{PgDn}{Enter}", 10, 0},
      {"Page up after Page down", 10, 4, "{PgDn}{PgUp}{Enter}", 1, 0},
      {"Page down by the visible rows", 10, 4, "{Down}{PgDn}{Enter}", 6, 0},
      {"Home", 10, 4, "{End}{Home}{Enter}", 1, 0},
      {"typed capital P moves like Down", 10, 10, "P{Enter}", 2, 0},
      {"input ends", 10, 10, "{Down}", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen v;
    v.PushKeys(c.keys);
    EXPECT_EQ(PickList(v.lib, 14, 19, ColourMenuItems(), c.count, c.visible), c.want);
    EXPECT_EQ(v.keys.Remaining(), c.keys_left);
  }
}

TEST(PickList, GeometryAndHighlight) {
  VirtualScreen v;
  // Two keys give two pictures: the first is drawn before Down is read, with item 1 selected, the
  // second before Enter, with item 2 selected.
  v.PushKeys("{Down}{Enter}");
  EXPECT_EQ(PickList(v.lib, 14, 19, ColourMenuItems(), 10, 10), 2);
  // Longest trimmed item: 30 characters, so 34 wide, 12 high.
  ASSERT_EQ(v.frames().size(), 2u);
  const CellScreen& f = v.frames()[0];
  EXPECT_EQ(VirtualScreen::TextOf(f, 14, 19, 34), Cp("╔════════════════════════════════╗"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 14, 30, 34), Cp("╚════════════════════════════════╝"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 14, 20, 34), Cp("║ Rahmen                         ║"));
  // Item k stands on row 19 + k, so row 22 shows item 3 and row 29 item 10. The text starts two
  // columns right of the border at 14.
  EXPECT_EQ(VirtualScreen::TextOf(f, 16, 22, 30), Cp("Nicht verfügbare Area (select)"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 16, 29, 30), PadRight("DO: Standardfarben aktivieren", 30));
  EXPECT_EQ(CellAttr(f.At(14, 19)), 15);
  EXPECT_EQ(CellAttr(f.At(15, 20)), 15);
  // The bar covers just the 30 text columns 16 to 45; the blank at column 15 keeps the frame's
  // attribute.
  for (int c = 16; c < 46; ++c) {
    EXPECT_EQ(CellAttr(f.At(c, 20)), 112) << c;  // the selection
    EXPECT_EQ(CellAttr(f.At(c, 21)), 7) << c;
  }
  const CellScreen& g = v.frames()[1];
  EXPECT_EQ(CellAttr(g.At(16, 20)), 7);
  EXPECT_EQ(CellAttr(g.At(16, 21)), 112);
}

TEST(PickList, ScrollingWindow) {
  std::vector<std::string> items;
  for (int i = 1; i <= 10; ++i) items.push_back("item " + std::to_string(i));
  // Three of ten items are visible. Page down moves window and selection together: {Down}{PgDn}
  // takes the selection from 2 to 5 and the top from 1 to 4, which leaves the bar on row 2. The
  // top goes no further than 8, because 8 + 3 - 1 = 10 is the last item.
  struct Case {
    const char* name;
    const char* keys;
    int want_top;  // first visible item in the last picture
    int want_selected_row;
  } cases[] = {
      {"start", "{Enter}", 1, 1},
      {"down past the window scrolls by one", "{Down}{Down}{Down}{Enter}", 2, 3},
      {"up past the window scrolls back", "{Down}{Down}{Down}{Up}{Up}{Up}{Enter}", 1, 1},
      {"Page down moves window and selection", "{Down}{PgDn}{Enter}", 4, 2},
      {"Page down at the end", "{PgDn}{PgDn}{PgDn}{PgDn}{Enter}", 8, 3},
      {"End shows the last items", "{End}{Enter}", 8, 3},
      {"Page up stops at the top", "{End}{PgUp}{PgUp}{PgUp}{PgUp}{Enter}", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen v;
    v.PushKeys(c.keys);
    PickList(v.lib, 1, 1, items, 10, 3);
    const CellScreen& f = v.frames().back();
    EXPECT_EQ(VirtualScreen::TextOf(f, 3, 2, 7), PadRight("item " + std::to_string(c.want_top), 7));
    for (int r = 1; r <= 3; ++r)
      EXPECT_EQ(CellAttr(f.At(3, 1 + r)), r == c.want_selected_row ? 112 : 7) << r;
    EXPECT_EQ(VirtualScreen::TextOf(f, 1, 5, 11), Cp("╚═════════╝"));
  }
}

TEST(PickList, ItemsPaddedAndCutToTheLongestTrimmed) {
  VirtualScreen v;
  v.PushKeys("{Esc}");
  // Trimming counts only for the width. The first item is drawn with its leading blanks and cut to
  // 4 characters, and the 5 rows asked for shrink to the 2 items there are.
  EXPECT_EQ(PickList(v.lib, 5, 5, {"  ab  ", "abcd"}, 2, 5), 0);
  // Longest trimmed item "abcd": 8 wide, 2 rows visible.
  const CellScreen& f = v.frames().front();
  EXPECT_EQ(VirtualScreen::TextOf(f, 5, 5, 8), Cp("╔══════╗"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 5, 6, 8), Cp("║   ab ║"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 5, 7, 8), Cp("║ abcd ║"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 5, 8, 8), Cp("╚══════╝"));
}

TEST(ShowHelp, PagesAndRestore) {
  struct Case {
    const char* name;
    const char* keys;
    size_t pages;
  } cases[] = {{"any key", "x", 1}, {"m shows page 2", "my", 2}, {"M is any key", "M", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen v;
    v.FillPattern();
    const std::vector<Cell> start(v.screen().cells().begin(), v.screen().cells().end());
    v.PushKeys(c.keys);
    ShowHelp(v.lib);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), v.screen().cells().begin()));
    // Depth 1 means that no saved window is left on the stack.
    EXPECT_EQ(v.lib.WindowDepth, 1);
    ASSERT_EQ(v.frames().size(), c.pages);
    const CellScreen& p1 = v.frames()[0];
    EXPECT_EQ(VirtualScreen::TextOf(p1, 1, 1, 29), Cp("╔════════════════════════════"));
    EXPECT_EQ(VirtualScreen::TextOf(p1, 30, 1, 21), " little Helpscreen :)");
    EXPECT_EQ(CellAttr(p1.At(30, 1)), 5);
    EXPECT_EQ(CellAttr(p1.At(1, 1)), 14);
    EXPECT_EQ(VirtualScreen::TextOf(p1, 18, 46, 42), " Press any key to continue or 'm' for more");
    EXPECT_EQ(CellAttr(p1.At(18, 46)), 9);
    EXPECT_EQ(VirtualScreen::TextOf(p1, 3, 3, 17), "Tasten der Liste:");
    EXPECT_EQ(CellAttr(p1.At(3, 3)), 3);
    EXPECT_EQ(p1.At(1, 47), start[46 * 80]);  // below the frame
    if (c.pages == 2) {
      const CellScreen& p2 = v.frames()[1];
      EXPECT_EQ(VirtualScreen::TextOf(p2, 26, 46, 26), " Press any key to continue");
      EXPECT_EQ(VirtualScreen::TextOf(p2, 3, 3, 14), "Anforderungen:");
      // Page 1's prompt runs from column 18 to 59 and page 2's from 26 to 51, so columns 52 to 56
      // would keep old text if the border were not drawn again.
      EXPECT_EQ(VirtualScreen::TextOf(p2, 52, 46, 5), Cp("═════"));  // no rest of page 1's line
    }
  }
}

TEST(ShowHelp, RestoresEvenWhenTheStackIsFull) {
  VirtualScreen v;
  v.FillPattern();
  ASSERT_EQ(SaveWindow(v.lib, 1, 1, 80, 10), 1);  // 800 cells: no room for a full screen
  const std::vector<Cell> start(v.screen().cells().begin(), v.screen().cells().end());
  v.PushKeys("x");
  ShowHelp(v.lib);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), v.screen().cells().begin()));
  // The remaining level is the 80 by 10 window saved above; help must leave it for its owner to
  // restore.
  EXPECT_EQ(v.lib.WindowDepth, 2);
  RestoreWindow(v.lib, 1, 1, 80, 10);
  EXPECT_EQ(v.lib.WindowDepth, 1);
}

}  // namespace
}  // namespace vk
