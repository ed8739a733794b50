// The list line that the converter writes into the working list files and
// the numbered list pieces, and that the manager reads back: its widths,
// the byte that opens a continuation line, the marks of a subscribed area,
// and the one split of a line into area name, description and mark.
#pragma once

#include <cstddef>
#include <string_view>

namespace vk {

// Opens a list line that continues the description of the area above it,
// and stands for the blanks inside a group header's text.
inline constexpr char kContinuationMark = '\xFF';

// Widths of the list line: the area name, one line of description.
inline constexpr size_t kAreaNameWidth = 35;
inline constexpr size_t kDescriptionWidth = 36;

// The characters an uplink's list uses as its mark of a subscribed area.
inline constexpr std::string_view kSubscribedMarks = "*~#|";
// True for one of kSubscribedMarks. The four are compared one by one:
// kesta's start asks this of every line.
static_assert(kSubscribedMarks == "*~#|");
inline bool IsSubscribedMark(char c) { return c == '*' || c == '~' || c == '#' || c == '|'; }

// The parts of a list line, as views into it: the name is the text
// before the first blank, the description the rest trimmed; a last
// description character of "*~#|" that does not follow another one is the
// mark of a subscribed area and is not part of the description. A line
// without a blank has an empty name and the whole trimmed line as its
// description.
struct ListLineParts {
  std::string_view Name;
  std::string_view Description;
  bool Marked = false;
};
ListLineParts SplitListLine(std::string_view line);

}  // namespace vk
