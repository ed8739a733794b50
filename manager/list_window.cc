#include "manager/list_window.h"

#include <algorithm>

namespace vk {

long long MaxWindowTop(long long total) { return std::max(0LL, total - kPageRows); }

void MoveUp(ListWindow& w, long long total) {
  (void)total;
  if (w.CursorLine <= 1) return;
  --w.CursorLine;
  if (w.CursorLine <= w.WindowTop) w.WindowTop = w.CursorLine - 1;
}

void MoveDown(ListWindow& w, long long total) {
  if (w.CursorLine >= total) return;
  ++w.CursorLine;
  if (w.CursorLine > w.WindowTop + kPageRows) w.WindowTop = w.CursorLine - kPageRows;
}

void PageUp(ListWindow& w, long long total) {
  (void)total;
  w.CursorLine = std::max(1LL, w.CursorLine - kPageRows);
  w.WindowTop = std::max(0LL, w.WindowTop - kPageRows);
}

void PageDown(ListWindow& w, long long total) {
  w.CursorLine = std::max(1LL, std::min(total, w.CursorLine + kPageRows));
  w.WindowTop = std::min(MaxWindowTop(total), w.WindowTop + kPageRows);
}

void MoveEnd(ListWindow& w, long long total) {
  w.CursorLine = std::max(1LL, total);
  w.WindowTop = MaxWindowTop(total);
}

void MoveHome(ListWindow& w) {
  w.CursorLine = 1;
  w.WindowTop = 0;
}

void PlaceAtTop(ListWindow& w, long long total, long long line) {
  w.CursorLine = line;
  w.WindowTop = std::max(0LL, std::min(line - 1, MaxWindowTop(total)));
}

}  // namespace vk
