// Code page 437: the glyph table and the conversions between the program's
// CP437 byte strings and UTF-8 (source literals, terminal output).
#pragma once

#include <string>
#include <string_view>

namespace vk {

// The Unicode code point that shows CP437 byte `b` on a terminal. The
// control codes 1 to 31 and 127 have their glyphs (1 is U+263A, 127 is
// U+2302); 0 shows as a blank.
char32_t Cp437Glyph(unsigned char b);

// Appends the UTF-8 form of code point `cp` to `out`.
void AppendUtf8(std::string& out, char32_t cp);

// The UTF-8 text of a CP437 byte string, every byte through the glyph table.
std::string Utf8FromCp437(std::string_view cp437);

// The CP437 byte string of a UTF-8 text written in the source. Characters
// without a CP437 form become "?".
std::string Cp(std::string_view utf8);

}  // namespace vk
