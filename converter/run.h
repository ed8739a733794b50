// varno's run: the module-wide state of one converter run, created by main
// and passed to every phase, and the run driver RunConverter with its
// general ErrorHandler. The run owns the console, the configuration with
// the uplink table, and four parts with one job each: the current
// uplink's format (UplinkFormat), the parser's state between lines
// (ParserState), the scan's results (ScanResults) and the reject file
// (RejectFile). A routine takes the parts it reads or changes (the
// parser's line routines take them as one ParseContext, see Parsing); the
// run's phases, and the steps that use most of the run, take the owner.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/host/console.h"
#include "common/host/file_io.h"
#include "common/host/keys.h"
#include "converter/format_file.h"
#include "converter/line_patterns.h"
#include "formats/config.h"

namespace vk {

struct ParseContext;

inline constexpr const char* kVersion = "1.40";

class DirectListPieces;

// The netmail scan's results and counts, read by the end of the run.
struct ScanResults {
  int NewCount = 0;
  int ConvertedCount = 0;
  long long LinesRead = 0;
  double ScanStart = 0;
  // The start of the minute in which the netmail directory was listed
  // (seconds since 1970; 0 before the scan), and the replies of that
  // minute or later that were converted: the last-scan marker keeps both.
  long long ScanMinute = 0;
  std::vector<std::string> ConvertedInScanMinute;
  std::vector<std::string> MessageFiles;
  // A piece written aside in this run: the host path it was written aside
  // at, and the host path of the name it takes (resolved once, when the
  // piece was written).
  struct NewPiece {
    std::string aside, name;
  };
  // Per uplink (in table order), the pieces written aside in this run;
  // none for an uplink without a new list.
  std::vector<std::vector<NewPiece>> NewPieces;
  // When set, the scan writes the uplinks' new lists straight into their
  // pieces here instead of into working list files (a run sets it for
  // its scan and the pieces' generation; see DirectListPieces).
  DirectListPieces* Direct = nullptr;

  // Per uplink, the number of pieces written aside in this run.
  std::vector<int> NewPieceCounts() const;
};

// The current uplink's format: which uplink's format file was loaded
// last, its settings and [Ignore] / [Truncate] counts, its values as the
// parser reads them, its compiled line patterns and those of the other
// format files, and every format file as it was read.
struct UplinkFormat {
  int IgnoreCount = 0;
  int TruncateCount = 0;
  FormatSettings Format;
  // Format and [Ignore] entries as the parser reads them, set by every
  // load of a format file.
  FormatValues Values;
  LinePatterns Patterns;  // compiled from the line-pattern keys of Format
  // The compiled patterns of the loaded format files that are not in
  // Patterns now, by key and text.
  std::unordered_map<std::string, LinePattern> PatternCache;
  int CurrentUplink = 0;  // 1-based index into cfg.UplinkTable, 0 = none
  // The format files read in this run, by their path text, each once:
  // what each writes into the format state at every load.
  std::unordered_map<std::string, LoadedFormat> FormatFiles;
};

// The parser's state between the lines of a reply.
struct ParserState {
  int PendingContinuation = 0;
  // Working texts of the parser, kept from line to line so that a line
  // costs no allocation once they have grown to the reply's widths.
  struct ParserTexts {
    std::string area, desc, rest, next, more, line, completed;
  } ParserBuffers;
  // The area lines the parser wrote for the reply being converted, and
  // what is done just before it writes the first of them into the working
  // list file it was given (the scan decides there where the reply's lines
  // go; empty: nothing).
  long long ReplyAreaLines = 0;
  std::function<void(OutFile&)> BeforeFirstAreaLine;
};

// The reject file: appended to line by line; while KeepRejectOpen is set
// (the conversion of the messages) it is opened once and kept open.
struct RejectFile {
  bool KeepRejectOpen = false;
  OutFile RejectLines;

  // Appends `line` and CR LF to the reject file `path`; throws RunError
  // when it cannot be opened or written.
  void Append(const std::string& path, std::string_view line);
  // Ends the kept opening: the lines are on disk; throws when they cannot
  // be written.
  void Close();
};

struct ConverterRun {
  ConverterRun(Console& c, KeySource& k)
      : console(c), keys(k), io{c, k, ReaderProgram::kConverter} {}

  Console& console;
  KeySource& keys;
  ReaderIo io;

  // Whether an operator's terminal is attached (main finds out; a run
  // made by the tests directly counts as having one). Without it the
  // reject file is not shown in the editor.
  bool HasTerminal = true;

  std::string InternalPosition;
  std::string CommandLine;
  int ManagerRequested = 0;
  int CrossCheckOnly = 0;
  std::string ScanOverride;
  Configuration cfg;

  int TableRow = 1;
  // Held for the whole run: one run at a time on a mailbox.
  FileLock RunLock;

  UplinkFormat format;
  ParserState parser;
  ScanResults scan;
  RejectFile reject;

  // Appends `line` and CR LF to the reject file REJECTFILE_PATH; throws
  // RunError when it cannot be opened or written.
  void AppendRejectLine(std::string_view line);
  // The parts the parser's line routines take: the internal position, the
  // format, the configuration, the parser state and the reject file.
  ParseContext Parsing();
  // Ends the kept opening: the lines are on disk; throws when they cannot
  // be written.
  void CloseRejectLines();

  std::string& Setting(SettingKey k) { return cfg.Setting(k); }
  const UplinkEntry& Uplink(int n) const { return cfg.UplinkTable[static_cast<size_t>(n - 1)]; }
  // [Ignore], [Truncate] and [Checking_Ignore] line `i` (1-based).
  const std::string& IgnoreEntry(int i) const { return cfg.Sections.at(kSlotIgnore, i).field1; }
  const std::string& TruncateEntry(int i) const { return cfg.Sections.at(kSlotTruncate, i).field1; }
};

// The whole run, from the banner to the end; ends by returning or by
// throwing ProgramEnd. Run-time failures leave it as RunError.
void RunConverter(ConverterRun& run, const std::string& raw_command_line);

// The program banner: "VARNO v1.40" and, at column 25, "Echolist-Converter".
void Banner(Console& c);

// Prints the report of a run-time failure with the internal position and
// waits up to 30 seconds for a key. Returns the exit status (1).
int ErrorHandler(ConverterRun& run, int error_number);

// The run with the program's handling of its end: the exit status of an
// orderly end, or the general error handler's report and status 1.
int RunConverterHandled(ConverterRun& run, const std::string& raw_command_line);

// main(): the real console and keys, the run, the handler; the exit status.
int ConverterMain(int argc, char** argv);

}  // namespace vk
