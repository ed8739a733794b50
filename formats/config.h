// The configuration file "varno.ini", read by both programs with the same
// line and section rules: comments, the end marker, section headers
// compared upper-cased, 20 section slots of 50 lines with two fields, the
// uplink table, and the twelve [Summary] settings. The per-uplink format
// files follow the same rules and share the section table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/host/console.h"
#include "common/host/file_io.h"
#include "common/host/keys.h"

namespace vk {

constexpr int kSectionSlots = 20;
constexpr int kSectionLines = 50;
constexpr int kMaxUplinks = 20;

enum SectionSlot : int {
  kSlotIgnore = 2,
  kSlotNodes = 3,
  kSlotTruncate = 4,
  kSlotCheckingIgnore = 5,
  kSlotSummary = 13,
  kSlotSettings = 14,
};

// The keys of [Summary], in the order of their table: the twelve of both
// programs and kesta's REQUEST_DAYS.
enum SettingKey : int {
  NETMAIL_PATH,
  REJECTFILE_PATH,
  LASTSCAN,
  LINESIZE,
  QZ_CONFIG_FILE,
  QZ_BBS,
  REPLACE_DESCRIPTION,
  USERNAME,
  WAIT_AFTER,
  LIST_REJECTFILE,
  EDITOR,
  GENERATE_NETMAIL,
  // Days after which kesta shows a request without an answer as such.
  REQUEST_DAYS,
  kSettingCount
};
extern const std::array<const char*, kSettingCount> kSettingNames;

struct SectionLine {
  std::string field1;  // the line as read; the value of a key/value line
  std::string field2;  // the key of a key/value line
  int line_no = 0;     // its number in the file that ReadSectionFile read it from
};

// 20 slots x 50 lines x 2 fields, slots and lines counted from 1.
class SectionTable {
 public:
  SectionLine& at(int slot, int line);
  const SectionLine& at(int slot, int line) const;

 private:
  std::array<std::array<SectionLine, kSectionLines + 1>, kSectionSlots + 1> lines_{};
};

struct UplinkEntry {
  std::string Address;
  std::string ListBase;
  std::string FormatFile;
  std::string Note;
};

// Which program reads: its notices start with its own name.
enum class ReaderProgram { kConverter, kManager };

struct Configuration {
  std::string IniPath;
  // The directory the relative paths count from; empty: the current one.
  std::string BaseDir;
  std::array<std::string, kSectionSlots + 1> SectionNames{};
  SectionTable Sections;
  std::vector<UplinkEntry> UplinkTable;  // UplinkCount entries
  int UplinkCount = 0;
  std::array<std::string, kSettingCount> Settings{};
  int CheckingIgnoreEnd = 1;

  std::string& Setting(SettingKey k) { return Settings[k]; }
  const std::string& Setting(SettingKey k) const { return Settings[k]; }
};

// What a reader needs besides the tables: where it prints, where it waits.
struct ReaderIo {
  Console& console;
  KeySource& keys;
  ReaderProgram program = ReaderProgram::kConverter;
};

// Prints "VARNO: " (or "KESTA: ") and `text` without its leading blanks.
void ShowNotice(ReaderIo& io, std::string_view text);

// Prints each text as one line.
void PrintLines(Console& console, const std::vector<std::string>& lines);

// Waits `seconds` or until a key is pressed (the key is consumed); returns
// the key or 0.
unsigned char WaitSecondsOrKey(ReaderIo& io, double seconds);

// What the reader found wrong in a configuration or format file. The
// reader prints nothing: the program that reads reports it in its own
// words and ends.
enum class ConfigFault {
  kNone,
  kNoSection,   // content before the first section header
  kUnknownKey,  // a key of [Summary] that is no setting
};
struct ConfigProblem {
  ConfigFault fault = ConfigFault::kNone;
  std::string file;  // the file as the reader was given it
  int line = 0;      // the line's number in the file, from 1
  std::string text;  // the line as read
  std::string key;   // kUnknownKey: the key as written
  explicit operator bool() const { return fault != ConfigFault::kNone; }
};

// Reads `path` into the section table by the line rules, with the section
// names already set. Returns, per slot, how many lines this file wrote
// (the highest line number reached). Content before the first section
// header ends the reading with kNoSection in `problem`; a 51st line in a
// section throws RunError (index out of range).
std::array<int, kSectionSlots + 1> ReadSectionFile(Configuration& cfg, std::string_view path,
                                                   ConfigProblem& problem);

// What one line of a configuration or format file is: skipped (empty,
// comment), the end marker, a section header (its slot in `slot`) or
// content of the current section.
enum class LineKind { kSkip, kEnd, kHeader, kContent };
LineKind ClassifyLine(const Configuration& cfg, const std::string& line, int& slot);
// A configuration or format file read line by line by the line rules.
struct SectionLineReader {
  explicit SectionLineReader(std::string_view path) : file(path) {}
  // The next line that is not skipped, with its kind; false at the end of
  // the file or at the end marker.
  bool Next(const Configuration& cfg);

  InFile file;
  std::string line;
  LineKind kind = LineKind::kSkip;
  int section = 0;  // the slot of the last section header, 0 before the first
  int line_no = 0;  // every line read, the skipped ones too
};

// Content before the first section header: the reading program's two
// notices, then the end (ProgramEnd, status 2).
[[noreturn]] void NoSectionStop(ReaderIo& io);

// The number of lines of section `slot` before its first empty one (at
// most 50).
int CountBeforeEmpty(const SectionTable& t, int slot);
// Fills the named section slots: [Ignore], [Node and filename],
// [Truncate], [Checking_Ignore], [Summary], [Settings].
void SetStandardSectionNames(Configuration& cfg);

// Splits a key/value line at its first blank: the key before it and the
// value after it, both trimmed; without a blank both are empty.
void SplitKeyValue(std::string_view line, std::string& key, std::string& value);
// Removes one leading and then one trailing "'" where present.
std::string Unquote(std::string_view value);

// The key/value pairs of the lines of section `section` (for example
// "[Settings]") in the file at `path`, read by the same line rules as
// ReadSectionFile (comments, the end marker, headers compared upper-cased),
// every line of the section, values unquoted. Never stops the program:
// returns false when content stands before the first section header.
// Throws RunError when the file cannot be opened.
bool ReadSectionKeyValues(std::string_view path, std::string_view section,
                          std::vector<std::pair<std::string, std::string>>& pairs);

// Reads cfg.IniPath: the section table, the uplink table (with the `Note`
// of every uplink), the settings and CheckingIgnoreEnd. Returns what went
// wrong, the reading stopped there; an empty problem when all is read. A
// 51st line in a section and an uplink line without a blank throw
// RunError; a file that cannot be opened throws RunError as well.
ConfigProblem ReadConfigurationFile(Configuration& cfg);

// Each program's reader of cfg.IniPath: ReadConfigurationFile, and for a
// problem the program's own report and the end (ProgramEnd, status 2).
// ReadIniFile is varno's (converter/config_report.cc), ReadConfiguration
// kesta's (manager/config_report.cc).
void ReadIniFile(Configuration& cfg, ReaderIo& io);
void ReadConfiguration(Configuration& cfg, ReaderIo& io);

}  // namespace vk
