// The manager's colour file "kesta.col" beside varno.ini: five lines, one
// integer each, for the frame, the three cursor-row colours and the other
// rows. Only the low 8 bits of a value are used as the text attribute.
#pragma once

#include <array>
#include <string>

namespace vk {

using ColourValues = std::array<int, 5>;

// Used after a missing or invalid colour file.
constexpr ColourValues kDefaultColours = {286, 117, 332, 298, 280};
// Set by "DO: Standardfarben aktivieren".
constexpr ColourValues kStandardColours = {286, 117, 332, 298, 287};

// "kesta.col" in the directory of the configuration file.
std::string ColourFilePath(const std::string& ini_path);

// Reads five integers, one per line (leading blanks skipped). A missing,
// short or unreadable file, text, or a number outside -32768..32767 reads
// as 0 for that value; false when any value is 0.
bool ReadColourFile(const std::string& path, ColourValues& values);

// Writes the five values, each as an integer is printed (a blank before a
// non-negative number, a minus sign before a negative one) and CR LF.
// The file is replaced only when it is complete: RunError when it cannot
// be written, and the colour file stays as it was.
void WriteColourFile(const std::string& path, const ColourValues& values);

}  // namespace vk
