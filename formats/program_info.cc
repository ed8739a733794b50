#include "formats/program_info.h"

#include <string>

namespace vk {

InfoRequest InfoRequested(std::string_view command_line) {
  size_t pos = 0;
  while (pos < command_line.size()) {
    const size_t blank = command_line.find(' ', pos);
    const std::string_view word = command_line.substr(
        pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos);
    if (word == "--help" || word == "-h") return InfoRequest::kHelpText;
    if (word == "--version") return InfoRequest::kVersionText;
    if (blank == std::string_view::npos) break;
    pos = blank + 1;
  }
  return InfoRequest::kNone;
}

}  // namespace vk
