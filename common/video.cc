/*
 * Treats the screen as one linear run of cells for text and as a clipped rectangle for block
 * copies and scrolling. The routines change only the CellScreen and the caller's buffer.
 */
#include "common/video.h"

#include <algorithm>

namespace vk {

// Two bytes per cell, 160 per row: (80, 25) gives 3998.
int VideoOffset(int col, int row) { return (row - 1) * 160 + 2 * (col - 1); }

// "ABCD" at column 79 of row 1 fills cells 78 to 81, so "CD" lands at the start of row 2.
void FastPrint(CellScreen& screen, int col, int row, std::string_view text, int attr) {
  auto cells = screen.cells();
  const long long size = static_cast<long long>(cells.size());
  // Video memory is linear: the cell index runs on across the row's end.
  long long index = static_cast<long long>(row - 1) * CellScreen::kColumns + (col - 1);
  const unsigned char a = static_cast<unsigned char>(attr & 0xFF);
  for (unsigned char ch : text) {
    if (index >= size) break;
    if (index >= 0) cells[static_cast<size_t>(index)] = MakeCell(ch, a);
    ++index;
  }
}

// k also advances for cells off the screen, so a restore with the same position and size puts each
// cell back where it came from.
void CopyScreenBlock(CellScreen& screen, int col, int row, int width, int height,
                     std::span<Cell> buffer, int direction) {
  if (width <= 0 || height <= 0) return;
  size_t k = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c, ++k) {
      if (k >= buffer.size()) return;
      int x = col + c, y = row + r;
      if (direction == 0) {
        buffer[k] = screen.At(x, y);
      } else {
        screen.Set(x, y, buffer[k]);
      }
    }
  }
}

void ScrollBlock(CellScreen& screen, int col, int row, int width, int height, int direction) {
  if (width <= 0 || height <= 1) return;
  auto move_row = [&](int from, int to) {
    for (int c = 0; c < width; ++c) {
      int x = col + c;
      if (x < 1 || x > CellScreen::kColumns) continue;
      if (from < 1 || from > screen.rows()) continue;
      screen.Set(x, to, screen.At(x, from));
    }
  };
  // Upward the top row goes first, so each row is read before it is overwritten.
  if (direction == 0) {
    for (int r = 1; r < height; ++r) move_row(row + r, row + r - 1);
  } else {
    // From the bottom, so that nothing is overwritten before it moved.
    for (int r = height - 1; r >= 1; --r) move_row(row + r - 1, row + r);
  }
}

}  // namespace vk
