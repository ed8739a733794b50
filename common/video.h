// Drawing on the cell screen (common/host/cell_screen.h): every
// full-screen picture of the manager is drawn with FastPrint and
// CopyScreenBlock; a ScreenOutput (the terminal renderer, or nothing in the
// tests) shows it when the picture is flushed. Rows and columns count from
// 1 and the column always comes before the row. Nothing is ever written
// outside the screen: what would fall outside is dropped silently.
#pragma once

#include <span>
#include <string_view>

#include "common/host/cell_screen.h"

namespace vk {

// The byte offset of the cell at (col, row) in video memory:
// (row - 1) * 160 + (col - 1) * 2.
int VideoOffset(int col, int row);

// Writes the characters of `text` in attribute `attr` (its low byte) into
// consecutive cells from (col, row) on. A text longer than the rest of its
// row continues on the next row, as in linear video memory; cells beyond
// the last row (or before the first) are dropped.
void FastPrint(CellScreen& screen, int col, int row, std::string_view text, int attr);

// Direction 0: copies the rectangle with top left cell (col, row), `width`
// cells wide and `height` rows high, row after row without gaps into
// `buffer` (width * height cells). Any other direction: copies `buffer`
// back into the rectangle. Cells of the rectangle outside the screen are
// left out (saved as blanks in attribute 0, not restored); nothing is
// read or written beyond the end of `buffer`. A width or height of 0 (or
// below) copies nothing.
void CopyScreenBlock(CellScreen& screen, int col, int row, int width, int height,
                     std::span<Cell> buffer, int direction);

// Moves the contents of a rectangle by one row: direction 0 moves rows 2 to
// `height` up to rows 1 to height - 1, any other direction moves rows 1 to
// height - 1 down one row. The uncovered row keeps its old content. The
// rectangle is clipped to the screen.
void ScrollBlock(CellScreen& screen, int col, int row, int width, int height, int direction);

}  // namespace vk
