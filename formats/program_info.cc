/*
 * Looks through the words of a command line in order and lets the first help or version word
 * decide.
 */
#include "formats/program_info.h"

#include <string>

#include "common/strings.h"

namespace vk {

InfoRequest InfoRequested(std::string_view command_line) {
  for (const std::string& word : CommandWords(command_line)) {
    if (word == "--help" || word == "-h") return InfoRequest::kHelpText;
    if (word == "--version") return InfoRequest::kVersionText;
  }
  return InfoRequest::kNone;
}

}  // namespace vk
