// Phases that are not built yet: a run ends after the start-up.
#include "common/host/error.h"
#include "converter/phases.h"

namespace vk {

void ParseAreaLine(ConverterRun&, std::string line, MessageReader&, OutFile& working) {
  working.WriteLine(line);
}
std::string ReplacementFilePath(const ConverterRun&) { return "x.rep"; }
void LoadReplacementIndex(ConverterRun&, ReplacementIndex&) {}
std::string ReplaceDescription(ConverterRun&, ReplacementIndex&, const std::string& line,
                               const std::string&) {
  return line;
}

}  // namespace vk
