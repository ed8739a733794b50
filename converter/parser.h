// The area-line parser: turns one text line of an uplink's Areafix "%LIST"
// reply into zero, one or two lines of the uplink's working list file, or
// into a line of the reject file. It recognises group headers, area lines,
// description continuation lines and lines to be rejected, cuts area name
// and description out of the line by the uplink's format, removes fill
// characters and unwanted text, shortens names and descriptions to the
// list file's widths and marks the areas the uplink reports as active.
#pragma once

#include <string>
#include <string_view>

#include "common/host/file_io.h"
#include "converter/format_file.h"
#include "converter/message_reader.h"
#include "formats/list_line.h"

namespace vk {

struct ParserState;
struct RejectFile;
struct UplinkFormat;

// What the line routines read and change besides the line and the files
// they are given: the run's internal position (set before every step that
// can stop the run), the current uplink's format (its settings, values and
// line patterns), the configuration (the [Ignore] and [Truncate] lines,
// REJECTFILE_PATH), the parser's state between lines and the reject file.
struct ParseContext {
  std::string& position;
  UplinkFormat& format;
  const Configuration& cfg;
  ParserState& parser;
  RejectFile& reject;

  // Appends `line` and CR LF to the reject file REJECTFILE_PATH; throws
  // RunError when it cannot be opened or written.
  void AppendRejectLine(std::string_view line) const;
};

// Converts the reply line `line` with the format's values `v` (read once
// for many lines, as the loaded format's format.Values) and the format's
// line patterns, and appends what it makes to `working`, the uplink's open
// working list file; a rejected line is appended to the reject file
// REJECTFILE_PATH. When the format puts descriptions on the line after the
// area's, the description line is read from `message`. With an area line
// pattern the patterns alone say what a line is: a matching area line
// keeps its whole name, a line that no pattern matches or that hits a
// pattern's limits is rejected. Keeps parser.PendingContinuation between
// calls (a continuation line written without its line end). Format
// columns that would be zero or negative throw RunError (invalid
// argument) with the internal position of the column's use; a file that
// cannot be written throws RunError as well. The line may stand in
// `message`'s buffer (MessageReader::ReadLineView): a format whose lines
// take the line after them copies it first, any other reads it where it
// stands.
void ParseAreaLine(const ParseContext& ctx, const FormatValues& v, std::string_view line,
                   MessageReader& message, OutFile& working);
// The same with the format's values read from format.Format and the
// [Ignore] entries for this line alone.
void ParseAreaLine(const ParseContext& ctx, std::string_view line, MessageReader& message,
                   OutFile& working);

// Whether ParseAreaLine would take `line` for an area line of the current
// uplink's format: not empty, no counter, kludge or [Ignore] line, with an
// area field, and no group header; with line patterns, a line that the
// area pattern matches.
bool LooksLikeAreaLine(UplinkFormat& format, const Configuration& cfg, std::string_view line);
// The same with the format's values `v`.
bool LooksLikeAreaLine(UplinkFormat& format, const Configuration& cfg, const FormatValues& v,
                       std::string_view line);

// Completes an open continuation line (parser.PendingContinuation) with
// a blank: before a line of another kind is written, and at the end of a
// reply.
void CloseContinuation(ParserState& parser, OutFile& working);

// `s` with every run of blanks turned into one blank.
std::string CollapseBlanks(std::string_view s);
// The same into `out` (which must not overlap `s`), reusing its storage.
void CollapseBlanksInto(std::string_view s, std::string& out);

// `text` with the occurrences of `pattern` removed, scanning once from the
// left: a "?" in the pattern after its first character matches any
// character. After a removal the scan looks again at the place where the
// removed text stood, so text that closes up behind a removal may be
// removed too; the number of scan steps is the text's length less the
// pattern's plus one, fixed at the start. An empty pattern changes nothing.
std::string RemovePattern(std::string_view text, std::string_view pattern);

}  // namespace vk
