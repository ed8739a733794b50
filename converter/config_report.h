// varno's reports of what the configuration reader found wrong, in its own
// words, and its reader of the configuration file (ReadIniFile, declared
// with the reader in formats/config.h).
#pragma once

#include <string>
#include <vector>

#include "formats/config.h"

namespace vk {

// The tips after an unknown key, with the two empty lines that end the
// reports.
std::vector<std::string> ConverterKeyTips();

// Prints varno's report of `problem` and ends (ProgramEnd, status 2): for
// an unknown key after a wait of 30 seconds or a key.
[[noreturn]] void ConverterConfigStop(ReaderIo& io, const ConfigProblem& problem);

}  // namespace vk
