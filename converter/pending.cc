// Phases that are not built yet: a run ends after the start-up.
#include "common/host/error.h"
#include "converter/phases.h"

namespace vk {

void ParseAreaLine(ConverterRun&, std::string line, MessageReader&, OutFile& working) {
  working.WriteLine(line);
}
void FinishRun(ConverterRun&) {}
void AskForCrossCheck(ConverterRun&) {}
void RunAreaChecker(ConverterRun&) { throw ProgramEnd{kExitDone}; }
std::string LastScanMarker(const ConverterRun&) { return {}; }
std::string ReplacementFilePath(const ConverterRun&) { return "x.rep"; }
void LoadReplacementIndex(ConverterRun&, ReplacementIndex&) {}
std::string ReplaceDescription(ConverterRun&, ReplacementIndex&, const std::string& line,
                               const std::string&) {
  return line;
}

}  // namespace vk
