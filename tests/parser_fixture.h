// The layout of the area-line parser's tests and benchmark: a converter run
// set up as a format file and the [Ignore] and [Truncate] sections would.
#pragma once

#include <string>
#include <vector>

#include "converter/format_file.h"
#include "converter/run.h"

namespace vk::test {

struct FormatValue {
  FormatKey key;
  std::string value;
};

// The layout most cases use: description from column 30, active areas
// marked with "+" in column 1 (name from column 2), fill character ".",
// separator " - " (filter off), active marker "*", headers in brackets.
inline void StandardFormat(ConverterRun& run) {
  FormatSettings& f = run.format.Format;
  f[kAreaDefDescriptionColumn] = "30";
  f[kAreaDefAreaColumn] = "2";
  f[kAreaDefAreaMarkedColumn] = "1";
  f[kAreaDefAreaMarkedChar] = "+";
  f[kAreaDefFillupChar] = ".";
  f[kDescriptionFilterChar] = " - ";
  f[kActiveAreaMarker] = "*";
  f[kHeaderEnclosureLeft] = "[";
  f[kHeaderEnclosureRight] = "]";
}

// Sets the format values `format` and makes `ignore` and `truncate` the
// run's [Ignore] and [Truncate] entries (truncate already unquoted).
inline void ApplyFormat(ConverterRun& run, const std::vector<FormatValue>& format,
                        const std::vector<std::string>& ignore,
                        const std::vector<std::string>& truncate) {
  for (const FormatValue& v : format) run.format.Format[v.key] = v.value;
  for (size_t i = 0; i < ignore.size(); ++i)
    run.cfg.Sections.at(kSlotIgnore, static_cast<int>(i + 1)).field1 = ignore[i];
  run.format.IgnoreCount = static_cast<int>(ignore.size());
  for (size_t i = 0; i < truncate.size(); ++i)
    run.cfg.Sections.at(kSlotTruncate, static_cast<int>(i + 1)).field1 = truncate[i];
  run.format.TruncateCount = static_cast<int>(truncate.size());
}

}  // namespace vk::test
