/*
 * Moves the cursor line and the window top by arithmetic alone; CursorLine counts from 1 and
 * WindowTop counts the lines above, so lines WindowTop + 1 to WindowTop + PageRows are visible.
 */
#include "manager/list_window.h"

#include <algorithm>

namespace vk {

long long MaxWindowTop(const ListWindow& w, long long total) {
  return std::max(0LL, total - w.PageRows);
}

void FitWindow(ListWindow& w, long long total, int rows) {
  w.PageRows = std::max(rows, 1);
  if (w.CursorLine > w.WindowTop + w.PageRows) w.WindowTop = w.CursorLine - w.PageRows;
  // Growing from 10 to 20 rows at top 85 of 100 lines pulls the top back to 80, so no row stays
  // blank.
  w.WindowTop = std::min(w.WindowTop, MaxWindowTop(w, total));
  if (w.CursorLine <= w.WindowTop) w.WindowTop = std::max(0LL, w.CursorLine - 1);
}

void MoveUp(ListWindow& w, long long total) {
  (void)total;
  if (w.CursorLine <= 1) return;
  --w.CursorLine;
  if (w.CursorLine <= w.WindowTop) w.WindowTop = w.CursorLine - 1;
}

void MoveDown(ListWindow& w, long long total) {
  if (w.CursorLine >= total) return;
  ++w.CursorLine;
  if (w.CursorLine > w.WindowTop + w.PageRows) w.WindowTop = w.CursorLine - w.PageRows;
}

void PageUp(ListWindow& w, long long total) {
  (void)total;
  w.CursorLine = std::max(1LL, w.CursorLine - w.PageRows);
  w.WindowTop = std::max(0LL, w.WindowTop - w.PageRows);
}

void PageDown(ListWindow& w, long long total) {
  w.CursorLine = std::max(1LL, std::min(total, w.CursorLine + w.PageRows));
  w.WindowTop = std::min(MaxWindowTop(w, total), w.WindowTop + w.PageRows);
}

void MoveEnd(ListWindow& w, long long total) {
  w.CursorLine = std::max(1LL, total);
  w.WindowTop = MaxWindowTop(w, total);
}

void MoveHome(ListWindow& w) {
  w.CursorLine = 1;
  w.WindowTop = 0;
}

void PlaceAtTop(ListWindow& w, long long total, long long line) {
  w.CursorLine = line;
  w.WindowTop = std::max(0LL, std::min(line - 1, MaxWindowTop(w, total)));
}

}  // namespace vk
