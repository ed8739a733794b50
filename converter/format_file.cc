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

void UnknownFormatKeyStop(ReaderIo& io, const std::string& path, const std::string& key) {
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

// The keys that hold only for their file (IsOwnFileKey) among the raw
// [Settings] lines `settings` from index `from` (0-based) on; every other
// key is passed over.
void EvaluatePatternLines(const std::vector<std::string>& settings, size_t from,
                          FormatSettings& f) {
  for (size_t i = from; i < settings.size(); ++i) {
    std::string key, value;
    SplitKeyValue(settings[i], key, value);
    const int found = key.empty() ? -1 : FindFormatKey(key);
    if (found >= 0 && IsOwnFileKey(static_cast<FormatKey>(found)))
      f.values[static_cast<size_t>(found)] = Unquote(value);
  }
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

// Compiles the patterns of `f` into `p`; a pattern whose text is already
// compiled there is kept. A pattern that `p` gives up is kept in `cache`
// by its key and text, and one compiled before is taken from there:
// replies of uplinks with different patterns may come in turns. Stops the
// run on a pattern that does not compile.
void CompilePatterns(Console& console, const std::string& path, const FormatSettings& f,
                     LinePatterns& p, std::unordered_map<std::string, LinePattern>& cache) {
  struct Item {
    FormatKey key;
    LinePattern& pattern;
    std::vector<std::string> groups;
  };
  Item items[] = {{kAreaLinePattern, p.area, {"name", "mark", "desc", "open"}},
                  {kContinuationLinePattern, p.continuation, {"text"}},
                  {kHeaderLinePattern, p.header, {"text"}},
                  {kRestLinePattern, p.rest, {"text"}},
                  {kAreafixListStart, p.list_start, {}}};
  for (Item& it : items) {
    const std::string& text = f[it.key];
    if (text == it.pattern.text() && (text.empty() || !it.pattern.empty())) continue;
    KeepPattern(it.key, it.pattern, cache);
    auto hit = cache.find(PatternCacheKey(it.key, text));
    if (hit != cache.end()) {
      it.pattern = std::move(hit->second);
      cache.erase(hit);
      continue;
    }
    std::string message;
    size_t offset = 0;
    if (!it.pattern.Compile(text, it.groups, message, offset))
      PatternStop(console, path, it.key, message, offset);
  }
}

// What the format file at `path` writes into the section table, read once
// per run and kept in format.FormatFiles. Null, with nothing kept, when
// content stands before its first section header (`problem`); a file that
// cannot be read, or a section of more than 50 lines, throws RunError.
const FormatFileLines* FormatLinesOf(UplinkFormat& format, const std::string& path,
                                     ConfigProblem& problem) {
  auto cached = format.FormatFiles.find(path);
  if (cached != format.FormatFiles.end()) return &cached->second;
  // Read into a table of its own: what the file writes is kept and
  // written into the run's table at every load.
  auto scratch = std::make_unique<Configuration>();
  SetStandardSectionNames(*scratch);
  const auto lines = ReadSectionFile(*scratch, path, problem);
  if (problem) return nullptr;
  FormatFileLines f;
  for (int slot = 1; slot <= kSectionSlots; ++slot)
    for (int i = 1; i <= lines[static_cast<size_t>(slot)]; ++i)
      f.lines[static_cast<size_t>(slot)].push_back(scratch->Sections.at(slot, i).field1);
  return &format.FormatFiles.emplace(path, std::move(f)).first->second;
}

// The format files of the uplink table that exist, each once, in table
// order.
std::vector<std::string> ExistingFormatFiles(const Configuration& cfg) {
  std::vector<std::string> files;
  for (const UplinkEntry& u : cfg.UplinkTable)
    if (!u.FormatFile.empty() &&
        std::find(files.begin(), files.end(), u.FormatFile) == files.end() &&
        FileExists(u.FormatFile))
      files.push_back(u.FormatFile);
  return files;
}

}  // namespace

void CheckFormatPatterns(ConverterRun& run) {
  for (const std::string& path : ExistingFormatFiles(run.cfg)) {
    // Read once for the run: the conversion's loads take the lines read here.
    ConfigProblem problem;
    const FormatFileLines* lines = nullptr;
    try {
      lines = FormatLinesOf(run.format, path, problem);
    } catch (const RunError&) {
      continue;
    }
    if (!lines) continue;
    FormatSettings f;
    EvaluatePatternLines(lines->lines[kSlotSettings], 0, f);
    // What compiles here is kept for the conversion's format loads.
    LinePatterns compiled;
    CompilePatterns(run.console, path, f, compiled, run.format.PatternCache);
    KeepPattern(kAreaLinePattern, compiled.area, run.format.PatternCache);
    KeepPattern(kContinuationLinePattern, compiled.continuation, run.format.PatternCache);
    KeepPattern(kHeaderLinePattern, compiled.header, run.format.PatternCache);
    KeepPattern(kRestLinePattern, compiled.rest, run.format.PatternCache);
    KeepPattern(kAreafixListStart, compiled.list_start, run.format.PatternCache);
  }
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
    else
      v.ignore_first[static_cast<unsigned char>(e[0])] = true;
  }
  return v;
}

void ReadFormatFile(ConverterRun& run) {
  Configuration& cfg = run.cfg;
  // The same names as the configuration reader's ([Checking_Ignore] keeps
  // the name it has from there).
  SetStandardSectionNames(cfg);
  if (run.format.CurrentUplink < 1 || run.format.CurrentUplink > cfg.UplinkCount)
    throw RunError(kErrIndexOutOfRange, "no current uplink");
  const std::string path = run.Uplink(run.format.CurrentUplink).FormatFile;
  if (!run.format.FormatFiles.contains(path) && (!FileExists(path) || path.empty())) {
    run.console.PrintLine(TrFormat("FormatFile: %1 not found!", {path}));
    throw RunError(kErrFileNotFound, path);
  }
  ConfigProblem problem;
  const FormatFileLines* cached = FormatLinesOf(run.format, path, problem);
  if (!cached) ConverterConfigStop(run.io, problem);
  std::array<int, kSectionSlots + 1> written{};
  for (int slot = 1; slot <= kSectionSlots; ++slot) {
    const std::vector<std::string>& l = cached->lines[static_cast<size_t>(slot)];
    written[static_cast<size_t>(slot)] = static_cast<int>(l.size());
    for (size_t i = 0; i < l.size(); ++i)
      cfg.Sections.at(slot, static_cast<int>(i) + 1).field1 = l[i];
  }

  // The line patterns belong to the file that sets them: a file without
  // them is read by its columns. So do the skipped lines and the part mark:
  // a file without them reads its replies as before.
  for (int k = 0; k < kFormatKeyCount; ++k)
    if (IsOwnFileKey(static_cast<FormatKey>(k)))
      run.format.Format.values[static_cast<size_t>(k)].clear();

  // Only the first 17 [Settings] lines this file provided are evaluated,
  // but for the keys that hold only for their file.
  const int lines = std::min(written[kSlotSettings], 17);
  for (int i = 1; i <= lines; ++i) {
    SectionLine& l = cfg.Sections.at(kSlotSettings, i);
    std::string key, value;
    SplitKeyValue(l.field1, key, value);
    l.field1 = Unquote(value);
    l.field2 = key;
  }
  for (int i = 1; i <= lines; ++i) {
    const SectionLine& l = cfg.Sections.at(kSlotSettings, i);
    if (Trim(l.field2).empty()) continue;
    const int found = FindFormatKey(l.field2);
    if (found < 0) UnknownFormatKeyStop(run.io, path, l.field2);
    run.format.Format.values[static_cast<size_t>(found)] = l.field1;
    // Three keys set the configuration's values again.
    if (found == kFmtUsername) cfg.Setting(USERNAME) = l.field1;
    if (found == kFmtQzConfigFile) cfg.Setting(QZ_CONFIG_FILE) = ResolveConfigPath(cfg, l.field1);
    if (found == kFmtQzBbs) cfg.Setting(QZ_BBS) = ResolveConfigPath(cfg, l.field1);
  }
  EvaluatePatternLines(cached->lines[kSlotSettings], static_cast<size_t>(lines), run.format.Format);
  CompilePatterns(run.console, path, run.format.Format, run.format.Patterns,
                  run.format.PatternCache);

  run.format.IgnoreCount = CountBeforeEmpty(cfg.Sections, kSlotIgnore);
  run.format.TruncateCount = CountBeforeEmpty(cfg.Sections, kSlotTruncate);
  for (int i = 1; i <= run.format.TruncateCount; ++i) {
    std::string& e = cfg.Sections.at(kSlotTruncate, i).field1;
    e = Unquote(e);
  }
  run.format.Values = FormatValuesOf(run.format, run.cfg);
}

namespace {

// What a load of the file with `lines` does to the [Truncate] lines and
// their count when every other line already stands as that load writes it.
void WriteTruncateLinesAgain(UplinkFormat& format, Configuration& cfg,
                             const FormatFileLines& lines) {
  const std::vector<std::string>& own = lines.lines[kSlotTruncate];
  for (size_t i = 0; i < own.size(); ++i)
    cfg.Sections.at(kSlotTruncate, static_cast<int>(i) + 1).field1 = own[i];
  format.TruncateCount = CountBeforeEmpty(cfg.Sections, kSlotTruncate);
  for (int i = 1; i <= format.TruncateCount; ++i) {
    std::string& e = cfg.Sections.at(kSlotTruncate, i).field1;
    e = Unquote(e);
  }
}

}  // namespace

void ReadFormatFileInSequence(ConverterRun& run, std::string& last) {
  if (!last.empty() && run.format.CurrentUplink >= 1 &&
      run.format.CurrentUplink <= run.cfg.UplinkCount &&
      run.Uplink(run.format.CurrentUplink).FormatFile == last) {
    const auto cached = run.format.FormatFiles.find(last);
    if (cached != run.format.FormatFiles.end()) {
      WriteTruncateLinesAgain(run.format, run.cfg, cached->second);
      return;
    }
  }
  last.clear();
  ReadFormatFile(run);
  last = run.Uplink(run.format.CurrentUplink).FormatFile;
}

void CheckFormatFiles(ConverterRun& run) {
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
  for (const std::string& path : ExistingFormatFiles(run.cfg)) CheckSetupLines(path, keys, run.io);
}

}  // namespace vk
