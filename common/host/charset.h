// Character sets of incoming replies: the C library's iconv turns a UTF-8
// text into the programs' code page 437.
#pragma once

#include <string>
#include <string_view>

namespace vk {

// The CP437 form of the UTF-8 text `utf8`: a character without a CP437
// form becomes its nearest ASCII form or "?", and so does every byte that
// is not valid UTF-8.
std::string Cp437FromUtf8(std::string_view utf8);
// True when `text` holds no byte above 127: the same in UTF-8 and CP437.
bool IsAscii(std::string_view text);

}  // namespace vk
