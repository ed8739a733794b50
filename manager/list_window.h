// The window of the main list over the area table: which line is under
// the cursor and how many lines lie above the window, with the moves of
// the cursor keys. Every move keeps CursorLine within 1 ... TotalLines
// (1 for an empty list) and WindowTop within 0 ... max(0, TotalLines -
// PageRows), with the cursor line inside the window. PageRows is 37 on the
// 80 x 50 screen; on another height the list takes the rows there are.
#pragma once

namespace vk {

inline constexpr int kPageRows = 37;

struct ListWindow {
  long long WindowTop = 0;   // lines above the window; the first row shows WindowTop + 1
  long long CursorLine = 1;  // the line under the cursor
  int PageRows = kPageRows;  // the visible list rows
};

// The largest window top for a list of `total` lines in the rows of `w`.
long long MaxWindowTop(const ListWindow& w, long long total);

// The window gets `rows` visible rows (at least 1): the cursor line stays
// in view and the window is filled as far as the list reaches.
void FitWindow(ListWindow& w, long long total, int rows);

// Up: one line up unless on line 1, scrolling when the cursor leaves the
// window.
void MoveUp(ListWindow& w, long long total);
// Down: one line down unless on the last line, scrolling likewise.
void MoveDown(ListWindow& w, long long total);
// Page up and Page down: cursor and window both by PageRows lines, then kept in
// their ranges.
void PageUp(ListWindow& w, long long total);
void PageDown(ListWindow& w, long long total);
// End: the last line, the window at its largest top. Home: line 1, top 0.
void MoveEnd(ListWindow& w, long long total);
void MoveHome(ListWindow& w);
// A search hit: the cursor on `line`, the window top at line - 1 but at
// most MaxWindowTop, so that the hit stands at the top where it can.
void PlaceAtTop(ListWindow& w, long long total, long long line);

}  // namespace vk
