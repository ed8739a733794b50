#include "converter/parser.h"

#include <algorithm>
#include <cstring>

#include "common/host/error.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/run.h"

namespace vk {
namespace {

// The rule line above and below a group header.
constexpr std::string_view kRuleLine =
    "---------------------------------------- ----------------------------------------";

// The positions of the text functions are 1-based; a position past the end
// gives the empty text, as the uplink's columns do on a short line.
std::string_view Left(std::string_view s, long long n) {
  if (n <= 0) return {};
  return s.substr(0, std::min(s.size(), static_cast<size_t>(n)));
}

std::string_view From(std::string_view s, long long pos) {
  if (pos < 1) pos = 1;
  if (static_cast<unsigned long long>(pos - 1) >= s.size()) return {};
  return s.substr(static_cast<size_t>(pos - 1));
}

// A format's mark or fill character is a one-character text; an empty
// value marks nothing.
bool IsChar(char c, std::string_view one) { return one.size() == 1 && one[0] == c; }

bool IsYes(const std::string& value) { return EqualsIgnoreCase(value, "YES"); }

// The parser passes forty internal positions on every line: it keeps the
// current one as a pointer to its text and hands it to the run once, when
// the line is done or a failure leaves the parser.
void SetPosition(const char*& position, const char* value) { position = value; }

class PositionGuard {
 public:
  PositionGuard(ConverterRun& run, const char*& position) : run_(run), position_(position) {}
  ~PositionGuard() { run_.InternalPosition = position_; }
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;

 private:
  ConverterRun& run_;
  const char*& position_;
};

// A format's column, read as a decimal number and rounded. Plain digits,
// the usual form, are read here; anything else as the number reader
// reads it.
long long ColumnValue(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  if (n == i || n - i > 9) return NumberValue(text);
  long long v = 0;
  for (size_t k = i; k < n; ++k) {
    if (text[k] < '0' || text[k] > '9') return NumberValue(text);
    v = v * 10 + (text[k] - '0');
  }
  return v;
}

[[noreturn]] void BadColumn(const char* key, const std::string& value) {
  throw RunError(kErrInvalidArgument, std::string(key) + " '" + value + "' is not a column");
}

// The [Ignore] line that `l` begins with, if any.
bool IsIgnored(const ConverterRun& run, const std::string& l) {
  const int ignore_count = std::clamp(run.IgnoreCount, 0, kSectionLines);
  for (int i = 1; i <= ignore_count; ++i)
    if (l.starts_with(run.IgnoreEntry(i))) return true;
  return false;
}

// `text` with every [Truncate] entry removed, one after the other.
void RemoveTruncateEntries(const ConverterRun& run, std::string& text) {
  const int truncate_count = std::clamp(run.TruncateCount, 0, kSectionLines);
  for (int i = 1; i <= truncate_count; ++i) text = RemovePattern(text, run.TruncateEntry(i));
}

// A short line that is neither indented nor marked names a group of areas.
bool IsGroupHeader(const std::string& l, long long description_column, const std::string& mark) {
  return static_cast<long long>(l.size()) < description_column && l[0] != ' ' &&
         !IsChar(l[0], mark);
}

void Reject(ConverterRun& run, const char*& pos, const std::string& line) {
  SetPosition(pos, "7.0.40");
  if (!IsBlank(line)) run.AppendRejectLine(line);
}

}  // namespace

void CloseContinuation(ConverterRun& run, OutFile& working) {
  if (run.PendingContinuation) {
    run.PendingContinuation = 0;
    working.WriteLine(" ");
  }
}

bool LooksLikeAreaLine(ConverterRun& run, std::string_view line) {
  std::string l(line);
  if (!l.empty() && l[0] == '\n') l.erase(0, 1);
  if (IsBlank(l) || static_cast<unsigned char>(l[0]) < 32 || IsIgnored(run, l)) return false;
  // With line patterns the area pattern alone tells an area line.
  if (!run.Patterns.area.empty()) return run.Patterns.area.Match(l) == PatternMatch::kMatch;
  if (l[0] >= '1' && l[0] <= '9') return false;
  const FormatSettings& f = run.Format;
  const bool next_line = IsYes(f[kDescriptionInNextLine]);
  const long long d = ColumnValue(f[kAreaDefDescriptionColumn]);
  if (!next_line && d < 1) return false;
  if (TrimView(Left(l, next_line ? 40 : d - 1)).empty()) return false;
  return !IsGroupHeader(l, d, f[kAreaDefAreaMarkedChar]);
}

void CollapseBlanksInto(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const void* hit = std::memchr(s.data() + i, ' ', s.size() - i);
    if (!hit) {
      out.append(s.substr(i));
      break;
    }
    const size_t b = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
    out.append(s.substr(i, b - i + 1));
    i = b + 1;
    while (i < s.size() && s[i] == ' ') ++i;
  }
}

std::string CollapseBlanks(std::string_view s) {
  std::string out;
  CollapseBlanksInto(s, out);
  return out;
}

std::string RemovePattern(std::string_view text, std::string_view pattern) {
  const size_t m = pattern.size();
  if (m == 0 || text.size() < m) return std::string(text);
  const char first = pattern[0];
  // One scan step per position of the original text that could start the
  // pattern; the count does not change when text is removed.
  const size_t steps = text.size() - m + 1;
  // The current text is `out` followed by the unread rest text[i..]. The
  // scan position `s` is the step number; `out` never holds the pattern's
  // first character at or after `s`, so every search goes to the rest.
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  size_t s = 0;
  while (s < steps) {
    const size_t from = s <= out.size() ? i : i + (s - out.size());
    if (from >= text.size()) break;
    const void* hit = std::memchr(text.data() + from, first, text.size() - from);
    if (!hit) break;
    const size_t j = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    out.append(text.substr(i, j - i));
    i = j;
    bool match = j + m <= text.size();
    for (size_t k = 1; match && k < m; ++k) match = pattern[k] == '?' || pattern[k] == text[j + k];
    if (match) {
      i += m;
      ++s;
    } else {
      // The steps up to this place would find it again and fail again.
      s = out.size() + 1;
      out.push_back(first);
      ++i;
    }
  }
  out.append(text.substr(i));
  return out;
}

namespace {

// Working texts of the parser, kept from line to line so that a line
// costs no allocation once they have grown to the reply's widths.
struct ParserBuffers {
  std::string area, desc, rest, out, next, more;
};
ParserBuffers& Buffers() {
  static ParserBuffers b;
  return b;
}

// A line that continues the description of the area above: it adds to an
// open continuation line or opens one of its own.
void WriteContinuation(ConverterRun& run, OutFile& working, std::string_view text) {
  working.Write(std::string_view(&kContinuationMark, 1));
  if (run.PendingContinuation) {
    run.PendingContinuation = 0;
  } else {
    working.Write(" ");
  }
  working.WriteLine(text);
}

// The three lines of a group header.
void WriteHeader(ConverterRun& run, const char*& pos, OutFile& working, std::string_view text) {
  const FormatSettings& f = run.Format;
  SetPosition(pos, "7.0.17");
  std::string header(text);
  std::replace(header.begin(), header.end(), ' ', kContinuationMark);
  SetPosition(pos, "7.0.18");
  working.WriteLine(kRuleLine);
  SetPosition(pos, "7.0.19");
  working.Write("-");
  working.Write(f[kHeaderEnclosureLeft]);
  working.Write(header);
  working.Write(f[kHeaderEnclosureRight]);
  working.WriteLine(" Beschreibung");
  SetPosition(pos, "7.0.20");
  working.WriteLine(kRuleLine);
  SetPosition(pos, "7.0.21");
}

// The area's list line from its name and its description (blanks already
// collapsed, [Truncate] applied): the description cut to the list's width
// at a blank or comma with the rest left open on a continuation line, the
// active mark, the trailing full stops removed. `long_line` is the
// uplink's line that stands for a name too long for the list, or null.
void WriteAreaListLine(ConverterRun& run, const char*& pos, OutFile& working, std::string_view area,
                       std::string& desc, bool active, const std::string_view* long_line) {
  ParserBuffers& b = Buffers();
  SetPosition(pos, "7.0.31");
  std::string& rest = b.rest;
  rest.clear();
  if (desc.size() > kDescriptionWidth) {
    SetPosition(pos, "7.0.32");
    rest.assign(desc, kDescriptionWidth);
    desc.resize(kDescriptionWidth);
    SetPosition(pos, "7.0.33");
    // Cut at the rightmost blank or comma from the tenth character on; it
    // ends this part and begins the rest.
    for (size_t k = kDescriptionWidth; k >= 10; --k) {
      if (desc[k - 1] == ' ' || desc[k - 1] == ',') {
        rest.insert(0, desc, k - 1);
        desc.resize(k);
        break;
      }
    }
  }

  SetPosition(pos, "7.0.34");
  if (desc.empty()) desc.assign(area);

  SetPosition(pos, "7.0.35");
  std::string& out = b.out;
  out.clear();
  out.reserve(area.size() + 1 + std::max(desc.size(), kDescriptionWidth) + 1);
  out.append(area).append(" ").append(desc);
  if (active) {
    if (desc.size() < kDescriptionWidth) out.append(kDescriptionWidth - desc.size(), ' ');
    const std::string& marker = run.Format[kActiveAreaMarker];
    if (!marker.empty()) out.push_back(marker[0]);
  }

  SetPosition(pos, "7.0.36");
  if (long_line) {
    // The uplink's own line stands for the name that does not fit.
    const std::string_view w = Left(*long_line, kDescriptionWidth + 1);
    out.assign(Left(w, kAreaNameWidth - 1))
        .append("* ")
        .append(Left(w, static_cast<long long>(w.size()) - 1));
  }

  SetPosition(pos, "7.0.37");
  while (!out.empty() && out.back() == '.') out.pop_back();
  if (!IsBlank(out)) {
    if (run.ReplyAreaLines++ == 0 && run.BeforeFirstAreaLine) run.BeforeFirstAreaLine(working);
    working.WriteLine(out);
  }

  SetPosition(pos, "7.0.38");
  const std::string_view more = TrimView(rest);
  if (!more.empty()) {
    // Left open: a continuation line that follows adds to it, anything
    // else completes it with a blank.
    working.Write(std::string_view(&kContinuationMark, 1));
    working.Write(" ");
    working.Write(std::string_view(rest).substr(rest.find_first_not_of(' ')));
    run.PendingContinuation = 1;
    SetPosition(pos, "7.0.39");
  }

  SetPosition(pos, "7.0.40");
}

// Pattern mode, after an area line whose description is open (`open`) or
// that has none (`none`): the text that the next line of `message` gives
// to that description, the line then taken from the message. After an
// open description the rest pattern's text, whatever the line looks like
// otherwise; after an area line without a description the text of the
// rest or of the continuation pattern, when the line is neither an
// [Ignore] line nor an area line. Any other line (also a blank, a kludge or
// a line cut by the reader) is given back to `message` for the next call,
// and the result is false.
bool TakeDescriptionRest(ConverterRun& run, MessageReader& message, bool open, bool none,
                         std::string& text) {
  if (!message.HasMore()) return false;
  ParserBuffers& b = Buffers();
  message.ReadLine(b.next);
  std::string_view n = b.next;
  if (!n.empty() && n[0] == '\n') n.remove_prefix(1);
  LinePatterns& p = run.Patterns;
  auto take = [&](LinePattern& pattern) {
    if (pattern.Match(n) != PatternMatch::kMatch) return false;
    const std::string_view t = TrimView(pattern.Group(kGroupText));
    if (t.empty()) return false;
    text.assign(t);
    return true;
  };
  bool taken = false;
  if (!message.LastLineCut() && !IsBlank(n) && static_cast<unsigned char>(n[0]) >= 32) {
    if (open) taken = take(p.rest);
    if (!taken && none && !IsIgnored(run, std::string(n)) &&
        p.area.Match(n) == PatternMatch::kNoMatch)
      taken = (!open && take(p.rest)) || take(p.continuation);
  }
  if (!taken) message.PutBack(std::move(b.next));
  return taken;
}

// Pattern mode: the format's line patterns say what a line is. Blank,
// kludge and control lines and the [Ignore] entries are handled as in
// column mode; a line that no pattern matches, or on which a pattern hits
// its limits, is rejected. An area line without a description takes it
// from a continuation on the next line; the next line of one whose
// description is open is tried as its rest first: its place, not its
// indentation, makes it a continuation.
void ParsePatternLine(ConverterRun& run, const char*& pos, const std::string& l,
                      MessageReader& message, OutFile& working) {
  SetPosition(pos, "7.1.0");
  if (IsBlank(l)) return;
  if (static_cast<unsigned char>(l[0]) < 32) return;
  SetPosition(pos, "7.1.1");
  if (IsIgnored(run, l)) return Reject(run, pos, l);

  LinePatterns& p = run.Patterns;
  SetPosition(pos, "7.1.2");
  PatternMatch m = p.area.Match(l);
  if (m == PatternMatch::kMatch) {
    ParserBuffers& b = Buffers();
    b.area.assign(TrimView(p.area.Group(kGroupName)));
    if (b.area.empty()) return Reject(run, pos, l);
    CloseContinuation(run, working);
    SetPosition(pos, "7.1.3");
    const bool active = !TrimView(p.area.Group(kGroupMark)).empty();
    const bool open = p.area.Took(kGroupOpen);
    CollapseBlanksInto(TrimView(p.area.Group(kGroupDesc)), b.desc);
    const bool none = b.desc.empty();
    std::string& rest = b.more;
    bool more = false;
    if (open || none) {
      SetPosition(pos, "7.1.6");
      more = TakeDescriptionRest(run, message, open, none, rest);
      if (more && none) {
        CollapseBlanksInto(rest, b.desc);
        more = false;
      }
    }
    RemoveTruncateEntries(run, b.desc);
    // The name is written whole: the manager reads it up to the first
    // blank, and a request needs it as the uplink spells it.
    WriteAreaListLine(run, pos, working, b.area, b.desc, active, nullptr);
    if (more) WriteContinuation(run, working, rest);
    return;
  }
  if (m == PatternMatch::kLimit) return Reject(run, pos, l);

  SetPosition(pos, "7.1.4");
  m = p.continuation.Match(l);
  if (m == PatternMatch::kMatch) {
    const std::string_view text = TrimView(p.continuation.Group(kGroupText));
    if (text.empty()) return Reject(run, pos, l);
    return WriteContinuation(run, working, text);
  }
  if (m == PatternMatch::kLimit) return Reject(run, pos, l);

  SetPosition(pos, "7.1.5");
  m = p.header.Match(l);
  if (m == PatternMatch::kMatch) {
    const std::string_view text = TrimView(p.header.Group(kGroupText));
    if (text.empty()) return Reject(run, pos, l);
    CloseContinuation(run, working);
    return WriteHeader(run, pos, working, text);
  }
  return Reject(run, pos, l);
}

}  // namespace

void ParseAreaLine(ConverterRun& run, std::string line, MessageReader& message, OutFile& working) {
  ParseAreaLineInPlace(run, line, message, working);
}

void ParseAreaLineInPlace(ConverterRun& run, std::string& line, MessageReader& message,
                          OutFile& working) {
  const char* pos = "7.0.0";
  PositionGuard guard(run, pos);
  const FormatSettings& f = run.Format;
  std::string& l = line;

  SetPosition(pos, "7.0.0");
  // The message reader ends a line at its CR; the LF after it begins the
  // next line.
  if (!l.empty() && l[0] == '\n') l.erase(0, 1);

  if (!run.Patterns.area.empty()) return ParsePatternLine(run, pos, l, message, working);

  SetPosition(pos, "7.0.1");
  if (IsBlank(l)) return;

  SetPosition(pos, "7.0.2");
  // Counters and totals of the reply ("5 areas available") begin with a
  // number; a leading blank, sign, full stop or zero does not count.
  if (l[0] >= '1' && l[0] <= '9') return Reject(run, pos, l);

  SetPosition(pos, "7.0.3");
  // Kludge lines, and the zero byte that ends a message.
  if (static_cast<unsigned char>(l[0]) < 32) return;

  SetPosition(pos, "7.0.4");
  const int ignore_count = std::clamp(run.IgnoreCount, 0, kSectionLines);
  for (int i = 1; i <= ignore_count; ++i) {
    SetPosition(pos, "7.0.5");
    if (l.starts_with(run.IgnoreEntry(i))) return Reject(run, pos, l);
  }

  SetPosition(pos, "7.0.6");
  const std::string& sep = f[kDescriptionFilterChar];
  if (!sep.empty() && l.back() == sep[0]) l.append(sep, 1);

  SetPosition(pos, "7.0.8");
  const bool next_line = IsYes(f[kDescriptionInNextLine]);
  const long long d = ColumnValue(f[kAreaDefDescriptionColumn]);
  if (!next_line && d < 1) BadColumn("AREA_DEF_DESCRIPTION_COLUMN", f[kAreaDefDescriptionColumn]);
  ParserBuffers& b = Buffers();
  std::string& area = b.area;
  if (next_line) {
    SetPosition(pos, "7.0.9");
    area.assign(TrimView(Left(l, 40)));
  } else {
    SetPosition(pos, "7.0.10");
    area.assign(TrimView(Left(l, d - 1)));
  }
  const std::string_view whole = TrimView(l);

  SetPosition(pos, "7.0.11");
  if (area.empty()) {
    // The line carries more of the description of the area above.
    SetPosition(pos, "7.0.12");
    WriteContinuation(run, working, whole);
    return;
  }

  CloseContinuation(run, working);

  SetPosition(pos, "7.0.13");
  const long long m = ColumnValue(f[kAreaDefAreaMarkedColumn]);
  if (m < 1) BadColumn("AREA_DEF_AREA_MARKED_COLUMN", f[kAreaDefAreaMarkedColumn]);
  const std::string& mark = f[kAreaDefAreaMarkedChar];
  if (static_cast<unsigned long long>(m) <= area.size() &&
      IsChar(area[static_cast<size_t>(m - 1)], mark)) {
    SetPosition(pos, "7.0.14");
    const long long a = ColumnValue(f[kAreaDefAreaColumn]);
    if (a < 1) BadColumn("AREA_DEF_AREA_COLUMN", f[kAreaDefAreaColumn]);
    if (static_cast<unsigned long long>(a - 1) >= area.size()) {
      area.clear();
    } else {
      area.erase(0, static_cast<size_t>(a - 1));
    }
  } else if (IsChar(area[0], mark)) {
    SetPosition(pos, "7.0.15");
    area.erase(0, 1);
  }

  SetPosition(pos, "7.0.16");
  if (IsGroupHeader(l, d, mark)) return WriteHeader(run, pos, working, whole);

  SetPosition(pos, "7.0.22");
  if (IsYes(f[kAreaDefFillup])) {
    SetPosition(pos, "7.0.23");
    const std::string& fill = f[kAreaDefFillupChar];
    while (!area.empty() && (IsChar(area.back(), fill) ||
                             (area.size() >= 2 && IsChar(area[area.size() - 2], fill)))) {
      SetPosition(pos, "7.0.24");
      area.pop_back();
    }
  }

  SetPosition(pos, "7.0.25");
  bool long_name = false;
  if (area.size() >= kAreaNameWidth) {
    area.resize(kAreaNameWidth);
    area[kAreaNameWidth - 1] = '*';
    long_name = true;
  }

  SetPosition(pos, "7.0.27");
  bool active = false;
  std::string desc_line;
  if (next_line) {
    active = IsChar(l[0], mark);
    desc_line = message.ReadLine();
    RemoveTruncateEntries(run, desc_line);
  }
  // The line the description is taken from.
  const std::string_view dl = next_line ? std::string_view(desc_line) : std::string_view(l);

  SetPosition(pos, "7.0.28");
  long long start = 0;
  if (IsYes(f[kDescriptionFilter]) && !sep.empty() && d >= 0 &&
      static_cast<unsigned long long>(d) <= dl.size()) {
    const size_t hit = dl.find(sep, static_cast<size_t>(d));
    if (hit != std::string_view::npos) start = static_cast<long long>(hit + 1 + sep.size());
  }
  SetPosition(pos, "7.0.29");
  if (start == 0 || start == 1) start = d;

  SetPosition(pos, "7.0.30");
  if (start < 1) BadColumn("AREA_DEF_DESCRIPTION_COLUMN", f[kAreaDefDescriptionColumn]);
  std::string_view from = From(dl, start);
  // The LF that the message reader leaves at the start of the description
  // line counts as its first column but never belongs to the description.
  if (next_line && start == 1 && !from.empty() && from[0] == '\n') from.remove_prefix(1);
  std::string& desc = b.desc;
  CollapseBlanksInto(TrimView(from), desc);
  RemoveTruncateEntries(run, desc);

  if (!next_line) {
    // The area is active when the uplink's mark is the line's first
    // non-blank character.
    const size_t first = l.find_first_not_of(' ');
    active = first != std::string::npos && IsChar(l[first], mark);
  }
  WriteAreaListLine(run, pos, working, area, desc, active, long_name ? &whole : nullptr);
}

}  // namespace vk
