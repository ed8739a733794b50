// The set-up checks that both programs run before the tables are filled
// and before any list is touched: the text of the configuration file and
// of every format file, line by line (section names, keys, whole numbers,
// the size of the uplink table), and the entry of the subscribed-areas
// list. Each fault stops the run (status 2) with the file, the line number
// and the line's text, so that a typo never turns into garbage lists.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "formats/config.h"

namespace vk {

// What the line check of one kind of file knows: the section that holds
// its key/value lines, the one table of its key names, how many of the
// first lines of that section the reader itself checks with its own
// report, and whether the [Node and filename] lines count as the uplink
// table.
struct SetupKeys {
  int slot = kSlotSummary;
  std::span<const char* const> names;
  int reader_checked_lines = 0;
  bool uplink_table = false;
  // How many of the first lines of the section the reader evaluates (0:
  // all), and the keys that count on any line of it.
  int evaluated_lines = 0;
  bool (*counts_on_any_line)(std::string_view upper_key) = nullptr;
};
// The configuration file: [Summary] with the twelve keys.
SetupKeys ConfigurationKeys();

// True for a key whose value is read as a whole number: the columns and
// SKIP_LINES_AFTER_KLUDGE of a format file, LINESIZE and WAIT_AFTER.
bool IsNumberKey(std::string_view upper_key);
// True for a column of a format file (a key ending in "_COLUMN").
bool IsColumnKey(std::string_view upper_key);

// Reads `path` by the line rules and stops (ProgramEnd, status 2) at the
// first line that
// - looks like a section header ("[...]") but is none, for example a
//   misspelled name or a name with a blank after it (the header of the
//   current list section written with blanks stays a content line);
// - stands before the first section header (then also the reader's two
//   notices);
// - holds a key that is not in `keys.names` (the key lines the reader
//   checks itself are left to its report);
// - gives a number key a value that is not a whole number;
// - is the 21st entry of the uplink table, or an entry without a blank;
// - is the 51st line of a section;
// - gives a column an empty value or 0.
// A known key on a line after the ones the reader evaluates is no fault:
// a notice names the file, the line and the key, and the check goes on.
// Throws RunError when the file cannot be read.
void CheckSetupLines(const std::string& path, const SetupKeys& keys, ReaderIo& io);

// The subscribed-areas list lives in the pieces of the last uplink entry.
// Stops (status 2, with a notice naming the entries) when another entry
// names the same list base, and, when `require_linked`, when the last
// entry is not the "Linked" one: kesta would write the subscribed areas
// over an uplink's list. An empty table passes.
void CheckSubscribedListEntry(const Configuration& cfg, ReaderIo& io, bool require_linked);

}  // namespace vk
