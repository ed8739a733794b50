// Phases that are not built yet: a run ends after the start-up.
#include "common/host/error.h"
#include "converter/phases.h"

namespace vk {

void FinishRun(ConverterRun&) {}
void AskForCrossCheck(ConverterRun&) {}
void RunAreaChecker(ConverterRun&) { throw ProgramEnd{kExitDone}; }
std::string LastScanMarker(const ConverterRun&) { return {}; }

}  // namespace vk
