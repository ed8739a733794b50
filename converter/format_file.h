// Format files: one per uplink, describing the layout of its Areafix
// "%LIST" reply. ReadFormatFile loads the current uplink's file into the
// global format settings; keys a file does not set keep their earlier
// values, and its [Ignore]/[Truncate]/[Checking_Ignore] lines replace the
// section lines by position.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "formats/config.h"

namespace vk {

struct ConverterRun;
struct UplinkFormat;

// The keys of a format file's [Settings], in their table order: the
// eighteen of the column layout, the line patterns, and the request keys
// that kesta reads (formats/request_forms.h; accepted here, not used).
enum FormatKey : int {
  kHeaderEnclosureLeft,
  kHeaderEnclosureRight,
  kActiveAreaMarker,
  kDescriptionFilter,
  kDescriptionFilterChar,
  kAreafixId,
  kAreafixListNew,
  kAreaDefAreaColumn,
  kAreaDefDescriptionColumn,
  kAreaDefFillup,
  kAreaDefFillupChar,
  kAreaDefAreaMarked,
  kAreaDefAreaMarkedChar,
  kAreaDefAreaMarkedColumn,
  kDescriptionInNextLine,
  kFmtUsername,
  kFmtQzConfigFile,
  kFmtQzBbs,
  // The line patterns (optional): they hold only for the file that sets
  // them, and a line of [Settings] after the 17th still sets them.
  kAreaLinePattern,
  kContinuationLinePattern,
  kHeaderLinePattern,
  // The line after an area line whose description is open (or that has
  // none): the rest of that description, whatever its indentation.
  kRestLinePattern,
  kFmtRequestSubscribe,
  kFmtRequestRescan,
  kFmtRequestUnsubscribe,
  kFmtRequestList,
  kFmtRequestRescanCount,
  // Like the line patterns, these two hold only for the file that sets
  // them and count after the 17th line too. The number of lines after the
  // INTL or MSGID kludge that are not converted (empty: 3).
  kSkipLinesAfterKludge,
  // Text in the subject of a reply that is a later part of a long list,
  // "#" standing for the part number ('(part #)'); empty: every reply of a
  // run adds to the uplink's list.
  kAreafixListPart,
  // A line pattern (like the three above) of the line with which the
  // robot opens its complete list; empty: the subject and the part mark
  // alone say what a reply is.
  kAreafixListStart,
  kFormatKeyCount
};
extern const std::array<const char*, kFormatKeyCount> kFormatKeyNames;

// What one format file writes into the section table: per slot its lines
// from line 1 on.
struct FormatFileLines {
  std::array<std::vector<std::string>, kSectionSlots + 1> lines{};
};

struct FormatSettings {
  std::array<std::string, kFormatKeyCount> values{};
  const std::string& operator[](FormatKey k) const { return values[static_cast<size_t>(k)]; }
  std::string& operator[](FormatKey k) { return values[static_cast<size_t>(k)]; }
};

// The values of the loaded format that the parser reads on every line, as
// it reads them: columns as numbers, the YES flags as bools, the mark and
// fill characters as characters (-1: the format names none, or more than
// one character), and the first characters of the [Ignore] entries.
struct FormatValues {
  bool next_line = false;  // DESCRIPTION_IN_NEXT_LINE
  bool fillup = false;     // AREA_DEF_FILLUP
  bool filter = false;     // DESCRIPTION_FILTER
  long long description_column = 0, area_column = 0, marked_column = 0;
  int mark = -1;    // AREA_DEF_AREA_MARKED_CHAR
  int fill = -1;    // AREA_DEF_FILLUP_CHAR
  int active = -1;  // the first character of ACTIVE_AREA_MARKER
  std::string separator;  // DESCRIPTION_FILTER_CHAR
  // The [Ignore] entries in use, and which first characters they have; an
  // empty entry ignores every line.
  int ignore_count = 0;
  bool ignore_all = false;
  std::array<bool, 256> ignore_first{};
};

// The values of format.Format and the [Ignore] entries of `cfg` as
// FormatValues.
FormatValues FormatValuesOf(const UplinkFormat& format, const Configuration& cfg);

// Loads the format file of uplink run.format.CurrentUplink (1-based) and compiles
// its line patterns into run.format.Patterns. A missing file prints "FormatFile:
// <path> not found!" and throws RunError (file not found); an unknown key
// prints the "Hoppla!" report and ends (status 2); a pattern that does not
// compile prints the file, the key, PCRE2's message and the offset and
// ends (status 2). A file is read once per run; later loads write its lines
// again. Sets run.format.Values from what it loaded.
void ReadFormatFile(ConverterRun& run);

// ReadFormatFile for a sequence of loads that nothing else writes the
// format state between (the scan's, reply after reply); `last` is the path
// of the file the sequence loaded last (empty at its start, and again when
// a load fails). A load of that same file again finds every format value,
// pattern and section line as it would write them, but for the [Truncate]
// lines: a load unquotes each line in use, so those an earlier file left
// after this file's own lines are unquoted once more, and the count in use
// is taken before. Only that part is done again; nothing is printed.
void ReadFormatFileInSequence(ConverterRun& run, std::string& last);

// Checks the text of every uplink's format file before anything is
// converted: section names, keys of the key table, whole-number columns.
// The first fault stops the run with the file, line number and text
// (ProgramEnd, status 2). A missing file is left to the uplink table's
// check.
void CheckFormatFiles(ConverterRun& run);

// True when `key` is one of the line-pattern keys (AREAFIX_LIST_START
// among them).
bool IsPatternKey(FormatKey key);
// The keys that hold only for the file that sets them: the line patterns,
// SKIP_LINES_AFTER_KLUDGE, AREAFIX_LIST_PART and AREAFIX_LIST_START.
bool IsOwnFileKey(FormatKey key);

// Compiles the line patterns of every configured uplink's format file
// without changing any format value or section line (the lines read and
// the patterns compiled are kept for the conversion's loads), so that a
// broken pattern stops the run before any file is touched (the report of
// ReadFormatFile, status 2). A format file that cannot be read is left to
// the conversion, which reports it as before.
void CheckFormatPatterns(ConverterRun& run);

}  // namespace vk
