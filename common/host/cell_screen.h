// The cell screen: 80 columns of cells, each a CP437 character byte and an
// attribute byte, exactly as the text-mode video memory holds them, and
// the output that shows it (the terminal). The drawing routines above it
// are in common/video.h; the terminal below it only reads the cells.
// Rows and columns count from 1 and the column always comes before the row.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vk {

// One cell: the character in the low byte, the attribute in the high byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
using Cell = std::uint16_t;

constexpr Cell MakeCell(unsigned char ch, unsigned char attr) {
  return static_cast<Cell>(ch | (attr << 8));
}
constexpr unsigned char CellChar(Cell c) { return static_cast<unsigned char>(c & 0xFF); }
constexpr unsigned char CellAttr(Cell c) { return static_cast<unsigned char>(c >> 8); }

// A cursor shape as the scan lines it covers, first and last. A shape of
// one or two lines shows as an underline, a taller one as a block.
struct CursorShape {
  int start = 7;
  int end = 7;
  bool operator==(const CursorShape&) const = default;
};

// The display the screen stands for. The BIOS of the original machines told
// a monochrome adapter from a colour one; here it is a setting of the
// screen, and it chooses the cursor shapes of the frame library.
enum class DisplayType { kColour, kMonochrome };

class CellScreen {
 public:
  static constexpr int kColumns = 80;

  // A screen of 80 x `rows` cells, all blanks in attribute 7 (light grey on
  // black), cursor hidden at (1, 1).
  explicit CellScreen(int rows = 50, DisplayType display = DisplayType::kColour);

  int rows() const { return rows_; }
  DisplayType display() const { return display_; }
  bool monochrome() const { return display_ == DisplayType::kMonochrome; }
  void SetDisplay(DisplayType d) { display_ = d; }

  // Every cell, row after row (index (row - 1) * 80 + col - 1).
  std::span<const Cell> cells() const { return cells_; }
  std::span<Cell> cells() { return cells_; }

  // The cell at (col, row); a blank in attribute 0 outside the screen.
  Cell At(int col, int row) const;
  // Sets the cell at (col, row); nothing outside the screen.
  void Set(int col, int row, Cell c);
  // Fills the whole screen with `c`.
  void Fill(Cell c);
  // Gives the screen `rows` rows (at least 1), all blanks in attribute 7;
  // the cursor and the display type stay.
  void Resize(int rows);

  // The hardware cursor: position, visibility and shape.
  void SetCursor(int col, int row) {
    cursor_col_ = col;
    cursor_row_ = row;
  }
  void ShowCursor(bool on) { cursor_visible_ = on; }
  void SetCursorShape(CursorShape s) { cursor_shape_ = s; }
  int cursor_col() const { return cursor_col_; }
  int cursor_row() const { return cursor_row_; }
  bool cursor_visible() const { return cursor_visible_; }
  CursorShape cursor_shape() const { return cursor_shape_; }

 private:
  int rows_;
  DisplayType display_;
  std::vector<Cell> cells_;
  int cursor_col_ = 1;
  int cursor_row_ = 1;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_{};
};

// Shows a cell screen somewhere (the terminal). Present sends the picture
// as it stands now.
class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;
  virtual void Present(const CellScreen& screen) = 0;
};

}  // namespace vk
