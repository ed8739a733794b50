// The manager's small screen routines beside the main list: the message
// box (a centred notice that stays while the caller goes on), the pick list
// (a framed vertical menu with letter shortcuts) and the help pages behind
// the "h" key. They draw into the ScreenLibrary's cell screen and read keys
// with WaitKey through lib.keys().
#pragma once

#include <string>
#include <vector>

#include "common/windows.h"

namespace vk {

// Draws lines 1 to `count` of `lines` in a double frame in `attr`, centred,
// bottom border on row 25 (which every screen of kesta has), and returns at
// once: the screen under the box is neither saved nor restored, and nothing
// waits.
void MessageBox(ScreenLibrary& lib, const std::vector<std::string>& lines, int count, int attr);

// A framed menu at (col, row) of items 1 to `count` of `items`, showing at
// most `visible` of them at a time. Up/Down, Page up/down, Home and End move
// the selection (by the key's character, extended or not: a typed "P" moves
// down like the Down key); Enter returns the selected item's
// number (1 to count), Esc returns 0. A letter A-Z or a-z returns at once
// the first item whose text contains that letter in upper case; a letter
// no item contains is ignored. Returns 0 when the input ends or there are
// no items. The screen under the menu is left as drawn. `row` is read at
// every paint: a caller that places its box anew when the screen changes
// its size moves the menu with it.
int PickList(ScreenLibrary& lib, int col, const int& row, const std::vector<std::string>& items,
             int count, int visible);

// The help pages: page 1, and page 2 after "m"; any other key returns to
// the caller with the screen as it was. The frame is 46 rows high, or as
// high as a lower screen.
void ShowHelp(ScreenLibrary& lib);

// The text lines (CP437) of help page 1 or 2, from row 3 on.
const std::vector<std::string>& HelpPageLines(int page);

}  // namespace vk
