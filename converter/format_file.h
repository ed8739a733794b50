// Format files: one per uplink, describing the layout of its Areafix
// "%LIST" reply. Each file is read and checked once, before anything is
// converted (LoadFormatFiles), into a LoadedFormat; applying it before a
// reply of its uplink (ApplyFormat) writes it into the run's format
// settings: keys a file does not set keep their earlier values, and its
// [Ignore]/[Truncate]/[Checking_Ignore] lines replace the section lines by
// position.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/config.h"

namespace vk {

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
  // For each first character, the first entry (1-based) that begins with
  // it; 0 when none does.
  std::array<uint8_t, 256> ignore_from{};
  // Set by FormatValuesOf, which fills the two tables below: for each
  // first character, whether an entry of that one character is among the
  // entries, and for each pair of first characters, whether an entry of
  // two or more characters begins with it. A line that begins with a pair
  // no entry begins with is compared with none.
  bool ignore_pairs = false;
  std::array<bool, 256> ignore_single{};
  std::bitset<256 * 256> ignore_pair{};
};

// The values of format.Format and the [Ignore] entries of `cfg` as
// FormatValues.
FormatValues FormatValuesOf(const UplinkFormat& format, const Configuration& cfg);

// What stopped the load of a format file, kept with the file until the
// load is checked or the file is first applied; the load's own report
// then tells it (ReportFormatFault).
struct FormatLoadFault {
  enum Kind {
    kNone,
    kNotFound,    // the file is missing: "FormatFile: <path> not found!"
    kNoSection,   // content before the first section header: `problem`
    kUnreadable,  // reading failed, or a 51st line in a section: the run-time failure
    kUnknownKey,  // an evaluated [Settings] line with a key not in the table: `key`
  };
  Kind kind = kNone;
  ConfigProblem problem;
  int error_number = 0;
  std::string error_text;
  std::string key;
};

// A line pattern of the file that does not compile: its key, PCRE2's
// message (or the missing group) and the offset.
struct FormatPatternFault {
  bool failed = false;
  FormatKey key = kAreaLinePattern;
  std::string message;
  size_t offset = 0;
};

// One [Settings] key and its value as a load sets them.
struct FormatSetting {
  FormatKey key;
  std::string value;
};

// One format file as the run reads it, once: its section lines, what its
// [Settings] set, and whether it can be applied at all. Its compiled line
// patterns are kept in the UplinkFormat it was loaded for (PatternCache),
// by key and text, so that applying it never compiles.
struct LoadedFormat {
  std::string path;
  FormatLoadFault fault;
  FormatPatternFault pattern_fault;
  FormatFileLines lines;  // per slot the lines as the file has them
  // The [Settings] lines that are evaluated (the first 17 the file has),
  // as they stand in the section table after a load: key and value.
  std::vector<std::pair<std::string, std::string>> evaluated;
  // What a load sets, in order: the keys of the evaluated lines, then the
  // keys that hold only for their file (IsOwnFileKey) on later lines.
  std::vector<FormatSetting> settings;

  bool Usable() const { return fault.kind == FormatLoadFault::kNone && !pattern_fault.failed; }
};

// Loads every format file of the uplink table that is not loaded yet, each
// once, into format.FormatFiles, faults included (a missing file as its
// fault), and compiles its line patterns into format.PatternCache. Prints
// nothing, changes no format value or section line.
void ReadUplinkFormats(UplinkFormat& format, const Configuration& cfg);

// Stops the run with the report of `loaded`'s fault, when it has one, as
// its load reports it: a missing file prints "FormatFile: <path> not
// found!" and throws RunError (file not found); content before the first
// section gives the configuration reader's stop; a read that failed throws
// its RunError; an unknown key prints the "Hoppla!" report, waits 10
// seconds for a key and ends (status 2); a pattern that does not compile
// prints the file, the key, PCRE2's message and the offset and ends
// (status 2).
void ReportFormatFault(const LoadedFormat& loaded, ReaderIo& io);

// The format files' load before anything is converted: every format file
// of the uplink table loaded, its line patterns checked first
// (CheckFormatPatterns), and then the first other fault in table order
// reported as its load reports it (ReportFormatFault). After it, applying
// the format of any uplink reads no file and reports nothing.
void LoadFormatFiles(UplinkFormat& format, const Configuration& cfg, ReaderIo& io);

// The loaded format file of uplink format.CurrentUplink. Throws RunError
// (file not found) when that file was not loaded, or not without fault:
// LoadFormatFiles loads and checks them all.
const LoadedFormat& LoadedFormatFor(const UplinkFormat& format, const Configuration& cfg);

// Writes `loaded` into the run's format state, as a load of its file does:
// its section lines by position over those in place (lines after its own
// keep what earlier loads or the configuration left), the keys that hold
// only for their file cleared and then its [Settings] set (USERNAME,
// QZ_CONFIG_FILE and QZ_BBS also into the configuration), its compiled
// patterns taken from format.PatternCache, the [Ignore] and [Truncate]
// counts taken again, the [Truncate] lines in use unquoted, and
// format.Values set. Reads no file, prints nothing, throws nothing.
void ApplyFormat(const LoadedFormat& loaded, UplinkFormat& format, Configuration& cfg);

// ApplyFormat for a sequence of formats applied with nothing else writing
// the format state between (the scan's, reply after reply); `last` is the
// path of the format the sequence applied last (empty at its start). The
// same format again finds every format value, pattern and section line as
// it would write them, but for the [Truncate] lines: a load unquotes each
// line in use, so those an earlier file left after this file's own lines
// are unquoted once more, and the count in use is taken before. Only that
// part is done again.
void ApplyFormatInSequence(const LoadedFormat& loaded, UplinkFormat& format, Configuration& cfg,
                           std::string& last);

// Applies the format file of uplink format.CurrentUplink (1-based),
// loading it first when it was not loaded yet, and stops as
// ReportFormatFault does when it has a fault. A file is read once per
// run; later loads write its lines again.
void ReadFormatFile(UplinkFormat& format, Configuration& cfg, ReaderIo& io);

// ReadFormatFile for a sequence of loads, as ApplyFormatInSequence; `last`
// is empty again when a load fails.
void ReadFormatFileInSequence(UplinkFormat& format, Configuration& cfg, ReaderIo& io,
                              std::string& last);

// Checks the text of every uplink's format file before anything is
// converted: section names, keys of the key table, whole-number columns.
// The first fault stops the run with the file, line number and text
// (ProgramEnd, status 2). A missing file is left to the uplink table's
// check.
void CheckFormatFiles(const Configuration& cfg, ReaderIo& io);

// True when `key` is one of the line-pattern keys (AREAFIX_LIST_START
// among them).
bool IsPatternKey(FormatKey key);
// The keys that hold only for the file that sets them: the line patterns,
// SKIP_LINES_AFTER_KLUDGE, AREAFIX_LIST_PART and AREAFIX_LIST_START.
bool IsOwnFileKey(FormatKey key);

// Loads every configured uplink's format file (ReadUplinkFormats) without
// changing any format value or section line, and stops on the first line
// pattern that does not compile, in table order, so that a broken pattern
// stops the run before any file is touched (the report of
// ReportFormatFault, status 2). Any other fault of a load stays with the
// loaded file.
void CheckFormatPatterns(UplinkFormat& format, const Configuration& cfg, Console& console);

}  // namespace vk
