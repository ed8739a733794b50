// kesta's reports of what the configuration reader found wrong, in its own
// words, and its reader of the configuration file (ReadConfiguration,
// declared with the reader in formats/config.h).
#pragma once

#include "formats/config.h"

namespace vk {

// Prints kesta's report of `problem` and ends (ProgramEnd, status 2): for
// an unknown key after a wait of 30 seconds or a key.
[[noreturn]] void ManagerConfigStop(ReaderIo& io, const ConfigProblem& problem);

}  // namespace vk
