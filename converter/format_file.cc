#include "converter/format_file.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/files.h"
#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/key_names.h"
#include "common/strings.h"
#include "converter/config_report.h"
#include "converter/run.h"
#include "formats/config_paths.h"
#include "formats/setup_check.h"

namespace vk {

const std::array<const char*, kFormatKeyCount> kFormatKeyNames =
    KeyNames<kFormatKeyCount>({"HEADER_ENCLOSURE_LEFT",
                               "HEADER_ENCLOSURE_RIGHT",
                               "ACTIVE_AREA_MARKER",
                               "DESCRIPTION_FILTER",
                               "DESCRIPTION_FILTER_CHAR",
                               "AREAFIX_ID",
                               "AREAFIX_LIST_NEW",
                               "AREA_DEF_AREA_COLUMN",
                               "AREA_DEF_DESCRIPTION_COLUMN",
                               "AREA_DEF_FILLUP",
                               "AREA_DEF_FILLUP_CHAR",
                               "AREA_DEF_AREA_MARKED",
                               "AREA_DEF_AREA_MARKED_CHAR",
                               "AREA_DEF_AREA_MARKED_COLUMN",
                               "DESCRIPTION_IN_NEXT_LINE",
                               "USERNAME",
                               "QZ_CONFIG_FILE",
                               "QZ_BBS",
                               "AREA_LINE_PATTERN",
                               "CONTINUATION_LINE_PATTERN",
                               "HEADER_LINE_PATTERN",
                               "REST_LINE_PATTERN",
                               "REQUEST_SUBSCRIBE",
                               "REQUEST_RESCAN",
                               "REQUEST_UNSUBSCRIBE",
                               "REQUEST_LIST",
                               "REQUEST_RESCAN_COUNT",
                               "SKIP_LINES_AFTER_KLUDGE",
                               "AREAFIX_LIST_PART",
                               "AREAFIX_LIST_START"});

bool IsPatternKey(FormatKey key) {
  return key == kAreaLinePattern || key == kContinuationLinePattern || key == kHeaderLinePattern ||
         key == kRestLinePattern || key == kAreafixListStart;
}

bool IsOwnFileKey(FormatKey key) {
  return IsPatternKey(key) || key == kSkipLinesAfterKludge || key == kAreafixListPart;
}

namespace {

[[noreturn]] void UnknownFormatKeyStop(ReaderIo& io, const std::string& path,
                                       const std::string& key) {
  PrintLines(io.console,
             {"", Tr("Hoppla!"), Tr("Fehler in Datei: ") + path,
              TrFormat("Parameter '%1' nicht in interner Liste gefunden.", {UpperAscii(key)}),
              Tr("Bitte prüfen!"), "", Tr("Tip:")});
  PrintLines(io.console, ConverterKeyTips());
  WaitSecondsOrKey(io, 10);
  throw ProgramEnd{kExitSetupStop};
}

int FindFormatKey(const std::string& key) {
  const std::string up = UpperAscii(key);
  int found = -1;
  for (int k = 0; k < kFormatKeyCount; ++k)
    if (up == kFormatKeyNames[static_cast<size_t>(k)]) found = k;
  return found;
}

[[noreturn]] void PatternStop(Console& console, const std::string& path, FormatKey key,
                              const std::string& message, size_t offset) {
  PrintLines(console,
             {"", Tr("Hoppla!"), Tr("Fehler in Datei: ") + path,
              TrFormat("Muster %1: %2 (Offset %3)", {kFormatKeyNames[static_cast<size_t>(key)],
                                                     message, std::to_string(offset)}),
              Tr("Kann leider nicht weitermachen..."), ""});
  throw ProgramEnd{kExitSetupStop};
}

// The key of a compiled pattern in the run's cache: its format key and text.
std::string PatternCacheKey(FormatKey key, const std::string& text) {
  return std::string(1, static_cast<char>('A' + key)) + text;
}

// Moves `pattern`, when it holds one, into `cache`; it is empty afterwards.
void KeepPattern(FormatKey key, LinePattern& pattern,
                 std::unordered_map<std::string, LinePattern>& cache) {
  if (pattern.empty()) return;
  cache[PatternCacheKey(key, pattern.text())] = std::move(pattern);
  pattern = LinePattern();
}

// The pattern keys with the pattern of `p` each is compiled into, and its
// groups.
struct PatternSlot {
  FormatKey key;
  LinePattern LinePatterns::*pattern;
  std::vector<std::string> groups;
};
const std::vector<PatternSlot>& PatternSlots() {
  static const std::vector<PatternSlot> slots = {
      {kAreaLinePattern, &LinePatterns::area, {"name", "mark", "desc", "open"}},
      {kContinuationLinePattern, &LinePatterns::continuation, {"text"}},
      {kHeaderLinePattern, &LinePatterns::header, {"text"}},
      {kRestLinePattern, &LinePatterns::rest, {"text"}},
      {kAreafixListStart, &LinePatterns::list_start, {}}};
  return slots;
}

// The values that `loaded` leaves for the keys that hold only for their
// file: its own, or none.
FormatSettings OwnFileValues(const LoadedFormat& loaded) {
  FormatSettings f;
  for (const FormatSetting& s : loaded.settings)
    if (IsOwnFileKey(s.key)) f[s.key] = s.value;
  return f;
}

// Compiles the patterns of `loaded` into format.PatternCache; a pattern
// whose text is compiled there or in format.Patterns already is kept as
// it is. The first one that does not compile is noted in `loaded`.
void CompilePatterns(LoadedFormat& loaded, UplinkFormat& format) {
  const FormatSettings own = OwnFileValues(loaded);
  for (const PatternSlot& slot : PatternSlots()) {
    const std::string& text = own[slot.key];
    const LinePattern& current = format.Patterns.*slot.pattern;
    if (text.empty() || (text == current.text() && !current.empty()) ||
        format.PatternCache.contains(PatternCacheKey(slot.key, text)))
      continue;
    LinePattern compiled;
    FormatPatternFault& f = loaded.pattern_fault;
    if (!compiled.Compile(text, slot.groups, f.message, f.offset)) {
      f.failed = true;
      f.key = slot.key;
      return;
    }
    format.PatternCache.emplace(PatternCacheKey(slot.key, text), std::move(compiled));
  }
}

// Takes the compiled patterns of the format's own values into
// format.Patterns: each from format.PatternCache, where the one it gives
// up goes. A pattern that stands in Patterns already stays.
void TakePatterns(UplinkFormat& format) {
  for (const PatternSlot& slot : PatternSlots()) {
    const std::string& text = format.Format[slot.key];
    LinePattern& pattern = format.Patterns.*slot.pattern;
    if (text == pattern.text() && (text.empty() || !pattern.empty())) continue;
    KeepPattern(slot.key, pattern, format.PatternCache);
    auto hit = format.PatternCache.find(PatternCacheKey(slot.key, text));
    if (hit == format.PatternCache.end()) continue;
    pattern = std::move(hit->second);
    format.PatternCache.erase(hit);
  }
}

// Reads the section lines of the file at `path` into `loaded`: what the
// file writes into the section table. A fault is noted in `loaded`.
void ReadFormatLines(LoadedFormat& loaded, const std::string& path) {
  // Read into a table of its own: what the file writes is kept and
  // written into the run's table at every load.
  auto scratch = std::make_unique<Configuration>();
  SetStandardSectionNames(*scratch);
  std::array<int, kSectionSlots + 1> lines{};
  try {
    lines = ReadSectionFile(*scratch, path, loaded.fault.problem);
  } catch (const RunError& e) {
    loaded.fault.kind = FormatLoadFault::kUnreadable;
    loaded.fault.error_number = e.number();
    loaded.fault.error_text = e.what();
    return;
  }
  if (loaded.fault.problem) {
    loaded.fault.kind = FormatLoadFault::kNoSection;
    return;
  }
  for (int slot = 1; slot <= kSectionSlots; ++slot)
    for (int i = 1; i <= lines[static_cast<size_t>(slot)]; ++i)
      loaded.lines.lines[static_cast<size_t>(slot)].push_back(scratch->Sections.at(slot, i).field1);
}

// Evaluates the [Settings] lines of `loaded`: the first 17 with every key
// of the table (the first unknown one is its fault), the later ones for
// the keys that hold only for their file.
void EvaluateSettings(LoadedFormat& loaded) {
  const std::vector<std::string>& settings = loaded.lines.lines[kSlotSettings];
  const size_t evaluated = std::min<size_t>(settings.size(), 17);
  for (size_t i = 0; i < settings.size(); ++i) {
    std::string key, value;
    SplitKeyValue(settings[i], key, value);
    value = Unquote(value);
    const int found = key.empty() ? -1 : FindFormatKey(key);
    if (i < evaluated) {
      loaded.evaluated.emplace_back(key, value);
      if (!key.empty() && found < 0 && loaded.fault.kind == FormatLoadFault::kNone) {
        loaded.fault.kind = FormatLoadFault::kUnknownKey;
        loaded.fault.key = key;
      }
    }
    if (found >= 0 && (i < evaluated || IsOwnFileKey(static_cast<FormatKey>(found))))
      loaded.settings.push_back({static_cast<FormatKey>(found), std::move(value)});
  }
}

// The distinct format files of the uplink table, in table order.
std::vector<std::string> TableFormatFiles(const Configuration& cfg) {
  std::vector<std::string> files;
  for (const UplinkEntry& u : cfg.UplinkTable)
    if (std::find(files.begin(), files.end(), u.FormatFile) == files.end())
      files.push_back(u.FormatFile);
  return files;
}

// The format files of the uplink table that exist, each once, in table
// order.
std::vector<std::string> ExistingFormatFiles(const Configuration& cfg) {
  std::vector<std::string> files;
  for (const std::string& f : TableFormatFiles(cfg))
    if (!f.empty() && FileExists(f)) files.push_back(f);
  return files;
}

// Reads the format file at `path` into a LoadedFormat, faults included,
// and compiles its line patterns into format.PatternCache (those compiled
// there or in format.Patterns already are taken as they are).
LoadedFormat LoadFormatFile(UplinkFormat& format, const std::string& path) {
  LoadedFormat loaded;
  loaded.path = path;
  if (!FileExists(path) || path.empty()) {
    loaded.fault.kind = FormatLoadFault::kNotFound;
    return loaded;
  }
  ReadFormatLines(loaded, path);
  if (loaded.fault.kind != FormatLoadFault::kNone) return loaded;
  EvaluateSettings(loaded);
  CompilePatterns(loaded, format);
  return loaded;
}

}  // namespace

void ReadUplinkFormats(UplinkFormat& format, const Configuration& cfg) {
  for (const std::string& path : TableFormatFiles(cfg))
    if (!format.FormatFiles.contains(path))
      format.FormatFiles.emplace(path, LoadFormatFile(format, path));
}

void ReportFormatFault(const LoadedFormat& loaded, ReaderIo& io) {
  const FormatLoadFault& f = loaded.fault;
  switch (f.kind) {
    case FormatLoadFault::kNone:
      break;
    case FormatLoadFault::kNotFound:
      io.console.PrintLine(TrFormat("FormatFile: %1 not found!", {loaded.path}));
      throw RunError(kErrFileNotFound, loaded.path);
    case FormatLoadFault::kNoSection:
      ConverterConfigStop(io, f.problem);
    case FormatLoadFault::kUnreadable:
      throw RunError(f.error_number, f.error_text);
    case FormatLoadFault::kUnknownKey:
      UnknownFormatKeyStop(io, loaded.path, f.key);
  }
  const FormatPatternFault& p = loaded.pattern_fault;
  if (p.failed) PatternStop(io.console, loaded.path, p.key, p.message, p.offset);
}

void CheckFormatPatterns(UplinkFormat& format, const Configuration& cfg, Console& console) {
  ReadUplinkFormats(format, cfg);
  for (const std::string& path : TableFormatFiles(cfg)) {
    const FormatPatternFault& p = format.FormatFiles.at(path).pattern_fault;
    if (p.failed) PatternStop(console, path, p.key, p.message, p.offset);
  }
}

void LoadFormatFiles(UplinkFormat& format, const Configuration& cfg, ReaderIo& io) {
  CheckFormatPatterns(format, cfg, io.console);
  for (const std::string& path : TableFormatFiles(cfg))
    ReportFormatFault(format.FormatFiles.at(path), io);
}

namespace {

// A format's column, read as a decimal number and rounded. Plain digits,
// the usual form, are read here; anything else as the number reader
// reads it.
long long ColumnValue(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  if (n == i || n - i > 9) return NumberValue(text);
  long long v = 0;
  for (size_t k = i; k < n; ++k) {
    if (text[k] < '0' || text[k] > '9') return NumberValue(text);
    v = v * 10 + (text[k] - '0');
  }
  return v;
}

// A mark or fill character is a one-character text; any other value marks
// nothing.
int OneChar(const std::string& value) {
  return value.size() == 1 ? static_cast<unsigned char>(value[0]) : -1;
}

}  // namespace

FormatValues FormatValuesOf(const UplinkFormat& format, const Configuration& cfg) {
  static_assert(kSectionLines <= UINT8_MAX);
  const FormatSettings& f = format.Format;
  FormatValues v;
  v.next_line = EqualsIgnoreCase(f[kDescriptionInNextLine], "YES");
  v.fillup = EqualsIgnoreCase(f[kAreaDefFillup], "YES");
  v.filter = EqualsIgnoreCase(f[kDescriptionFilter], "YES");
  v.description_column = ColumnValue(f[kAreaDefDescriptionColumn]);
  v.area_column = ColumnValue(f[kAreaDefAreaColumn]);
  v.marked_column = ColumnValue(f[kAreaDefAreaMarkedColumn]);
  v.mark = OneChar(f[kAreaDefAreaMarkedChar]);
  v.fill = OneChar(f[kAreaDefFillupChar]);
  v.active = f[kActiveAreaMarker].empty() ? -1 : static_cast<unsigned char>(f[kActiveAreaMarker][0]);
  v.separator = f[kDescriptionFilterChar];
  v.ignore_count = std::clamp(format.IgnoreCount, 0, kSectionLines);
  for (int i = 1; i <= v.ignore_count; ++i) {
    const std::string& e = cfg.Sections.at(kSlotIgnore, i).field1;
    if (e.empty())
      v.ignore_all = true;
    else if (!v.ignore_first[static_cast<unsigned char>(e[0])]) {
      v.ignore_first[static_cast<unsigned char>(e[0])] = true;
      v.ignore_from[static_cast<unsigned char>(e[0])] = static_cast<uint8_t>(i);
    }
    if (e.size() == 1) v.ignore_single[static_cast<unsigned char>(e[0])] = true;
    if (e.size() >= 2)
      v.ignore_pair.set(static_cast<size_t>(static_cast<unsigned char>(e[0])) << 8 |
                        static_cast<unsigned char>(e[1]));
  }
  v.ignore_pairs = true;
  return v;
}

namespace {

// The format file of uplink format.CurrentUplink; throws RunError when
// there is no current uplink.
const std::string& CurrentFormatPath(const UplinkFormat& format, const Configuration& cfg) {
  if (format.CurrentUplink < 1 || format.CurrentUplink > cfg.UplinkCount)
    throw RunError(kErrIndexOutOfRange, "no current uplink");
  return cfg.UplinkTable[static_cast<size_t>(format.CurrentUplink - 1)].FormatFile;
}

}  // namespace

const LoadedFormat& LoadedFormatFor(const UplinkFormat& format, const Configuration& cfg) {
  const std::string& path = CurrentFormatPath(format, cfg);
  const auto loaded = format.FormatFiles.find(path);
  if (loaded == format.FormatFiles.end() || !loaded->second.Usable())
    throw RunError(kErrFileNotFound, path);
  return loaded->second;
}

namespace {

// Writes the section lines of `loaded` into the table by position; its
// evaluated [Settings] lines stand there as value and key.
void WriteFormatLines(const LoadedFormat& loaded, Configuration& cfg) {
  for (int slot = 1; slot <= kSectionSlots; ++slot) {
    const std::vector<std::string>& l = loaded.lines.lines[static_cast<size_t>(slot)];
    for (size_t i = 0; i < l.size(); ++i)
      cfg.Sections.at(slot, static_cast<int>(i) + 1).field1 = l[i];
  }
  for (size_t i = 0; i < loaded.evaluated.size(); ++i) {
    SectionLine& l = cfg.Sections.at(kSlotSettings, static_cast<int>(i) + 1);
    l.field1 = loaded.evaluated[i].second;
    l.field2 = loaded.evaluated[i].first;
  }
}

// Sets the [Settings] of `loaded` over the values in force.
void SetFormatSettings(const LoadedFormat& loaded, UplinkFormat& format, Configuration& cfg) {
  // The line patterns belong to the file that sets them: a file without
  // them is read by its columns. So do the skipped lines and the part mark:
  // a file without them reads its replies as before.
  for (int k = 0; k < kFormatKeyCount; ++k)
    if (IsOwnFileKey(static_cast<FormatKey>(k)))
      format.Format.values[static_cast<size_t>(k)].clear();
  for (const FormatSetting& s : loaded.settings) {
    format.Format[s.key] = s.value;
    // Three keys set the configuration's values again.
    if (s.key == kFmtUsername) cfg.Setting(USERNAME) = s.value;
    if (s.key == kFmtQzConfigFile) cfg.Setting(QZ_CONFIG_FILE) = ResolveConfigPath(cfg, s.value);
    if (s.key == kFmtQzBbs) cfg.Setting(QZ_BBS) = ResolveConfigPath(cfg, s.value);
  }
}

// Counts the [Truncate] lines in use and unquotes each of them, in place.
void UnquoteTruncateLines(UplinkFormat& format, Configuration& cfg) {
  format.TruncateCount = CountBeforeEmpty(cfg.Sections, kSlotTruncate);
  for (int i = 1; i <= format.TruncateCount; ++i) {
    std::string& e = cfg.Sections.at(kSlotTruncate, i).field1;
    e = Unquote(e);
  }
}

// What a load of the file with `lines` does to the [Truncate] lines and
// their count when every other line already stands as that load writes it.
void WriteTruncateLinesAgain(UplinkFormat& format, Configuration& cfg,
                             const FormatFileLines& lines) {
  const std::vector<std::string>& own = lines.lines[kSlotTruncate];
  for (size_t i = 0; i < own.size(); ++i)
    cfg.Sections.at(kSlotTruncate, static_cast<int>(i) + 1).field1 = own[i];
  UnquoteTruncateLines(format, cfg);
}

// The loaded format file of uplink format.CurrentUplink, loaded now when
// it was not loaded yet.
const LoadedFormat& CurrentFormatLoaded(UplinkFormat& format, const Configuration& cfg) {
  const std::string& path = CurrentFormatPath(format, cfg);
  auto loaded = format.FormatFiles.find(path);
  if (loaded == format.FormatFiles.end())
    loaded = format.FormatFiles.emplace(path, LoadFormatFile(format, path)).first;
  return loaded->second;
}

}  // namespace

void ApplyFormat(const LoadedFormat& loaded, UplinkFormat& format, Configuration& cfg) {
  // The same names as the configuration reader's ([Checking_Ignore] keeps
  // the name it has from there).
  SetStandardSectionNames(cfg);
  WriteFormatLines(loaded, cfg);
  SetFormatSettings(loaded, format, cfg);
  TakePatterns(format);
  format.IgnoreCount = CountBeforeEmpty(cfg.Sections, kSlotIgnore);
  UnquoteTruncateLines(format, cfg);
  format.Values = FormatValuesOf(format, cfg);
}

void ApplyFormatInSequence(const LoadedFormat& loaded, UplinkFormat& format, Configuration& cfg,
                           std::string& last) {
  if (!last.empty() && last == loaded.path) {
    WriteTruncateLinesAgain(format, cfg, loaded.lines);
    return;
  }
  ApplyFormat(loaded, format, cfg);
  last = loaded.path;
}

void ReadFormatFile(UplinkFormat& format, Configuration& cfg, ReaderIo& io) {
  const LoadedFormat& loaded = CurrentFormatLoaded(format, cfg);
  ReportFormatFault(loaded, io);
  ApplyFormat(loaded, format, cfg);
}

void ReadFormatFileInSequence(UplinkFormat& format, Configuration& cfg, ReaderIo& io,
                              std::string& last) {
  std::string before;
  before.swap(last);
  const LoadedFormat& loaded = CurrentFormatLoaded(format, cfg);
  ReportFormatFault(loaded, io);
  last.swap(before);
  ApplyFormatInSequence(loaded, format, cfg, last);
}

void CheckFormatFiles(const Configuration& cfg, ReaderIo& io) {
  SetupKeys keys;
  keys.slot = kSlotSettings;
  keys.names = std::span<const char* const>(kFormatKeyNames.data(), kFormatKeyNames.size());
  // The reader evaluates the first 17 lines of [Settings]; the keys that
  // hold only for their file count on any line, and the request forms are
  // kesta's, which reads them wherever they stand.
  keys.evaluated_lines = 17;
  keys.counts_on_any_line = [](std::string_view up) {
    const int k = FindFormatKey(std::string(up));
    return (k >= 0 && IsOwnFileKey(static_cast<FormatKey>(k))) || up.starts_with("REQUEST_");
  };
  for (const std::string& path : ExistingFormatFiles(cfg)) CheckSetupLines(path, keys, io);
}

}  // namespace vk
