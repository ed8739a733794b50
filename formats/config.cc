/*
 * Reads the sectioned INI file shared by two programs and turns it into the uplink table and the
 * settings of a Configuration. A line reader classifies the lines and remembers the section they
 * stand in, ReadSectionFile stores them raw by slot and line, and the evaluation then cuts them
 * into addresses, keys and values. The section names must be set before reading, since a header is
 * recognised by comparison with them. Faults in the file's content come back as a ConfigProblem,
 * while a table overrun or an uplink line without a blank throws RunError.
 */
#include "formats/config.h"

#include "common/files.h"
#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/key_names.h"
#include "common/strings.h"

namespace vk {

// The order must match the setting enumerators: REQUEST_DAYS indexes this array directly, and the
// position where a key is found becomes the index into cfg.Settings.
const std::array<const char*, kSettingCount> kSettingNames = KeyNames<kSettingCount>(
    {"NETMAIL_PATH", "REJECTFILE_PATH", "LASTSCAN", "LINESIZE", "QZ_CONFIG_FILE", "QZ_BBS",
     "REPLACE_DESCRIPTION", "USERNAME", "WAIT_AFTER", "LIST_REJECTFILE", "EDITOR",
     "GENERATE_NETMAIL", "REQUEST_DAYS"});

// Slots and lines count from 1, so element 0 of either dimension is out of reach. The test comes
// before the casts because a negative index would turn into a huge size_t.
SectionLine& SectionTable::at(int slot, int line) {
  if (slot < 1 || slot > kSectionSlots || line < 1 || line > kSectionLines)
    throw RunError(kErrIndexOutOfRange, "section table index");
  return lines_[static_cast<size_t>(slot)][static_cast<size_t>(line)];
}

const SectionLine& SectionTable::at(int slot, int line) const {
  if (slot < 1 || slot > kSectionSlots || line < 1 || line > kSectionLines)
    throw RunError(kErrIndexOutOfRange, "section table index");
  return lines_[static_cast<size_t>(slot)][static_cast<size_t>(line)];
}

void PrintLines(Console& console, const std::vector<std::string>& lines) {
  for (const auto& l : lines) console.PrintLine(l);
}

namespace {

// What each program says in the notices that both print: its name before
// every notice, and the two notices of content before the first section.
struct ProgramWords {
  const char* notice_prefix;
  const char* no_section;
  const char* file_fault;
};
// Indexed by the value of ReaderProgram, so the rows must stay in the enumerators' order. The
// texts marked N_ are stored untranslated and go through Tr when shown.
constexpr ProgramWords kProgramWords[] = {
    // ReaderProgram::kConverter
    {"VARNO: ", N_("Konnte keinen Abschnitt im INI-File finden."), N_("Fehler in INI-File.")},
    // ReaderProgram::kManager
    {"KESTA: ", N_("Keine Section gefunden!"), N_("Error in INI-File.")},
};
static_assert(std::size(kProgramWords) == static_cast<size_t>(ReaderProgram::kManager) + 1,
              "the words of every program");

const ProgramWords& WordsOf(const ReaderIo& io) {
  return kProgramWords[static_cast<size_t>(io.program)];
}

}  // namespace

void ShowNotice(ReaderIo& io, std::string_view text) {
  io.console.PrintLine(WordsOf(io).notice_prefix + TrimLeft(text));
}

// Flushes first so that the text printed so far is visible during the wait. Returns 0 when no key
// arrives in time, and at once when `seconds` is zero or negative.
unsigned char WaitSecondsOrKey(ReaderIo& io, double seconds) {
  io.console.Flush();
  Key k;
  if (seconds > 0 && io.keys.Wait(k, seconds)) return k.ch;
  return 0;
}

// Sets `slot` for a header and leaves it alone otherwise, which is how the caller's section
// carries over to the content lines below it. A header must fill the whole line apart from letter
// case: " [Summary]" with a leading blank is content.
LineKind ClassifyLine(const Configuration& cfg, const std::string& line, int& slot) {
  std::string lead = TrimLeft(line);
  if (Trim(line).empty()) return LineKind::kSkip;
  if (lead.compare(0, 2, "&&") == 0) return LineKind::kSkip;
  // Tests the raw line, so an indent of five blanks hides even an end mark or a header, while
  // "---+++" after up to four blanks still ends the file.
  if (line.size() >= 5 && line.compare(0, 5, "     ") == 0) return LineKind::kSkip;
  if (lead.compare(0, 6, "---+++") == 0) return LineKind::kEnd;
  std::string up = UpperAscii(line);
  for (int s = 1; s <= 14; ++s) {
    const std::string& name = cfg.SectionNames[static_cast<size_t>(s)];
    // Slots without a name are passed over.
    if (!name.empty() && up == UpperAscii(name)) {
      slot = s;
      return LineKind::kHeader;
    }
  }
  return LineKind::kContent;
}

// Stops at the next line that counts and leaves it in `line`, `kind` and `section`. False means
// the end of the file or the end mark; what follows the mark is not read.
bool SectionLineReader::Next(const Configuration& cfg) {
  while (file.ReadLine(line)) {
    ++line_no;
    kind = ClassifyLine(cfg, line, section);
    if (kind == LineKind::kSkip) continue;
    return kind != LineKind::kEnd;
  }
  return false;
}

void NoSectionStop(ReaderIo& io) {
  ShowNotice(io, Tr(WordsOf(io).no_section));
  ShowNotice(io, Tr(WordsOf(io).file_fault));
  throw ProgramEnd{kExitSetupStop};
}

namespace {

// [Summary]: only the first 11 lines are split into key and value.
constexpr int kSplitLines = 11;
using SplitLinesAsRead = std::array<std::string, kSplitLines + 1>;

// The uplink entry of a line of [Node and filename]: address, list base,
// format file and note, cut at the blanks. Throws RunError for a line
// without a blank.
UplinkEntry UplinkEntryOf(const std::string& line) {
  size_t blank = line.find(' ');
  if (blank == std::string::npos)
    throw RunError(kErrInvalidArgument, "uplink line without a blank: " + line);
  UplinkEntry e;
  e.Address = Trim(line.substr(0, blank));
  // Searching from the address's length finds the blank that ends the address.
  size_t b2 = line.find(' ', e.Address.size());
  std::string rest = b2 == std::string::npos ? std::string() : line.substr(b2 + 1);
  size_t b3 = rest.find(' ');
  e.ListBase = b3 == std::string::npos ? std::string() : Trim(rest.substr(0, b3));
  // For "A1 lists/x x.fmt note" this is 2 + 7 + 1 = 10, the blank after the list base; the rest
  // holds the format file and, after the last blank, the note "note".
  size_t from = e.Address.size() + e.ListBase.size() + 1;
  std::string f = from < line.size() ? line.substr(from) : std::string();
  e.FormatFile = Trim(CutAtLast(f, " "));
  e.Note = TrimLeft(line.substr(line.rfind(' ') + 1));
  return e;
}

// The uplink table: lines 1 to 20 of [Node and filename] up to the first
// empty one.
void FillUplinkTable(Configuration& cfg) {
  cfg.UplinkTable.clear();
  for (int i = 1; i <= kMaxUplinks; ++i) {
    // Table lines count from 1 but UplinkTable from 0, so the uplink of line i lands at index i -
    // 1.
    const std::string& line = cfg.Sections.at(kSlotNodes, i).field1;
    if (line.empty()) break;
    cfg.UplinkTable.push_back(UplinkEntryOf(line));
  }
  cfg.UplinkCount = static_cast<int>(cfg.UplinkTable.size());
}

// Splits the first lines of [Summary] into the key (field2) and the
// unquoted value (field1); returns the lines as they were read.
SplitLinesAsRead SplitSummaryLines(SectionTable& t) {
  // The split overwrites field1, so this copy is what an error message can still quote. Splitting
  // the same table twice would cut the values again.
  SplitLinesAsRead as_read;
  for (int i = 1; i <= kSplitLines; ++i) {
    SectionLine& l = t.at(kSlotSummary, i);
    as_read[static_cast<size_t>(i)] = l.field1;
    std::string key, value;
    SplitKeyValue(l.field1, key, value);
    l.field1 = Unquote(value);
    l.field2 = key;
  }
  return as_read;
}

// Takes the value of a [Summary] line into the setting its key names;
// false when the key names no setting.
bool TakeSetting(Configuration& cfg, const SectionLine& l) {
  const std::string up = UpperAscii(l.field2);
  for (int k = 0; k < kSettingCount; ++k) {
    if (up == kSettingNames[static_cast<size_t>(k)]) {
      // A key that appears twice keeps its later value.
      cfg.Settings[static_cast<size_t>(k)] =
          k == REPLACE_DESCRIPTION ? UpperAscii(l.field1) : l.field1;
      return true;
    }
  }
  return false;
}

// REQUEST_DAYS came after the eleven keys and counts on any later line
// too: a [Summary] that uses its eleven lines for them can still set it.
void TakeRequestDays(Configuration& cfg) {
  // Runs after the other settings, so a value found here replaces one from the first eleven lines.
  // Other keys this far down are ignored without a problem being reported.
  for (int i = kSplitLines + 1; i <= kSectionLines; ++i) {
    std::string key, value;
    SplitKeyValue(cfg.Sections.at(kSlotSummary, i).field1, key, value);
    if (UpperAscii(key) == kSettingNames[REQUEST_DAYS]) cfg.Settings[REQUEST_DAYS] = Unquote(value);
  }
}

// The tables after the section file is read: the uplink table, the
// settings, CheckingIgnoreEnd. Returns the first key of [Summary] that is
// no setting, the evaluation stopped there.
ConfigProblem EvaluateTables(Configuration& cfg) {
  FillUplinkTable(cfg);
  const SplitLinesAsRead as_read = SplitSummaryLines(cfg.Sections);
  for (int i = 1; i <= 20; ++i) {
    const SectionLine& l = cfg.Sections.at(kSlotSummary, i);
    // Also passes over lines that were not split and lines without a blank, whose key is empty.
    if (Trim(l.field2).empty()) continue;
    if (!TakeSetting(cfg, l)) {
      ConfigProblem p;
      p.fault = ConfigFault::kUnknownKey;
      p.file = cfg.IniPath;
      p.line = l.line_no;
      p.text = i <= kSplitLines ? as_read[static_cast<size_t>(i)] : l.field1;
      p.key = l.field2;
      return p;
    }
  }
  TakeRequestDays(cfg);
  // One past the last filled line: three entries give 4, an empty section gives 1. An unknown key
  // returns earlier and leaves this unset.
  cfg.CheckingIgnoreEnd = CountBeforeEmpty(cfg.Sections, kSlotCheckingIgnore) + 1;
  return {};
}

}  // namespace

void SetStandardSectionNames(Configuration& cfg) {
  cfg.SectionNames[kSlotIgnore] = "[Ignore]";
  cfg.SectionNames[kSlotNodes] = "[Node and filename]";
  cfg.SectionNames[kSlotTruncate] = "[Truncate]";
  cfg.SectionNames[kSlotCheckingIgnore] = "[Checking_Ignore]";
  cfg.SectionNames[kSlotSummary] = "[Summary]";
  cfg.SectionNames[kSlotSettings] = "[Settings]";
}

// The bound is tested before the line is looked up, so a completely full section gives
// kSectionLines instead of an index error.
int CountBeforeEmpty(const SectionTable& t, int slot) {
  int n = 0;
  while (n < kSectionLines && !t.at(slot, n + 1).field1.empty()) ++n;
  return n;
}

// Without a blank both results are empty, so a lone key counts as no key. `key` and `value` must
// not be the string that `line` views, as it is still read after `key` is assigned.
void SplitKeyValue(std::string_view line, std::string& key, std::string& value) {
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos) {
    key.clear();
    value.clear();
    return;
  }
  key = Trim(line.substr(0, blank));
  value = Trim(line.substr(blank));
}

// Takes at most one quote from each end, independently of the other: "'a b'" gives "a b" and "ab'"
// gives "ab". The second emptiness test covers a value that was a single quote.
std::string Unquote(std::string_view value) {
  std::string v(value);
  if (!v.empty() && v.front() == '\'') v.erase(0, 1);
  if (!v.empty() && v.back() == '\'') v.pop_back();
  return v;
}

// Returns the highest line number filled per slot. On content before the first header it fills
// `problem` and stops there.
std::array<int, kSectionSlots + 1> ReadSectionFile(Configuration& cfg, std::string_view path,
                                                   ConfigProblem& problem) {
  std::array<int, kSectionSlots + 1> written{};
  std::array<int, kSectionSlots + 1> counter{};
  SectionLineReader r(path);
  while (r.Next(cfg)) {
    const int current = r.section;
    if (r.kind == LineKind::kHeader) {
      counter[static_cast<size_t>(current)] = 0;
      continue;
    }
    if (current == 0) {
      problem.fault = ConfigFault::kNoSection;
      problem.file = std::string(path);
      problem.line = r.line_no;
      problem.text = r.line;
      return written;
    }
    int& n = counter[static_cast<size_t>(current)];
    ++n;
    if (n > kSectionLines)
      throw RunError(kErrIndexOutOfRange, "more than 50 lines in section " +
                                              cfg.SectionNames[static_cast<size_t>(current)]);
    SectionLine& l = cfg.Sections.at(current, n);
    l.field1 = r.line;
    l.line_no = r.line_no;
    if (n > written[static_cast<size_t>(current)]) written[static_cast<size_t>(current)] = n;
  }
  return written;
}

// Appends to `pairs` without clearing it. `section` is compared with its brackets and must be one
// of the standard names; a section that does not occur still returns true, with nothing added.
// False means content before the first header, and pairs are not yet added then.
bool ReadSectionKeyValues(std::string_view path, std::string_view section,
                          std::vector<std::pair<std::string, std::string>>& pairs) {
  Configuration names;
  SetStandardSectionNames(names);
  const std::string wanted = UpperAscii(section);
  SectionLineReader r(path);
  bool inside = false;
  while (r.Next(names)) {
    if (r.kind == LineKind::kHeader) {
      inside = UpperAscii(names.SectionNames[static_cast<size_t>(r.section)]) == wanted;
      continue;
    }
    if (r.section == 0) return false;
    if (!inside) continue;
    std::string key, value;
    SplitKeyValue(r.line, key, value);
    if (!key.empty()) pairs.emplace_back(key, Unquote(value));
  }
  return true;
}

// cfg.IniPath must be set beforehand. A reading problem skips the evaluation, so the tables are
// then only partly filled.
ConfigProblem ReadConfigurationFile(Configuration& cfg) {
  SetStandardSectionNames(cfg);
  ConfigProblem problem;
  ReadSectionFile(cfg, cfg.IniPath, problem);
  if (problem) return problem;
  return EvaluateTables(cfg);
}

}  // namespace vk
