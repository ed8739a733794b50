#include "converter/format_file.h"

#include <memory>

#include "common/cp437.h"
#include "common/files.h"
#include "common/host/error.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/run.h"

namespace vk {

const std::array<const char*, kFormatKeyCount> kFormatKeyNames = {"HEADER_ENCLOSURE_LEFT",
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
                                                                  "QZ_BBS"};

namespace {

void UnknownFormatKeyStop(ConverterRun& run, const std::string& path, const std::string& key) {
  PrintLines(run.console, {"", "Hoppla!", "Fehler in Datei: " + path,
                           "Parameter '" + UpperAscii(key) + "' nicht in interner Liste gefunden.",
                           Cp("Bitte prüfen!"), "", "Tip:"});
  PrintLines(run.console, ConverterKeyTips());
  WaitSecondsOrKey(run.io, 10);
  throw ProgramEnd{kExitSetupStop};
}

}  // namespace

void ReadFormatFile(ConverterRun& run) {
  Configuration& cfg = run.cfg;
  // The same names as the configuration reader's ([Checking_Ignore] keeps
  // the name it has from there).
  SetStandardSectionNames(cfg);
  if (run.CurrentUplink < 1 || run.CurrentUplink > cfg.UplinkCount)
    throw RunError(kErrIndexOutOfRange, "no current uplink");
  const std::string path = run.Uplink(run.CurrentUplink).FormatFile;
  auto cached = run.FormatFiles.find(path);
  if (cached == run.FormatFiles.end()) {
    if (!FileExists(path) || path.empty()) {
      run.console.PrintLine("FormatFile: " + path + " not found!");
      throw RunError(kErrFileNotFound, path);
    }
    // Read into a table of its own: what the file writes is kept and
    // written into the run's table at this and every later load.
    auto scratch = std::make_unique<Configuration>();
    scratch->SectionNames = cfg.SectionNames;
    const auto lines = ReadSectionFile(*scratch, path, run.io);
    FormatFileLines f;
    for (int slot = 1; slot <= kSectionSlots; ++slot)
      for (int i = 1; i <= lines[static_cast<size_t>(slot)]; ++i)
        f.lines[static_cast<size_t>(slot)].push_back(scratch->Sections.at(slot, i).field1);
    cached = run.FormatFiles.emplace(path, std::move(f)).first;
  }
  std::array<int, kSectionSlots + 1> written{};
  for (int slot = 1; slot <= kSectionSlots; ++slot) {
    const std::vector<std::string>& l = cached->second.lines[static_cast<size_t>(slot)];
    written[static_cast<size_t>(slot)] = static_cast<int>(l.size());
    for (size_t i = 0; i < l.size(); ++i)
      cfg.Sections.at(slot, static_cast<int>(i) + 1).field1 = l[i];
  }

  // Only the first 17 [Settings] lines this file provided are evaluated.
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
    const std::string up = UpperAscii(l.field2);
    int found = -1;
    for (int k = 0; k < kFormatKeyCount; ++k)
      if (up == kFormatKeyNames[static_cast<size_t>(k)]) found = k;
    if (found < 0) UnknownFormatKeyStop(run, path, l.field2);
    run.Format.values[static_cast<size_t>(found)] = l.field1;
    // Three keys set the configuration's values again.
    if (found == kFmtUsername) cfg.Setting(USERNAME) = l.field1;
    if (found == kFmtQzConfigFile) cfg.Setting(QZ_CONFIG_FILE) = l.field1;
    if (found == kFmtQzBbs) cfg.Setting(QZ_BBS) = l.field1;
  }

  run.IgnoreCount = CountBeforeEmpty(cfg.Sections, kSlotIgnore);
  run.TruncateCount = CountBeforeEmpty(cfg.Sections, kSlotTruncate);
  for (int i = 1; i <= run.TruncateCount; ++i) {
    std::string& e = cfg.Sections.at(kSlotTruncate, i).field1;
    e = Unquote(e);
  }
}

}  // namespace vk
