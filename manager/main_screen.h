// The manager's one interactive screen: the framed, scrollable list of all
// list lines on a screen of 80 columns and 25 rows or more (37 list rows at
// 50 rows; the list takes the rows there are), the status area above it that
// describes the line under the cursor, the key help below it, and the key
// table through which every command of the list comes.
#pragma once

#include <string>

#include "manager/state.h"

namespace vk {

// The 74-character text of a list row: "*" for a subscribed area, the
// action mark, the area name cut to 35 characters, blanks up to 38, the
// description cut and padded to 36.
std::string DisplayText(const AreaRecord& r, int action);

// The first of the four rows of key help (or colour-mode lines) at the
// bottom of the screen: row 47 of 50.
int KeyHelpRow(const ManagerScreen& screen);
// The attribute of the list frame: the colour table's entry 1, or light
// grey on a monochrome display.
int FrameAttr(const ManagerScreen& screen);

// The row cache's entry of line `line` when the window shows that line as
// it was painted last; nullptr when the line is out of view or not read.
const RowCacheEntry* PaintedRow(const ManagerScreen& screen, long long line);

// Clears the screen and draws everything anew (MainScreen's entry).
void ClearAndRedraw(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                    const ManagerRequests& requests);
// The full redraw: frame, bottom lines of the current mode, version title;
// outside colour mode the list goes back to line 1; every row is read
// again and painted.
void FullRedraw(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                const ManagerRequests& requests);
// Paints the list rows and the status area. Rows are read again from their
// pieces only when the window has scrolled since the last paint or the
// screen changed its height. On a monochrome display the cursor row is in
// reverse video, lines with a pending action bold, lines with an open
// request underlined.
void PaintList(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
               const ManagerRequests& requests);

// The first line from `from` on whose record contains `text` (letters a-z
// without regard to case), 0 when none up to the last line.
long long FindText(ManagerLists& lists, const Configuration& cfg, const std::string& text,
                   long long from);

// Carries out one key of the main screen's key table; any other key does
// nothing. Leaving by Esc ends the program (ProgramEnd, status 0).
void HandleMainKey(const CommandParts& p, unsigned char key);

// One key of the main list as the key loop carries it out: the lists
// read anew first when they were rewritten (a key on the cursor's area is
// dropped when that area is gone), then the key; a piece that is replaced
// or removed while the key reads it makes the lists be read anew instead
// of ending the program. The list is painted after it in every case.
void HandleListKey(const CommandParts& p, unsigned char key);

// Reads key after key, carries each out and paints after it, until the
// input ends (returns) or Esc leaves (ProgramEnd, status 0).
void RunMainKeys(ManagerState& s);

// The main screen: the colours read (LoadColours: the screen cleared and
// drawn anew), then key after key with a paint after each. Returns when the input has ended;
// leaving by Esc ends the program (ProgramEnd, status 0). Read errors of the pieces leave it as
// RunError.
void MainScreen(ManagerState& s);

}  // namespace vk
