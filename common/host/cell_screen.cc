/*
 * Keeps the picture in one flat vector, row after row. At and Set check positions against rows_
 * alone, so rows_ and the vector's size must change together, as they do in Resize.
 */
#include "common/host/cell_screen.h"

#include <algorithm>

namespace vk {

namespace {

constexpr Cell kBlank = MakeCell(' ', 7);

}  // namespace

CellScreen::CellScreen(int rows, DisplayType display)
    : rows_(std::max(rows, 1)),
      display_(display),
      cells_(static_cast<size_t>(kColumns * rows_), kBlank) {}

Cell CellScreen::At(int col, int row) const {
  if (col < 1 || col > kColumns || row < 1 || row > rows_) return MakeCell(' ', 0);
  // Column 3 of row 2 is index 80 + 3 - 1 = 82.
  return cells_[static_cast<size_t>((row - 1) * kColumns + col - 1)];
}

void CellScreen::Set(int col, int row, Cell c) {
  if (col < 1 || col > kColumns || row < 1 || row > rows_) return;
  cells_[static_cast<size_t>((row - 1) * kColumns + col - 1)] = c;
}

void CellScreen::Fill(Cell c) { std::fill(cells_.begin(), cells_.end(), c); }

void CellScreen::Resize(int rows) {
  rows_ = std::max(rows, 1);
  cells_.assign(static_cast<size_t>(kColumns * rows_), kBlank);
}

}  // namespace vk
