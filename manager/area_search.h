// The search of the main list: finds the first line whose record, the six
// fields joined by the bytes 240 to 244, holds a text. Only the letters a-z
// are compared without regard to case. The pieces are scanned as they lie
// on disk; a record is put together only for a line that may hold the text.
#pragma once

#include <string>

#include "manager/state.h"

namespace vk {

// The first line from `from` on (1 ... TotalLines) whose record holds
// `text`, 0 when there is none. Throws RunError when a piece cannot be read.
long long FindAreaText(ManagerLists& lists, const Configuration& cfg, const std::string& text,
                       long long from);

}  // namespace vk
