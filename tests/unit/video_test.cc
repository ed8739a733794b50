/*
 * Checks the screen as an array of 80-column cells and the routines that print to it, save and
 * restore blocks of it, and scroll it. Each cell holds a character and an attribute, columns and
 * rows count from 1, and a fresh screen is blank in attribute 7. Most tests give their text an
 * attribute or letter not found elsewhere on the screen, then count or compare cells to catch
 * writes in the wrong place.
 */
#include "common/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk {
namespace {

TEST(VideoOffset, CellOffsets) {
  // Offsets are in bytes, two for each cell: column 80 of row 25 is (24 * 80 + 79) * 2 = 3998.
  struct Case {
    int col, row, offset;
  } cases[] = {
      {1, 1, 0}, {80, 25, 3998}, {1, 50, 7840}, {2, 1, 2}, {1, 2, 160}, {80, 50, 7998},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    EXPECT_EQ(VideoOffset(c.col, c.row), c.offset);
  }
}

TEST(FastPrint, WritesCellAtOffset) {
  struct Case {
    int col, row;
  } cases[] = {{1, 1}, {80, 25}, {1, 50}, {37, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    CellScreen s(50);
    FastPrint(s, c.col, c.row, "X", 0x1E);
    const size_t index = static_cast<size_t>(VideoOffset(c.col, c.row) / 2);
    EXPECT_EQ(s.cells()[index], MakeCell('X', 0x1E));
    // All other cells are checked too, and ASSERT stops at the first wrong one instead of
    // reporting thousands.
    for (size_t i = 0; i < s.cells().size(); ++i)
      if (i != index) {
        ASSERT_EQ(s.cells()[i], MakeCell(' ', 7)) << i;
      }
  }
}

TEST(FastPrint, LongTextContinuesOnNextRow) {
  CellScreen s(50);
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('A' + i % 26);
  FastPrint(s, 1, 3, text, 112);
  for (int i = 0; i < 100; ++i) {
    const int col = 1 + i % 80, row = 3 + i / 80;
    ASSERT_EQ(s.At(col, row), MakeCell(static_cast<unsigned char>('A' + i % 26), 112)) << i;
  }
  // 80 characters fill row 3 and 20 go to row 4, so column 21 of row 4 is the first cell after the
  // text and column 80 of row 2 the last before it.
  EXPECT_EQ(s.At(21, 4), MakeCell(' ', 7));
  EXPECT_EQ(s.At(80, 2), MakeCell(' ', 7));
}

TEST(FastPrint, NothingOutsideTheScreen) {
  // Positions are taken along the whole screen, not clipped row by row. From column -2 the first
  // three of five characters fall before the screen and two land; from row 0 the first 80 of 85
  // are lost and five appear in row 1.
  struct Case {
    const char* name;
    int col, row, len;
    int written;  // cells that land on the screen
  } cases[] = {
      {"runs past the last cell", 75, 25, 20, 6},
      {"starts below the screen", 1, 26, 5, 0},
      {"starts before the first cell", -2, 1, 5, 2},
      {"row 0", 1, 0, 85, 5},
      {"empty text", 10, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellScreen s(25);
    FastPrint(s, c.col, c.row, std::string(static_cast<size_t>(c.len), '#'), 0x4F);
    int written = 0;
    for (Cell cell : s.cells()) written += cell == MakeCell('#', 0x4F);
    EXPECT_EQ(written, c.written);
  }
}

TEST(FastPrint, AttributeIsLowByte) {
  CellScreen s(25);
  // 286 is 256 + 30, and only the 30 may reach the cell; the extra bit must not disturb anything
  // else.
  FastPrint(s, 1, 1, "a", 286);  // a colour value carrying bit 8
  EXPECT_EQ(s.At(1, 1), MakeCell('a', 30));
}

TEST(CopyScreenBlock, SaveFormatIsRowAfterRow) {
  CellScreen s(25);
  FastPrint(s, 10, 5, "abc", 1);
  FastPrint(s, 10, 6, "def", 2);
  // The filler differs from every expected cell, so an entry left unwritten would show.
  std::vector<Cell> buf(6, 0xFFFF);
  CopyScreenBlock(s, 10, 5, 3, 2, buf, 0);
  const std::vector<Cell> want = {MakeCell('a', 1), MakeCell('b', 1), MakeCell('c', 1),
                                  MakeCell('d', 2), MakeCell('e', 2), MakeCell('f', 2)};
  EXPECT_EQ(buf, want);
  // Character in the low byte, attribute in the high byte.
  EXPECT_EQ(buf[0], 0x0161);
}

TEST(CopyScreenBlock, RestoreGivesBackTheBlock) {
  CellScreen s(50);
  // Neighbouring rows differ in both digit and attribute, so a block put back one row off cannot
  // go unnoticed.
  for (int r = 1; r <= 50; ++r)
    FastPrint(s, 1, r, std::string(80, static_cast<char>('0' + r % 10)), r);
  const std::vector<Cell> before(s.cells().begin(), s.cells().end());
  std::vector<Cell> buf(20 * 7);
  CopyScreenBlock(s, 30, 20, 20, 7, buf, 0);
  for (int r = 20; r < 27; ++r) FastPrint(s, 30, r, std::string(20, 'x'), 0x70);
  // The last argument chooses the direction: 0 copies from screen to buffer, 1 from buffer to
  // screen.
  CopyScreenBlock(s, 30, 20, 20, 7, buf, 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), s.cells().begin()));
}

TEST(CopyScreenBlock, EmptyBlockTouchesNothing) {
  // A negative width counts as empty and must not turn into a huge unsigned count.
  struct Case {
    const char* name;
    int width, height, direction;
  } cases[] = {{"width 0 save", 0, 5, 0},
               {"width 0 restore", 0, 5, 1},
               {"height 0 save", 5, 0, 0},
               {"negative width", -3, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellScreen s(25);
    std::vector<Cell> buf(10, 0xABCD);
    CopyScreenBlock(s, 1, 1, c.width, c.height, buf, c.direction);
    EXPECT_EQ(buf, std::vector<Cell>(10, 0xABCD));
    for (Cell cell : s.cells()) ASSERT_EQ(cell, MakeCell(' ', 7));
  }
}

TEST(CopyScreenBlock, ClipsAtScreenAndBuffer) {
  CellScreen s(25);
  s.Fill(MakeCell('o', 7));
  // A block hanging over the right and bottom edges: the cells outside are
  // saved as blanks in attribute 0 and never restored anywhere.
  std::vector<Cell> buf(4 * 3, 0xFFFF);
  // Of the 4 x 3 block only columns 79 and 80 of rows 24 and 25 exist. The buffer keeps the full
  // width of 4, so entry 2 is column 81 and entry 8 begins row 26, both outside.
  CopyScreenBlock(s, 79, 24, 4, 3, buf, 0);
  EXPECT_EQ(buf[0], MakeCell('o', 7));
  EXPECT_EQ(buf[1], MakeCell('o', 7));
  EXPECT_EQ(buf[2], MakeCell(' ', 0));
  EXPECT_EQ(buf[8], MakeCell(' ', 0));
  std::fill(buf.begin(), buf.end(), MakeCell('n', 3));
  CopyScreenBlock(s, 79, 24, 4, 3, buf, 1);
  int changed = 0;
  for (Cell cell : s.cells()) changed += cell == MakeCell('n', 3);
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(s.At(1, 25), MakeCell('o', 7));  // no wrap into the next row

  // A buffer shorter than the block: only what fits is copied.
  std::vector<Cell> small(3, MakeCell('s', 4));
  CopyScreenBlock(s, 1, 1, 10, 10, small, 1);
  changed = 0;
  for (Cell cell : s.cells()) changed += cell == MakeCell('s', 4);
  EXPECT_EQ(changed, 3);
}

TEST(ScrollBlock, MovesOneRow) {
  // The row that is vacated keeps its old text, hence the doubled line. Copying in the wrong row
  // order would spread one line over all three: "ccc" when moving up, "aaa" when moving down.
  struct Case {
    const char* name;
    int direction;
    std::vector<std::string> want;
  } cases[] = {
      {"up", 0, {"bbb", "ccc", "ccc"}},
      {"down", 1, {"aaa", "aaa", "bbb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellScreen s(25);
    FastPrint(s, 5, 2, "aaa", 7);
    FastPrint(s, 5, 3, "bbb", 7);
    FastPrint(s, 5, 4, "ccc", 7);
    ScrollBlock(s, 5, 2, 3, 3, c.direction);
    for (int r = 0; r < 3; ++r) {
      std::string got;
      for (int col = 5; col < 8; ++col) got += static_cast<char>(CellChar(s.At(col, 2 + r)));
      EXPECT_EQ(got, c.want[static_cast<size_t>(r)]) << r;
    }
    // The block covers columns 5 to 7, so column 8 must be untouched.
    EXPECT_EQ(s.At(8, 3), MakeCell(' ', 7));
  }
}

TEST(CellScreen, DisplayTypeIsASetting) {
  CellScreen mono(25, DisplayType::kMonochrome);
  EXPECT_TRUE(mono.monochrome());
  CellScreen colour(25);
  EXPECT_FALSE(colour.monochrome());
  colour.SetDisplay(DisplayType::kMonochrome);
  EXPECT_TRUE(colour.monochrome());
}

}  // namespace
}  // namespace vk
