// The lists rewritten under the running manager: the converter may
// replace the pieces while the operator works in the list. Before a
// command reads lines, the pieces on disk are compared with the ones the
// table was built from; when any was replaced, changed, removed or added,
// the lists are read anew, every mark is set again on the line of its
// uplink and area name, the cursor stays on its area, and a notice says
// so, naming the marks whose area is gone and the pieces that could not
// be read.
#pragma once

#include <string>
#include <vector>

#include "manager/state.h"

namespace vk {

// True when the pieces on disk are not the ones the table was built from.
// Always false for lists that LoadLists did not find on disk.
bool ListsChanged(const ManagerLists& lists, const Configuration& cfg,
                  const std::string& subscribed_list);

// What reading the lists anew did.
struct ListReload {
  bool Reloaded = false;
  // True when the lists were not read anew although they may have changed:
  // a converter run holds them, or the journal of one that ended on the way
  // cannot be carried out (JournalProblem says why). The table is as it
  // was; a command that would read lines is not carried out.
  bool Deferred = false;
  std::string JournalProblem;
  // False when the area under the cursor is no longer in the lists.
  bool CursorKept = true;
  std::string CursorArea;               // the area that stood under the cursor
  std::vector<std::string> LostMarks;   // "NAME bei <uplink>"
  std::vector<std::string> Unreadable;  // host paths of pieces that could not be read
};

// Reads the lists anew as the start does (without any report on the
// console and without ending), sets the marks again by uplink and area
// name, keeps the cursor on its area in the same window row and rewrites
// the subscribed-areas list. Lines are read in their old places no more.
// Like the start, it reads under the converter's lock (see TakeListsLock);
// when it cannot, nothing is read and Deferred is set.
ListReload ReloadLists(const CommandParts& p);

// The lines of the notice about a reload.
std::vector<std::string> ReloadNoticeLines(const ListReload& r);

// When the lists changed: ReloadLists and the notice (which waits for a
// key). Returns what was done; Reloaded is false when nothing changed.
ListReload ReloadChangedLists(const CommandParts& p);
// ReloadLists and its notice, for a caller that has seen the change.
ListReload ReloadListsWithNotice(const CommandParts& p);

// Notes the area of line `line` for its mark, or forgets it when the line
// has no action: called whenever a key changed the line's action.
void NoteMark(ManagerLists& lists, const Configuration& cfg, const ManagerScreen& screen,
              long long line);

}  // namespace vk
