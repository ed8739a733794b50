// Line patterns of a format file: regular expressions (PCRE2, compiled
// with its JIT where the machine has one) for the area line, the
// description continuation line and the group header line of an uplink's
// reply. They are matched on the CP437 bytes of a reply line, one byte per
// character; their named groups give the parts of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// Outcome of matching one line.
enum class PatternMatch { kNoMatch, kMatch, kLimit };

class LinePattern {
 public:
  LinePattern();
  ~LinePattern();
  LinePattern(LinePattern&&) noexcept;
  LinePattern& operator=(LinePattern&&) noexcept;

  // Compiles `pattern` with the named groups `groups` (the first one must
  // be in the pattern, the others may be). An empty pattern leaves the
  // object empty and succeeds. On failure returns false with PCRE2's
  // message (or the missing group) in `message` and the offset in the
  // pattern (0-based) in `offset`; the object is then empty.
  bool Compile(const std::string& pattern, const std::vector<std::string>& groups,
               std::string& message, size_t& offset);
  bool empty() const { return code_ == nullptr; }
  // The pattern text last compiled successfully.
  const std::string& text() const { return text_; }

  // Matches `line`. A line on which PCRE2 reaches its match, depth or
  // heap limit (or any other match failure) gives kLimit: the caller
  // rejects it.
  PatternMatch Match(std::string_view line);
  // After a match: the text of group `i` (in the order given to Compile);
  // empty when the group did not take part in the match.
  std::string_view Group(size_t i) const {
    const size_t* at = Offsets(i);
    if (!at || at[0] == kUnset || at[1] < at[0]) return {};
    return std::string_view(subject_ + at[0], at[1] - at[0]);
  }
  // After a match: whether group `i` took part in it (also with an empty
  // text).
  bool Took(size_t i) const {
    const size_t* at = Offsets(i);
    return at && at[0] != kUnset;
  }

 private:
  struct Impl;
  void Reset();
  // The start and end offsets of group `i` in the last match; null when
  // the group is not in the pattern.
  const size_t* Offsets(size_t i) const {
    if (i >= numbers_.size() || numbers_[i] == 0) return nullptr;
    const uint32_t n = numbers_[i];
    if (n >= pairs_) return nullptr;
    return offsets_ + 2 * n;
  }
  // The offset of a group that did not take part in the match.
  static constexpr size_t kUnset = ~size_t{0};
  std::string text_;
  void* code_ = nullptr;
  std::unique_ptr<Impl> impl_;
  // The group numbers (0: not in the pattern), the match data's offsets,
  // which stay in their place from match to match, how many pairs of them
  // there are, and the line matched last.
  std::vector<uint32_t> numbers_;
  const size_t* offsets_ = nullptr;
  uint32_t pairs_ = 0;
  const char* subject_ = nullptr;
};

// The patterns of the format file last loaded.
struct LinePatterns {
  LinePattern area;          // groups: name, mark, desc, open
  LinePattern continuation;  // group: text
  LinePattern header;        // group: text
  LinePattern rest;          // group: text
  LinePattern list_start;    // no group: the line that opens a complete list
};

// Group indexes of the area pattern.
inline constexpr size_t kGroupName = 0, kGroupMark = 1, kGroupDesc = 2, kGroupOpen = 3;
// The group of a continuation or header pattern.
inline constexpr size_t kGroupText = 0;

}  // namespace vk
