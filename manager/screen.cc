#include "manager/screen.h"

#include <algorithm>

#include "common/strings.h"

namespace vk {

void MessageBox(ScreenLibrary& lib, const std::vector<std::string>& lines, int count, int attr) {
  count = std::clamp(count, 0, static_cast<int>(lines.size()));
  int longest = 0;
  for (int i = 0; i < count; ++i)
    longest = std::max(longest, static_cast<int>(lines[static_cast<size_t>(i)].size()));
  const int width = longest + 4;
  const int height = count + 2;
  const int left = 40 - width / 2;
  const int top = 26 - height;
  DrawFrame(lib, left, top, width, height, attr, 4);
  for (int i = 1; i <= count; ++i)
    FastPrint(lib.screen, left + 2, top + i, lines[static_cast<size_t>(i - 1)], attr);
}

int PickList(ScreenLibrary& lib, int col, int row, const std::vector<std::string>& items, int count,
             int visible) {
  count = std::clamp(count, 0, static_cast<int>(items.size()));
  if (count < 1) return 0;
  visible = std::clamp(visible, 1, count);
  size_t longest = 0;
  for (int i = 0; i < count; ++i)
    longest = std::max(longest, Trim(items[static_cast<size_t>(i)]).size());
  const int width = static_cast<int>(longest) + 4;
  DrawFrame(lib, col, row, width, visible + 2, 15, 4);

  int selection = 1;
  int top = 1;  // the first visible item
  const int last_top = count - visible + 1;
  for (;;) {
    for (int k = 1; k <= visible; ++k) {
      const int item = top + k - 1;
      std::string text = PadRight(items[static_cast<size_t>(item - 1)].substr(0, longest),
                                  static_cast<int>(longest));
      FastPrint(lib.screen, col + 2, row + k, text, item == selection ? 112 : 7);
    }
    std::string key;
    int extended;
    WaitKey(lib.keys(), key, extended);
    if (key.empty()) return 0;
    // As on the main screen, whether the key was extended is not looked at:
    // a typed capital H moves up like the Up key.
    const unsigned char ch = static_cast<unsigned char>(key[0]);
    {
      bool moved = true;
      switch (ch) {
        case 'H':
          if (selection > 1) --selection;
          if (selection < top) top = selection;
          break;
        case 'P':
          if (selection < count) ++selection;
          if (selection > top + visible - 1) top = selection - visible + 1;
          break;
        case 'I':
          selection = std::max(selection - visible, 1);
          top = std::max(top - visible, 1);
          break;
        case 'Q':
          selection = std::min(selection + visible, count);
          top = std::min(top + visible, last_top);
          break;
        case 'O':
          selection = count;
          top = last_top;
          break;
        case 'G':
          selection = 1;
          top = 1;
          break;
        default:
          moved = false;
          break;
      }
      if (moved) continue;
    }
    if (ch == 13) return selection;
    if (ch == 27) return 0;
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
      const char upper = static_cast<char>(ch >= 'a' ? ch - 32 : ch);
      for (int i = 1; i <= count; ++i)
        if (items[static_cast<size_t>(i - 1)].find(upper) != std::string::npos) return i;
    }
  }
}

namespace {

// Draws one help page: frame, title, bottom line and text; then waits.
std::string HelpPage(ScreenLibrary& lib, int bottom_col, const std::string& bottom,
                     const std::string& text) {
  DrawFrame(lib, 1, 1, 80, 46, 14, 4);
  FastPrint(lib.screen, 30, 1, " little Helpscreen :)", 5);
  FastPrint(lib.screen, bottom_col, 46, bottom, 9);
  FastPrint(lib.screen, 3, 3, text, 3);
  std::string key;
  int extended;
  WaitKey(lib.keys(), key, extended);
  return key;
}

}  // namespace

void ShowHelp(ScreenLibrary& lib) {
  // The help covers the whole screen. Should the window stack be unable to
  // take it (boxes already saved), a copy of its own brings the list back.
  const std::vector<Cell> before(lib.screen.cells().begin(), lib.screen.cells().end());
  const int saved = SaveWindow(lib, 1, 1, 80, 50);
  const std::string key =
      HelpPage(lib, 18, " Press any key to continue or 'm' for more", "Compiled without help!");
  if (key == "m") {
    RestoreWindow(lib, 1, 1, 80, 50);
    SaveWindow(lib, 1, 1, 80, 50);
    HelpPage(lib, 26, " Press any key to continue",
             "Well, there's nothing more, may be next release...   :)");
  }
  RestoreWindow(lib, 1, 1, 80, 50);
  if (!saved) std::copy(before.begin(), before.end(), lib.screen.cells().begin());
}

}  // namespace vk
