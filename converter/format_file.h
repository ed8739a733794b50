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

// The eighteen keys of a format file's [Settings], in their table order.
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

// Loads the format file of uplink run.CurrentUplink (1-based). A missing
// file prints "FormatFile: <path> not found!" and throws RunError (file not
// found); an unknown key prints the "Hoppla!" report and ends (status 2).
// A file is read once per run; later loads write its lines again.
void ReadFormatFile(ConverterRun& run);

}  // namespace vk
