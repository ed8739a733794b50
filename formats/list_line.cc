#include "formats/list_line.h"

#include "common/strings.h"

namespace vk {
ListLineParts SplitListLine(std::string_view line) {
  ListLineParts p;
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) {
    // Only hand-edited lists have lines without a blank: no area name.
    p.Description = TrimView(line);
  } else {
    p.Name = line.substr(0, blank);
    p.Description = TrimView(line.substr(blank));
  }
  const std::string_view d = p.Description;
  if (d.size() >= 2 && IsSubscribedMark(d.back()) && !IsSubscribedMark(d[d.size() - 2])) {
    p.Marked = true;
    p.Description = TrimView(d.substr(0, d.size() - 1));
  }
  return p;
}

}  // namespace vk
