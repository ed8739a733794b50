#include "manager/area_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>

#include "common/host/file_io.h"
#include "common/host/paths.h"

namespace vk {
namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Finds an upper-cased text in bytes whose letters a-z count as upper case.
class FoldedFinder {
 public:
  explicit FoldedFinder(std::string wanted) : w_(std::move(wanted)) {
    // A letter matches in either case: the byte with bit 5 set equals the
    // lower-case letter only for the two cases of that letter.
    first_or_ = IsUpperLetter(w_.front()) ? 0x20 : 0;
    first_ = static_cast<char>(w_.front() | first_or_);
    last_or_ = IsUpperLetter(w_.back()) ? 0x20 : 0;
    last_ = static_cast<char>(w_.back() | last_or_);
  }

  bool In(std::string_view hay) const {
    return Find(hay.data(), hay.data() + hay.size()) != nullptr;
  }

  // The first place in [b, e) where the text starts, or nullptr.
  const char* Find(const char* b, const char* e) const {
    const size_t n = w_.size();
    if (static_cast<size_t>(e - b) < n) return nullptr;
    const char* const last_start = e - n;
    const char* p = b;
#if defined(__SSE2__)
    // Sixteen starts at a time: the first and the last byte decide which
    // are compared in full.
    const __m128i f_or = _mm_set1_epi8(first_or_), f = _mm_set1_epi8(first_);
    const __m128i l_or = _mm_set1_epi8(last_or_), l = _mm_set1_epi8(last_);
    while (last_start - p >= 15) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
          _mm_cmpeq_epi8(_mm_or_si128(a, f_or), f), _mm_cmpeq_epi8(_mm_or_si128(z, l_or), l))));
      while (mask != 0) {
        const char* at = p + __builtin_ctz(mask);
        if (EqualAt(at)) return at;
        mask &= mask - 1;
      }
      p += 16;
    }
#endif
    for (; p <= last_start; ++p)
      if (EqualAt(p)) return p;
    return nullptr;
  }

  size_t size() const { return w_.size(); }

 private:
  bool EqualAt(const char* p) const {
    for (size_t i = 0; i < w_.size(); ++i)
      if (Fold(p[i]) != w_[i]) return false;
    return true;
  }

  std::string w_;
  char first_or_, first_, last_or_, last_;
};

// The search as the record text defines it, line by line.
long long FindJoined(ManagerLists& lists, const Configuration& cfg, const std::string& wanted,
                     long long from, long long to) {
  std::string joined;
  for (long long n = std::max(1LL, from); n <= to; ++n) {
    JoinedAreaRecord(lists, cfg, n, joined);
    for (char& c : joined) c = Fold(c);
    if (joined.find(wanted) != std::string::npos) return n;
  }
  return 0;
}

bool OnlyDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The note of an uplink address as the record shows it.
std::string RecordNote(const Configuration& cfg, const std::string& address) {
  std::string n;
  AppendNote(n, UplinkNote(cfg, address));
  return n;
}

// The last line of [lo, hi] whose line starts at or before the 0-based file
// position `pos` (the lines of one piece stand in file order).
long long LineAt(const ManagerLists& lists, long long lo, long long hi, long long pos) {
  while (lo < hi) {
    const long long mid = lo + (hi - lo + 1) / 2;
    if (lists.Areas.Offset(mid) - 1 <= pos)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

constexpr size_t kBlock = size_t{1} << 20;

// One search of the pieces: the text, its finder, and the buffer the
// piece files are read into, made at the first piece read.
struct TextSearch {
  explicit TextSearch(const std::string& text)
      : wanted(text), finder(text), digits(OnlyDigits(text)) {}
  const std::string& wanted;
  const FoldedFinder finder;
  const bool digits;
  std::unique_ptr<char[]> buf;
};

// The first of the line numbers [n, last] that holds the text, 0 when none.
long long FirstNumberHolding(const FoldedFinder& finder, long long n, long long last) {
  char num[24];
  for (long long k = n; k <= last; ++k) {
    const auto r = std::to_chars(num, num + sizeof num, k);
    if (finder.In(std::string_view(num, static_cast<size_t>(r.ptr - num)))) return k;
  }
  return 0;
}

// In the bytes [b, e) read from file position `pos`: the first line from
// `next` to `stop` whose name or description holds the text, 0 when none.
// `next` becomes the first line not yet looked at.
long long FindInBlock(ManagerLists& lists, const FoldedFinder& finder, const char* b, const char* e,
                      long long pos, long long& next, long long stop) {
  const char* at = b;
  for (;;) {
    // Places in lines already looked at are passed over.
    const long long skip = lists.Areas.Offset(next) - 1 - pos;
    if (skip >= e - b) return 0;
    if (skip > at - b) at = b + skip;
    at = finder.Find(at, e);
    if (at == nullptr) return 0;
    const long long k = LineAt(lists, next, stop, pos + (at - b));
    const ListLineParts parts = SplitListLine(ReadAreaLine(lists, k));
    if (finder.In(parts.Name) || finder.In(parts.Description)) return k;
    next = k + 1;
    if (next > stop) return 0;
    ++at;
  }
}

// The name and the description lie in the line's bytes: the piece's file
// is scanned from line `n` on, and a line in which the text occurs is
// looked at field by field. The first line up to `stop` that holds the
// text, 0 when none.
long long FindInPieceFile(ManagerLists& lists, TextSearch& search, const ListPiece& p, long long n,
                          long long stop) {
  if (!search.buf) search.buf.reset(new char[kBlock]);
  char* const buf = search.buf.get();
  InFile f;
  f.OpenHost(p.HostPath);
  long long pos = lists.Areas.Offset(n) - 1;  // file position of buf[0]
  f.Seek(pos);
  size_t kept = 0;     // bytes at the buffer's start from the last block
  long long next = n;  // the first line not yet looked at
  long long found = 0;
  while (found == 0 && next <= stop) {
    const size_t got = f.Read(buf + kept, kBlock - kept);
    if (got == 0) break;
    const char* e = buf + kept + got;
    found = FindInBlock(lists, search.finder, buf, e, pos, next, stop);
    // The last bytes stay: a text may run over the block's end.
    kept = std::min(static_cast<size_t>(e - buf), search.finder.size() - 1);
    std::copy(e - kept, e, buf);
    pos += static_cast<long long>((e - buf) - kept);
  }
  f.Close();
  return found;
}

// The first of the lines [n, last] of piece `piece` whose record holds the
// text, 0 when none.
long long FindInPiece(ManagerLists& lists, const Configuration& cfg, TextSearch& search, int piece,
                      long long n, long long last) {
  const ListPiece& p = lists.Piece(piece);
  // The one line of an uplink without a list has no file to scan.
  if (p.NoList) return FindJoined(lists, cfg, search.wanted, n, last);
  // The address and the note are the same for every line of a piece.
  if (search.finder.In(p.Address) || search.finder.In(RecordNote(cfg, p.Address))) return n;
  // A text of digits may be part of a line number.
  const long long number_hit = search.digits ? FirstNumberHolding(search.finder, n, last) : 0;
  const long long stop = number_hit ? number_hit - 1 : last;
  if (stop >= n)
    if (const long long found = FindInPieceFile(lists, search, p, n, stop)) return found;
  return number_hit;
}

}  // namespace

long long FindAreaText(ManagerLists& lists, const Configuration& cfg, const std::string& text,
                       long long from) {
  const std::string wanted = UpperAscii(text);
  from = std::max(1LL, from);
  const long long indexed = std::min(lists.TotalLines, lists.Areas.size());
  // A text of one character may be the subscribed marker field, one with
  // the bytes that join the fields may reach over a field's end: those are
  // searched in the joined record.
  const bool joins = wanted.find_first_of("\xF0\xF1\xF2\xF3\xF4") != std::string::npos;
  if (wanted.size() < 2 || joins) return FindJoined(lists, cfg, wanted, from, lists.TotalLines);

  TextSearch search(wanted);
  long long n = from;
  while (n <= indexed) {
    const int piece = lists.Areas.Piece(n);
    const long long last = std::min(indexed, lists.Areas.FirstLineOfPiece(piece + 1));
    if (const long long hit = FindInPiece(lists, cfg, search, piece, n, last)) return hit;
    n = last + 1;
  }
  if (indexed < lists.TotalLines)
    return FindJoined(lists, cfg, wanted, std::max(from, indexed + 1), lists.TotalLines);
  return 0;
}

}  // namespace vk
