// Description replacement: the operator's replacement file (the
// configuration file's name with ".rep") names, per uplink and area, his
// own description. The index keeps per usable line its key sum and line
// offset, and finds the line for an uplink and area by a hash of both; the
// line found is read again from the file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/host/file_io.h"
#include "formats/config.h"

namespace vk {

struct ScanResults;
struct UplinkFormat;

struct ReplacementEntry {
  int32_t key_sum = 0;      // sum of the CP437 codes of the area name
  int32_t line_offset = 0;  // byte offset of the line in the file
};

struct ReplacementIndex {
  std::vector<ReplacementEntry> entries;  // at most 2000, in file order
  bool replaced_flag = false;             // the last returned line was replaced
  InFile file;                            // open while an uplink's list is generated
  // Uplink address, a zero byte and area name -> the offset of the first
  // usable line that names both: the line that going through the key
  // sum's candidates in file order comes to.
  std::unordered_map<std::string, int32_t> by_area;
  std::string key;  // the key of the line looked up last
};

// The replacement file's path: IniPath up to its last "." + ".rep".
std::string ReplacementFilePath(const Configuration& cfg);

// Before the scan: a replacement file of more usable lines than the index
// holds (2000) ends the run through the error handler at the internal
// position of the index's loading (set into `position`), as the index
// would after the conversion. Nothing to check when replacement is off or
// the file is missing.
void CheckReplacementLimit(std::string& position, const Configuration& cfg);

// After the scan: builds the index when REPLACE_DESCRIPTION is "YES" and
// the scan converted a reply; switches the feature off ("NO") with its
// messages on `c` when the file is missing or empty.
void LoadReplacementIndex(Console& c, std::string& position, Configuration& cfg,
                          const ScanResults& scan, ReplacementIndex& index);

// The list line `line` of the uplink `address`, with the operator's
// description when the index names both; an empty text drops the
// continuation line of a replaced description.
std::string ReplaceDescription(const UplinkFormat& format, ReplacementIndex& index,
                               const std::string& line, const std::string& address);

}  // namespace vk
