// kesta's module-wide state: everything the manager's start-up, area
// table, main screen and request steps share for the whole run. main
// creates one ManagerState and passes it by reference, so every test
// starts from a fresh one. It owns the console, the configuration and
// three parts with one job each: the lists (ManagerLists), the main
// screen (ManagerScreen) and the open requests (ManagerRequests). A
// routine takes the parts it reads or changes; the commands of the main
// screen take references to them (CommandParts); only the whole run (with
// PrepareLists, its part before the screen), the main loop and the general
// error report take the owner.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/host/console.h"
#include "common/host/keys.h"
#include "formats/config.h"
#include "manager/area_table.h"
#include "manager/colour_file.h"
#include "manager/list_window.h"
#include "manager/request_record.h"

namespace vk {

inline constexpr const char* kManagerVersion = "1.40";

// One visible row of the main list as painted last.
struct RowCacheEntry {
  AreaRecord Record;
  std::string Text;  // the 74-character display text
  int State = StateNoArea;
  int Requested = kNoRequest;  // what an open request for the line shows
  bool Filled = false;         // false: a row beyond the last line (blanks)
};

// Where a marked line's area stands in the lists: the address of its
// piece, the uplink a request for it goes to and the area name. A mark is
// found again by these when the lists are read anew.
struct MarkName {
  std::string Address;
  std::string Uplink;
  std::string Name;
  bool operator==(const MarkName&) const = default;
};

// The lists: the pieces the start-up found (entry i of ListPieces is
// piece i + 1), the area table over their lines, the open-file cache that
// reads a line again, what was seen of the lists on disk and the areas of
// the marked lines.
struct ManagerLists {
  std::vector<ListPiece> ListPieces;
  long long TotalLines = 0;
  int IndexPass = 0;
  AreaTable Areas;
  // The start-up reads every piece once: LoadLists builds the table and
  // notes the lines the uplinks mark as subscribed (name, two blanks,
  // address); the index passes then only bring the rewritten
  // subscribed-areas list in, from piece RescanFrom (0-based) on.
  enum class TableState { kToBuild, kLoaded, kListWritten };
  TableState Table = TableState::kToBuild;
  std::vector<std::string> SubscribedLines;
  size_t RescanFrom = 0;
  PieceCache Cache;
  // True once LoadLists found the pieces on disk: only then are they
  // watched for being rewritten under the running screen. While
  // Reloading, a missing or unreadable list does not end the program
  // (UnreadablePieces names the pieces that could not be read).
  bool ListsLoaded = false;
  bool Reloading = false;
  std::vector<std::string> UnreadablePieces;
  // What the last full look at the lists found of their directories (see
  // ListsChanged): while none of them changed, only the known pieces are
  // looked at again, however many other files the directories hold.
  struct ListDirectoryStamp {
    std::string Mask;  // the directory as its entry is searched
    bool Exists = false;
    PieceIdentity Identity = {};
  };
  mutable std::vector<ListDirectoryStamp> ListDirectoryStamps;
  mutable bool ListDirectoriesStamped = false;
  // What the subscribed-areas list holds as this manager wrote it or found
  // it holding that (nothing when unknown), and the identity under which
  // it was last seen so: another manager rewriting it with the same
  // content changes nothing in the lists.
  std::optional<std::string> SubscribedListContent;
  mutable PieceIdentity SubscribedListSeen = {};
  // The area of every marked line by name, for reading the lists anew.
  std::unordered_map<long long, MarkName> MarkNames;

  const ListPiece& Piece(int n) const { return ListPieces.at(static_cast<size_t>(n - 1)); }
};

struct ScreenLibrary;  // the full screen (common/windows.h)

// The main screen: the screen library it draws with (set up when the
// full screen opens) and its position, row cache, search text and colours.
struct ManagerScreen {
  ScreenLibrary* lib = nullptr;
  ListWindow Window;
  long long LastTop = -1;               // -1: nothing painted yet, every row is read again
  std::vector<RowCacheEntry> RowCache;  // one entry per visible row
  int CursorState = StateNoArea;
  // What the last area name took of the status area: 1 columns 10 to 45
  // of its row, 2 the row to its end, 3 and 4 also the one or two rows
  // below from column 39. What a long name took is cleared before the
  // next name.
  int StatusNameRows = 1;
  std::string SearchText;
  // Frame, cursor row on a subscribed / no-area / available line, other
  // rows; each used through its low 8 bits.
  ColourValues ColourTable = kDefaultColours;
  int ColourMode = 0;
  int ColourItem = 0;
};

// The requests: those written and not yet settled by a newer list of
// their uplink, and the file that keeps them.
struct ManagerRequests {
  std::vector<OpenRequest> Requests;
  std::string RequestFile;
};

// What a command of the main screen reads or changes, as references to
// the owner's parts: the key table's commands, the request steps and the
// reading of the lists anew take it and pass on to each routine only the
// parts that routine uses.
struct CommandParts {
  const Configuration& cfg;
  const std::string& SubscribedListPath;
  ManagerLists& lists;
  ManagerScreen& screen;
  ManagerRequests& requests;
  ReaderIo& io;  // the console and its keys, for what is told before the full screen opens
};

struct ManagerState {
  ManagerState(Console& c, KeySource& k) : console(c), keys(k), io{c, k, ReaderProgram::kManager} {}

  Console& console;
  KeySource& keys;
  ReaderIo io;

  // Printed by both error handlers: "1" after the first piece count, "2"
  // before the piece names are listed.
  std::string PositionMarker;
  Configuration cfg;
  std::string SubscribedListPath;  // ListBase of the last uplink entry + ".001"

  ManagerLists lists;
  ManagerScreen screen;
  ManagerRequests requests;

  // The parts as the main screen's commands take them.
  CommandParts Parts() { return {cfg, SubscribedListPath, lists, screen, requests, io}; }
};

// The record of list line `n` (1 ... TotalLines), read again from its
// piece through the open-file cache, with the note of its uplink entry in
// `cfg`; a record that does not exist ("No
// line") above TotalLines. Throws RunError when the piece cannot be opened
// or read.
AreaRecord ReadAreaRecord(ManagerLists& lists, const Configuration& cfg, long long n);

// The text of list line `n` as it stands in its piece, without its end
// (empty above TotalLines); valid until the next read. Throws as
// ReadAreaRecord.
std::string_view ReadAreaLine(ManagerLists& lists, long long n);

// ReadAreaRecord(lists, cfg, n).Joined() into `out`, without building the record
// (the search reads every line this way).
void JoinedAreaRecord(ManagerLists& lists, const Configuration& cfg, long long n, std::string& out);

// The Note of the first uplink entry with `address`; nullptr when none.
const std::string* UplinkNote(const Configuration& cfg, const std::string& address);
// Appends `note` (nothing when null) to `out` as the screens show it: an
// underscore in the note stands for a blank.
void AppendNote(std::string& out, const std::string* note);

}  // namespace vk
