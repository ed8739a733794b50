// The answers of both programs to "--help" ("-h") and "--version": the
// command line, the files and the exit status in a few lines, or the name
// and the version; both end the program with status 0 before anything is
// read.
#pragma once

#include <string_view>

namespace vk {

enum class InfoRequest { kNone, kHelpText, kVersionText };

// kHelpText when a word of the command line is "--help" or "-h",
// kVersionText when one is "--version" (the first such word counts), else
// kNone.
InfoRequest InfoRequested(std::string_view command_line);

}  // namespace vk
