#include "converter/parser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether `c` is the format's mark or fill character `one` (-1: none).
bool IsChar(char c, int one) { return one >= 0 && static_cast<unsigned char>(c) == one; }

// Sets the internal position, which every line passes several times. The
// positions of a line differ in length by one character at most: the new
// one is written over the one before, whose length is changed only by
// that character.
template <size_t N>
[[gnu::noinline]] void SetPositionOfOtherLength(std::string& position, const char (&at)[N]) {
  constexpr size_t n = N - 1;
  if (position.size() + 1 == n) {
    std::memcpy(position.data(), at, n - 1);
    position.push_back(at[n - 1]);
  } else if (position.size() == n + 1) {
    position.resize(n);
    std::memcpy(position.data(), at, n);
  } else {
    position.assign(at, n);
  }
}
template <size_t N>
void SetPosition(std::string& position, const char (&at)[N]) {
  if (position.size() == N - 1) {
    std::memcpy(position.data(), at, N - 1);
  } else {
    SetPositionOfOtherLength(position, at);
  }
}

[[noreturn]] void BadColumn(const char* key, const std::string& value) {
  throw RunError(kErrInvalidArgument, std::string(key) + " '" + value + "' is not a column");
}

// Whether an [Ignore] entry begins `l`, found in the entries.
[[gnu::noinline]] bool FindIgnoreEntry(const Configuration& cfg, const FormatValues& v,
                                       std::string_view l) {
  if (v.ignore_count < 1) return false;
  // Without an empty entry or one of the line's first character alone, an
  // entry begins the line only when it begins with its first two.
  if (v.ignore_pairs && !v.ignore_all && !l.empty()) {
    const auto first = static_cast<unsigned char>(l[0]);
    if (!v.ignore_single[first] &&
        (l.size() < 2 ||
         !v.ignore_pair[static_cast<size_t>(first) << 8 | static_cast<unsigned char>(l[1])]))
      return false;
  }
  // The entries stand one after the other in their section. Without an
  // empty one, those before the first that begins with the line's first
  // character cannot begin the line.
  const int count = std::min(v.ignore_count, kSectionLines);
  const SectionLine* entries = &cfg.Sections.at(kSlotIgnore, 1);
  const int from =
      v.ignore_all ? 1 : std::max<int>(v.ignore_from[static_cast<unsigned char>(l[0])], 1);
  for (int i = from - 1; i < count; ++i) {
    const std::string& e = entries[i].field1;
    // An empty entry begins every line; any other is compared only with
    // a line that begins with its first two characters.
    if (e.empty()) return true;
    if (e.size() > l.size() || e[0] != l[0] || (e.size() > 1 && e[1] != l[1])) continue;
    if (std::memcmp(e.data(), l.data(), e.size()) == 0) return true;
  }
  // A count beyond the section is no entry: the table says so.
  if (v.ignore_count > count) cfg.Sections.at(kSlotIgnore, count + 1);
  return false;
}

// The [Ignore] line that `l` begins with, if any: only a line whose first
// character begins an entry is compared with the entries.
bool IsIgnored(const Configuration& cfg, const FormatValues& v, std::string_view l) {
  if (!v.ignore_all && (l.empty() || !v.ignore_first[static_cast<unsigned char>(l[0])]))
    return false;
  return FindIgnoreEntry(cfg, v, l);
}

// `text` with every [Truncate] entry removed, one after the other.
void RemoveTruncateEntries(const UplinkFormat& format, const Configuration& cfg,
                           std::string& text) {
  const int truncate_count = std::clamp(format.TruncateCount, 0, kSectionLines);
  for (int i = 1; i <= truncate_count; ++i)
    text = RemovePattern(text, cfg.Sections.at(kSlotTruncate, i).field1);
}

// `text` with every [Truncate] entry removed, in `out` (which may hold
// `text`).
[[gnu::noinline]] std::string_view RemoveTruncateEntriesInto(const UplinkFormat& format,
                                                             const Configuration& cfg,
                                                             std::string_view text,
                                                             std::string& out) {
  std::string t(text);
  RemoveTruncateEntries(format, cfg, t);
  out = std::move(t);
  return out;
}

// `text` with every [Truncate] entry removed: `text` itself when the
// format has none, else the text left in `out` (which may hold `text`).
std::string_view TruncatedText(const UplinkFormat& format, const Configuration& cfg,
                               std::string_view text, std::string& out) {
  if (format.TruncateCount < 1) return text;
  return RemoveTruncateEntriesInto(format, cfg, text, out);
}

// A short line that is neither indented nor marked names a group of areas.
bool IsGroupHeader(std::string_view l, long long description_column, int mark) {
  return static_cast<long long>(l.size()) < description_column && l[0] != ' ' &&
         !IsChar(l[0], mark);
}

void Reject(const ParseContext& ctx, std::string_view line) {
  ctx.position = "7.0.40";
  if (!IsBlank(line)) ctx.AppendRejectLine(line);
}

}  // namespace

void ParseContext::AppendRejectLine(std::string_view line) const {
  reject.Append(cfg.Setting(REJECTFILE_PATH), line);
}

void CloseContinuation(ParserState& parser, OutFile& working) {
  if (parser.PendingContinuation) {
    parser.PendingContinuation = 0;
    working.WriteLine(" ");
  }
}

bool LooksLikeAreaLine(UplinkFormat& format, const Configuration& cfg, std::string_view line) {
  return LooksLikeAreaLine(format, cfg, FormatValuesOf(format, cfg), line);
}

bool LooksLikeAreaLine(UplinkFormat& format, const Configuration& cfg, const FormatValues& v,
                       std::string_view l) {
  if (!l.empty() && l[0] == '\n') l.remove_prefix(1);
  if (IsBlank(l) || static_cast<unsigned char>(l[0]) < 32 || IsIgnored(cfg, v, l)) return false;
  // With line patterns the area pattern alone tells an area line.
  if (!format.Patterns.area.empty()) return format.Patterns.area.Match(l) == PatternMatch::kMatch;
  if (l[0] >= '1' && l[0] <= '9') return false;
  const long long d = v.description_column;
  if (!v.next_line && d < 1) return false;
  if (TrimView(Left(l, v.next_line ? 40 : d - 1)).empty()) return false;
  return !IsGroupHeader(l, d, v.mark);
}

namespace {

// The place of the first blank of the first run of blanks in `s`; the
// text's length when it has none.
size_t FirstBlankRun(std::string_view s) {
  const size_t n = s.size();
#if defined(__SSE2__)
  if (n >= 16) {
    // Sixteen bytes at a time: two blanks side by side in a block, or the
    // last byte of a block and the first of the next.
    const __m128i blank = _mm_set1_epi8(' ');
    const auto blanks_at = [&](size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
    };
    unsigned last = 0;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const unsigned m = blanks_at(i);
      if (last & m & 1) return i - 1;
      const unsigned pair = m & (m >> 1);
      if (pair) return i + static_cast<size_t>(__builtin_ctz(pair));
      last = m >> 15;
    }
    if (i == n) return n;
    // The rest in the block of the last sixteen bytes: the bytes before
    // it hold no run, so the first pair there is the first of all.
    const unsigned m = blanks_at(n - 16);
    const unsigned pair = m & (m >> 1);
    return pair ? n - 16 + static_cast<size_t>(__builtin_ctz(pair)) : n;
  }
#endif
  // A run of blanks has a blank at an odd position with one beside it.
  size_t k = 1;
  while (k < n && !(s[k] == ' ' && (s[k - 1] == ' ' || (k + 1 < n && s[k + 1] == ' ')))) k += 2;
  if (k >= n) return n;
  return s[k - 1] == ' ' ? k - 1 : k;
}

// `s` with every run of blanks from its place `first` on (the first blank
// of its first run) turned into one blank, into `out`.
void CollapseBlanksFrom(std::string_view s, size_t first, std::string& out) {
  // The text up to the first blank of the first run stays as it is.
  out.assign(s.substr(0, first));
  size_t i = first;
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

// `s` with its runs of blanks collapsed: `s` itself when it has none (most
// texts), else the collapsed text in `out` (which must not overlap `s`).
std::string_view CollapsedBlanks(std::string_view s, std::string& out) {
  const size_t first = FirstBlankRun(s);
  if (first == s.size()) return s;
  CollapseBlanksFrom(s, first, out);
  return out;
}

}  // namespace

void CollapseBlanksInto(std::string_view s, std::string& out) {
  // Most texts have no double blank: they are copied whole.
  const size_t first = FirstBlankRun(s);
  if (first == s.size()) {
    out.assign(s);
    return;
  }
  CollapseBlanksFrom(s, first, out);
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

// The parser's working texts live in the parser's state: once they have
// grown to the reply's widths, a line costs no allocation. Each position
// set below stands before a write, a read or a column check that can stop
// the run, or is the one the line leaves when it is done: the error report
// names it. A helper that sets one takes the run's internal position as
// `position`, or the context that holds it.

// A line that continues the description of the area above: it adds to an
// open continuation line or opens one of its own.
void WriteContinuation(ParserState& parser, OutFile& working, std::string_view text) {
  const std::string_view mark(&kContinuationMark, 1);
  if (parser.PendingContinuation) {
    parser.PendingContinuation = 0;
    const std::string_view parts[] = {mark, text};
    working.WriteLine(parts);
  } else {
    const std::string_view parts[] = {mark, " ", text};
    working.WriteLine(parts);
  }
}

// The three lines of a group header.
void WriteHeader(std::string& position, const UplinkFormat& format, OutFile& working,
                 std::string_view text) {
  const FormatSettings& f = format.Format;
  std::string header(text);
  std::replace(header.begin(), header.end(), ' ', kContinuationMark);
  SetPosition(position, "7.0.18");
  working.WriteLine(kRuleLine);
  SetPosition(position, "7.0.19");
  working.Write("-");
  working.Write(f[kHeaderEnclosureLeft]);
  working.Write(header);
  working.Write(f[kHeaderEnclosureRight]);
  working.WriteLine(" Beschreibung");
  SetPosition(position, "7.0.20");
  working.WriteLine(kRuleLine);
  SetPosition(position, "7.0.21");
}

// `desc` cut to the list's width at its rightmost blank or comma from the
// tenth character on (the cut at the width when there is none), and in
// `rest` what is cut off: the blank or comma ends `desc` and begins `rest`.
void CutToListWidth(std::string_view& desc, std::string_view& rest) {
  rest = {};
  if (desc.size() <= kDescriptionWidth) return;
#if defined(__SSE2__)
  // The last 32 characters within the width, sixteen at a time, hold every
  // place from the tenth character on: the rightmost blank or comma there.
  constexpr size_t kFrom = kDescriptionWidth - 32;
  static_assert(kDescriptionWidth >= 32 && kFrom <= 9);
  const auto cuts_at = [](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hit =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    return static_cast<uint32_t>(_mm_movemask_epi8(hit));
  };
  // Bit i stands for the character at the place kFrom + i.
  const uint32_t m = (cuts_at(desc.data() + kFrom) | cuts_at(desc.data() + kFrom + 16) << 16) &
                     ~((uint32_t{1} << (9 - kFrom)) - 1);
  if (m != 0) {
    const size_t k = kFrom + static_cast<size_t>(31 - __builtin_clz(m)) + 1;
    rest = desc.substr(k - 1);
    desc = desc.substr(0, k);
    return;
  }
#else
  for (size_t k = kDescriptionWidth; k >= 10; --k) {
    if (desc[k - 1] == ' ' || desc[k - 1] == ',') {
      rest = desc.substr(k - 1);
      desc = desc.substr(0, k);
      return;
    }
  }
#endif
  rest = desc.substr(kDescriptionWidth);
  desc = desc.substr(0, kDescriptionWidth);
}

// A list line as the texts it is made of, written one after the other.
struct ListLineParts {
  std::string_view part[5];
  size_t count = 0;
  void Add(std::string_view p) { part[count++] = p; }
  bool Blank() const {
    for (size_t i = 0; i < count; ++i)
      if (!IsBlank(part[i])) return false;
    return true;
  }
  // Removes the full stops at the line's end.
  void DropTrailingStops() {
    while (count > 0) {
      std::string_view& p = part[count - 1];
      while (!p.empty() && p.back() == '.') p.remove_suffix(1);
      if (!p.empty()) return;
      --count;
    }
  }
};

// The blanks that pad an active area's description.
constexpr std::string_view kPadding = "                                    ";
static_assert(kPadding.size() == kDescriptionWidth);

// The list line of `area` with `desc` (the name when it is empty) into
// `out`: an active area's description padded to the list's width and
// followed by the format's active mark (`marker` holds it); `long_line`,
// when not null, the uplink's line that stands for a name too long for the
// list. Trailing full stops are removed.
void MakeListLine(const FormatValues& v, std::string_view area, std::string_view desc, bool active,
                  const std::string_view* long_line, char& marker, ListLineParts& out) {
  if (desc.empty()) desc = area;
  out.count = 0;
  if (long_line) {
    // The uplink's own line stands for the name that does not fit.
    const std::string_view w = Left(*long_line, kDescriptionWidth + 1);
    out.Add(Left(w, kAreaNameWidth - 1));
    out.Add("* ");
    out.Add(Left(w, static_cast<long long>(w.size()) - 1));
  } else {
    out.Add(area);
    out.Add(" ");
    out.Add(desc);
    if (active) {
      if (desc.size() < kDescriptionWidth) out.Add(kPadding.substr(desc.size()));
      if (v.active >= 0) {
        marker = static_cast<char>(v.active);
        out.Add(std::string_view(&marker, 1));
      }
    }
  }
  out.DropTrailingStops();
}

// Writes the area's list line from its name and its description (blanks
// already collapsed, [Truncate] applied): the description cut to the
// list's width with the rest left open on a continuation line, the active
// mark. `long_line` as for MakeListLine.
void WriteAreaListLine(std::string& position, ParserState& parser, const FormatValues& v,
                       OutFile& working, std::string_view area, std::string_view desc, bool active,
                       const std::string_view* long_line) {
  std::string_view rest;
  CutToListWidth(desc, rest);
  ListLineParts out;
  char marker = 0;
  MakeListLine(v, area, desc, active, long_line, marker, out);

  SetPosition(position, "7.0.37");
  if (!out.Blank()) {
    if (parser.ReplyAreaLines++ == 0 && parser.BeforeFirstAreaLine)
      parser.BeforeFirstAreaLine(working);
    working.WriteLine(std::span<const std::string_view>(out.part, out.count));
  }

  const std::string_view more = TrimView(rest);
  if (!more.empty()) {
    // Left open: a continuation line that follows adds to it, anything
    // else completes it with a blank.
    SetPosition(position, "7.0.38");
    const std::string_view opening[] = {std::string_view(&kContinuationMark, 1), " ",
                                        rest.substr(rest.find_first_not_of(' '))};
    working.Write(opening);
    parser.PendingContinuation = 1;
  }

  SetPosition(position, "7.0.40");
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
bool TakeDescriptionRest(ParserState& parser, UplinkFormat& format, const Configuration& cfg,
                         const FormatValues& v, MessageReader& message, bool open, bool none,
                         std::string& text) {
  if (!message.HasMore()) return false;
  std::string& next = parser.ParserBuffers.next;
  message.ReadLine(next);
  std::string_view n = next;
  if (!n.empty() && n[0] == '\n') n.remove_prefix(1);
  LinePatterns& p = format.Patterns;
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
    if (!taken && none && !IsIgnored(cfg, v, n) && p.area.Match(n) == PatternMatch::kNoMatch)
      taken = (!open && take(p.rest)) || take(p.continuation);
  }
  if (!taken) message.PutBack(std::move(next));
  return taken;
}

// Pattern mode, a line that the area pattern matched: the area's list
// line, its description completed from the next line when it is open or
// missing.
void ParsePatternArea(const ParseContext& ctx, const FormatValues& v, std::string_view l,
                      MessageReader& message, OutFile& working) {
  LinePatterns& p = ctx.format.Patterns;
  ParserState::ParserTexts& b = ctx.parser.ParserBuffers;
  std::string_view area = TrimView(p.area.Group(kGroupName));
  if (area.empty()) return Reject(ctx, l);
  CloseContinuation(ctx.parser, working);
  const bool active = !TrimView(p.area.Group(kGroupMark)).empty();
  const bool open = p.area.Took(kGroupOpen);
  std::string_view desc = CollapsedBlanks(TrimView(p.area.Group(kGroupDesc)), b.desc);
  const bool none = desc.empty();
  std::string& rest = b.more;
  bool more = false;
  if (open || none) {
    // The line may stand in the message's buffer, where the next line read
    // can take its place: the name and the description are kept first.
    b.area.assign(area);
    area = b.area;
    if (desc.data() != b.desc.data()) {
      b.desc.assign(desc);
      desc = b.desc;
    }
    SetPosition(ctx.position, "7.1.6");
    more = TakeDescriptionRest(ctx.parser, ctx.format, ctx.cfg, v, message, open, none, rest);
    if (more && none) {
      desc = CollapsedBlanks(rest, b.desc);
      more = false;
    }
  }
  desc = TruncatedText(ctx.format, ctx.cfg, desc, b.desc);
  // The name is written whole: the manager reads it up to the first
  // blank, and a request needs it as the uplink spells it.
  WriteAreaListLine(ctx.position, ctx.parser, v, working, area, desc, active, nullptr);
  if (more) WriteContinuation(ctx.parser, working, rest);
}

// Pattern mode: the format's line patterns say what a line is. Blank,
// kludge and control lines and the [Ignore] entries are handled as in
// column mode; a line that no pattern matches, or on which a pattern hits
// its limits, is rejected. An area line without a description takes it
// from a continuation on the next line; the next line of one whose
// description is open is tried as its rest first: its place, not its
// indentation, makes it a continuation.
void ParsePatternLine(const ParseContext& ctx, const FormatValues& v, std::string_view l,
                      MessageReader& message, OutFile& working) {
  // A blank or kludge line is done with at the line's first position; the
  // [Ignore] check stops nothing, and a line it takes is rejected at the
  // reject's own position.
  if (IsBlank(l) || static_cast<unsigned char>(l[0]) < 32) {
    SetPosition(ctx.position, "7.1.0");
    return;
  }
  if (IsIgnored(ctx.cfg, v, l)) return Reject(ctx, l);

  LinePatterns& p = ctx.format.Patterns;
  SetPosition(ctx.position, "7.1.2");
  PatternMatch m = p.area.Match(l);
  if (m == PatternMatch::kMatch) return ParsePatternArea(ctx, v, l, message, working);
  if (m == PatternMatch::kLimit) return Reject(ctx, l);

  SetPosition(ctx.position, "7.1.4");
  m = p.continuation.Match(l);
  if (m == PatternMatch::kMatch) {
    const std::string_view text = TrimView(p.continuation.Group(kGroupText));
    if (text.empty()) return Reject(ctx, l);
    return WriteContinuation(ctx.parser, working, text);
  }
  if (m == PatternMatch::kLimit) return Reject(ctx, l);

  SetPosition(ctx.position, "7.1.5");
  m = p.header.Match(l);
  if (m == PatternMatch::kMatch) {
    const std::string_view text = TrimView(p.header.Group(kGroupText));
    if (text.empty()) return Reject(ctx, l);
    CloseContinuation(ctx.parser, working);
    return WriteHeader(ctx.position, ctx.format, working, text);
  }
  return Reject(ctx, l);
}

// Column mode, before the columns are looked at: true when the line is
// done with, dropped (a blank line, a kludge) or rejected (a counter, an
// [Ignore] line).
bool DropOrReject(const ParseContext& ctx, const FormatValues& v, std::string_view l) {
  SetPosition(ctx.position, "7.0.1");
  if (IsBlank(l)) return true;
  // Counters and totals of the reply ("5 areas available") begin with a
  // number; a leading blank, sign, full stop or zero does not count.
  if (l[0] >= '1' && l[0] <= '9') {
    Reject(ctx, l);
    return true;
  }
  SetPosition(ctx.position, "7.0.3");
  // Kludge lines, and the zero byte that ends a message.
  if (static_cast<unsigned char>(l[0]) < 32) return true;
  if (IsIgnored(ctx.cfg, v, l)) {
    Reject(ctx, l);
    return true;
  }
  return false;
}

// The format's description column; in same-line mode it must be a
// position (it ends the area field).
long long DescriptionColumn(std::string& position, const UplinkFormat& format,
                            const FormatValues& v) {
  SetPosition(position, "7.0.8");
  const long long d = v.description_column;
  if (!v.next_line && d < 1)
    BadColumn("AREA_DEF_DESCRIPTION_COLUMN", format.Format[kAreaDefDescriptionColumn]);
  return d;
}

// The uplink's mark of an active area cut from the area field `area` (not
// empty): found at the marked column, the field goes on at the area
// column; found at the field's start, after it.
void CutAreaMark(std::string& position, const UplinkFormat& format, const FormatValues& v,
                 std::string_view& area) {
  const FormatSettings& f = format.Format;
  SetPosition(position, "7.0.13");
  const long long m = v.marked_column;
  if (m < 1) BadColumn("AREA_DEF_AREA_MARKED_COLUMN", f[kAreaDefAreaMarkedColumn]);
  const int mark = v.mark;
  if (static_cast<unsigned long long>(m) <= area.size() &&
      IsChar(area[static_cast<size_t>(m - 1)], mark)) {
    SetPosition(position, "7.0.14");
    const long long a = v.area_column;
    if (a < 1) BadColumn("AREA_DEF_AREA_COLUMN", f[kAreaDefAreaColumn]);
    if (static_cast<unsigned long long>(a - 1) >= area.size()) {
      area = {};
    } else {
      area.remove_prefix(static_cast<size_t>(a - 1));
    }
  } else if (IsChar(area[0], mark)) {
    area.remove_prefix(1);
  }
}

// The length of `s` without the characters `fill` at its end. The uplinks
// fill their name fields up to the description with them: eight at a time.
size_t FillBefore(std::string_view s, char fill) {
  size_t n = s.size();
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t fills = 0x0101010101010101u * static_cast<unsigned char>(fill);
    while (n >= 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + n - 8, 8);
      // The last byte is the word's highest: the fill bytes at its end are
      // the zero bytes at its top.
      const uint64_t other = w ^ fills;
      if (other != 0) {
        n -= static_cast<size_t>(std::countl_zero(other)) / 8;
        return n;
      }
      n -= 8;
    }
  }
  while (n > 0 && s[n - 1] == fill) --n;
  return n;
}

// The area name fitted to the list: the format's fill characters removed
// from its end, a name too long cut with "*" as its last character.
// Returns whether it was too long; the cut name is kept in `cut`.
bool FitAreaName(const FormatValues& v, std::string_view& area, std::string& cut) {
  if (v.fillup && v.fill >= 0) {
    // The last character goes while it, or the one before it, is a fill
    // character: the fill characters at the end, and a character that
    // stands behind one.
    const char fill = static_cast<char>(v.fill);
    size_t n = area.size();
    while (n > 0) {
      n = FillBefore(area.substr(0, n), fill);
      if (n < 2 || area[n - 2] != fill) break;
      --n;
    }
    area = area.substr(0, n);
  }
  if (area.size() < kAreaNameWidth) return false;
  cut.assign(area.substr(0, kAreaNameWidth - 1)).push_back('*');
  area = cut;
  return true;
}

// Next-line mode: the line after the area's, read from `message`, with
// the [Truncate] entries removed.
std::string_view ReadDescriptionLine(std::string& position, ParserState& parser,
                                     const UplinkFormat& format, const Configuration& cfg,
                                     MessageReader& message) {
  SetPosition(position, "7.0.27");
  std::string& next = parser.ParserBuffers.next;
  message.ReadLine(next);
  RemoveTruncateEntries(format, cfg, next);
  return next;
}

// The description cut from `dl` (the area's line, or in next-line mode
// the line after it): from the description column `d`, or, with the
// description filter on, after the filter's text behind it; trimmed,
// blanks collapsed, [Truncate] applied. A view into `dl`, or into `desc`
// where the text had to be changed.
std::string_view CutDescription(std::string& position, const UplinkFormat& format,
                                const Configuration& cfg, const FormatValues& v,
                                std::string_view dl, long long d, std::string& desc) {
  const bool next_line = v.next_line;
  const std::string& sep = v.separator;
  long long start = 0;
  if (v.filter && !sep.empty() && d >= 0 &&
      static_cast<unsigned long long>(d) <= dl.size()) {
    const size_t hit = dl.find(sep, static_cast<size_t>(d));
    if (hit != std::string_view::npos) start = static_cast<long long>(hit + 1 + sep.size());
  }
  if (start == 0 || start == 1) start = d;

  SetPosition(position, "7.0.30");
  if (start < 1) BadColumn("AREA_DEF_DESCRIPTION_COLUMN", format.Format[kAreaDefDescriptionColumn]);
  std::string_view from = From(dl, start);
  // The LF that the message reader leaves at the start of the description
  // line counts as its first column but never belongs to the description.
  if (next_line && start == 1 && !from.empty() && from[0] == '\n') from.remove_prefix(1);
  return TruncatedText(format, cfg, CollapsedBlanks(TrimView(from), desc), desc);
}

// Column mode: the format's columns cut the area name and the description
// out of the line.
// The line is read where it stands (in next-line mode not in the message's
// buffer: the description line is read from there); it is copied only when
// the separator at its end is completed.
void ParseColumnLine(const ParseContext& ctx, const FormatValues& v, std::string_view l,
                     MessageReader& message, OutFile& working) {
  if (DropOrReject(ctx, v, l)) return;
  const std::string& sep = v.separator;
  if (!sep.empty() && l.back() == sep[0]) {
    std::string& completed = ctx.parser.ParserBuffers.completed;
    completed.assign(l).append(sep, 1);
    l = completed;
  }

  const bool next_line = v.next_line;
  const long long d = DescriptionColumn(ctx.position, ctx.format, v);
  std::string_view area = TrimView(Left(l, next_line ? 40 : d - 1));
  const std::string_view whole = TrimView(l);
  if (area.empty()) {
    // The line carries more of the description of the area above.
    SetPosition(ctx.position, "7.0.12");
    return WriteContinuation(ctx.parser, working, whole);
  }
  SetPosition(ctx.position, "7.0.11");
  CloseContinuation(ctx.parser, working);

  CutAreaMark(ctx.position, ctx.format, v, area);
  const int mark = v.mark;
  if (IsGroupHeader(l, d, mark)) return WriteHeader(ctx.position, ctx.format, working, whole);
  const bool long_name = FitAreaName(v, area, ctx.parser.ParserBuffers.area);

  // The area is active when the uplink's mark is the first character of
  // its line, or in same-line mode its first non-blank character.
  bool active = false;
  std::string_view dl = l;
  if (next_line) {
    active = IsChar(l[0], mark);
    dl = ReadDescriptionLine(ctx.position, ctx.parser, ctx.format, ctx.cfg, message);
  } else {
    const size_t first = l.find_first_not_of(' ');
    active = first != std::string::npos && IsChar(l[first], mark);
  }
  const std::string_view desc = CutDescription(ctx.position, ctx.format, ctx.cfg, v, dl, d,
                                               ctx.parser.ParserBuffers.desc);
  WriteAreaListLine(ctx.position, ctx.parser, v, working, area, desc, active,
                    long_name ? &whole : nullptr);
}

}  // namespace

void ParseAreaLine(const ParseContext& ctx, std::string_view line, MessageReader& message,
                   OutFile& working) {
  ParseAreaLine(ctx, FormatValuesOf(ctx.format, ctx.cfg), line, message, working);
}

void ParseAreaLine(const ParseContext& ctx, const FormatValues& v, std::string_view line,
                   MessageReader& message, OutFile& working) {
  // The message reader ends a line at its CR; the LF after it begins the
  // next line.
  if (!line.empty() && line[0] == '\n') line.remove_prefix(1);
  // The line patterns keep what they need of a line before they read the
  // message on. The columns of next-line mode need the line where no read
  // of the message moves it.
  if (!ctx.format.Patterns.area.empty()) return ParsePatternLine(ctx, v, line, message, working);
  if (v.next_line) {
    std::string& own = ctx.parser.ParserBuffers.line;
    own.assign(line);
    return ParseColumnLine(ctx, v, own, message, working);
  }
  ParseColumnLine(ctx, v, line, message, working);
}

}  // namespace vk
