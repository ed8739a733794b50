// The manager's model of the one long list made of all lines of all list
// pieces: the AreaTable (per line only the piece that holds it, its byte
// position and the pending action), the reader that fetches one line again
// from its piece through a one-piece open-file cache, the parsed
// AreaRecord of a line, the three line states and the action rules of the
// marking keys. No list text is kept in memory.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The wider instructions are compiled in beside the narrow ones and used
// where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define VK_WIDE_LINE_MASKS 1
#include <immintrin.h>
#else
#define VK_WIDE_LINE_MASKS 0
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/host/file_io.h"
#include "formats/list_line.h"

namespace vk {

// Pending action codes.
enum ActionCode : int {
  kActionNone = 0,         // "."
  kActionSubscribe = 1,    // "+"
  kActionRescan = 2,       // "&"
  kActionUnsubscribe = 3,  // "-"
};

// The state of a line, derived each time it is shown.
enum LineState : int {
  StateNoArea = 0,
  StateAvailable = 1,
  StateSubscribed = 2,
};

// What tells a piece file that was read from one that took its place:
// the file's identity, size and modification time as the directory search
// reported them just before the piece was read.
struct PieceIdentity {
  unsigned long long Device = 0;
  unsigned long long Inode = 0;
  long long Size = -1;
  long long MTime = 0;
  long MTimeNsec = 0;
  bool operator==(const PieceIdentity&) const = default;
};

// One list piece file, numbered from 1 in load order.
struct ListPiece {
  std::string FileName;   // name and extension as the directory search reports them
  std::string Address;    // the uplink entry's Address
  std::string Directory;  // directory part of the entry's ListBase with its separator
  std::string HostPath;   // the host path of exactly this directory entry
  // An uplink without any list yet has one line instead of a piece: the
  // text of that line, shown and searched like a list line; no file.
  bool NoList = false;
  std::string Text = {};
  PieceIdentity Identity = {};
};

// The directory part of the file name `path` with its separator, as a
// piece's Directory holds it: empty for a name without a directory (the
// current directory).
std::string DirectoryWithSeparator(const std::string& path);

// One entry per list line: three numbers in eight bytes.
class AreaTable {
  struct Entry;
  struct Room;

 public:
  // Empties the table. `capacity` is the number of lines expected; the
  // table grows in blocks as lines are appended, without copying.
  void Reset(long long capacity);
  // Drops the lines after the first `lines`.
  void Truncate(long long lines);
  // Appends a line of piece `piece` (1-based) that starts at byte position
  // `offset` (1-based) with action 0. Throws RunError (index out of range)
  // beyond 65535 pieces or a position of 2^40 bytes.
  void Append(int piece, long long offset) {
    // The start appends every line of every piece: within a block the
    // entry goes straight into it.
    if ((size_ & (kBlockLines - 1)) != 0 && piece >= 1 && piece <= 0xFFFF && offset >= 1 &&
        offset < (1LL << 40)) {
      const unsigned long long o = static_cast<unsigned long long>(offset);
      tail_[size_ & (kBlockLines - 1)] =
          Entry{static_cast<uint32_t>(o & 0xFFFFFFFFu), static_cast<uint16_t>(piece),
                static_cast<uint8_t>(o >> 32), 0};
      ++size_;
      return;
    }
    AppendToNewBlock(piece, offset);
  }
  long long size() const { return size_; }

  // Appends the lines of one piece in a row, as the start's pass reads
  // them: the entries go straight into the table's blocks, and the size is
  // settled when the appender ends (also when the pass is left by an
  // error). Nothing else changes the table meanwhile.
  class PieceAppender {
   public:
    // Throws RunError (index out of range) beyond 65535 pieces.
    PieceAppender(AreaTable& table, int piece);
    ~PieceAppender() { table_.Settle(next_); }
    PieceAppender(const PieceAppender&) = delete;
    PieceAppender& operator=(const PieceAppender&) = delete;
    // As AreaTable::Append of the piece.
    void Append(long long offset) {
      if (next_ == stop_ || static_cast<unsigned long long>(offset) - 1 >= (1ULL << 40) - 1) {
        const Room room = table_.AppendAfter(next_, piece_, offset);
        next_ = room.next;
        stop_ = room.stop;
        return;
      }
      *next_++ = MakeEntry(piece_, offset);
    }

   private:
    AreaTable& table_;
    int piece_;
    Entry* next_;
    Entry* stop_;
  };

  // The number of lines before the first line of piece `piece`: the lines
  // stand in piece order.
  long long FirstLineOfPiece(int piece) const;

  // Line numbers are 1 ... size(); outside that range the accessors throw
  // RunError (index out of range).
  int Piece(long long line) const;
  long long Offset(long long line) const;
  int Action(long long line) const;
  void SetActionCode(long long line, int code);

  // Bytes held per line (the table's whole footprint is this times size()).
  static constexpr size_t kBytesPerLine = 8;

 private:
  struct Entry {
    uint32_t offset_low;
    uint16_t piece;
    uint8_t offset_high;
    uint8_t action;
  };
  static_assert(sizeof(Entry) == kBytesPerLine);
  // The entry of a line of a piece (1 to 65535) at a position below 2^40.
  static Entry MakeEntry(int piece, long long offset) {
    const unsigned long long o = static_cast<unsigned long long>(offset);
    return Entry{static_cast<uint32_t>(o & 0xFFFFFFFFu), static_cast<uint16_t>(piece),
                 static_cast<uint8_t>(o >> 32), 0};
  }
  // The free entries of the last block: from `next` up to `stop`.
  struct Room {
    Entry* next;
    Entry* stop;
  };
  Room FreeRoom() const;
  // The size that an appender's next free entry `next` stands for
  // (nothing changes while it is null).
  void Settle(const Entry* next);
  // An appender's append that needs a new block or is refused (it throws
  // then): the size is settled from `next`, the line appended, and the
  // room left is returned.
  Room AppendAfter(const Entry* next, int piece, long long offset);
  // Lines are held in blocks of 65536 entries (512 KiB), so that a growing
  // table never holds its lines twice.
  static constexpr int kBlockShift = 16;
  static constexpr long long kBlockLines = 1LL << kBlockShift;
  Entry& At(long long line);
  const Entry& At(long long line) const;
  // Append for the first line of a block, and for the lines it refuses.
  void AppendToNewBlock(int piece, long long offset);
  std::vector<std::unique_ptr<Entry[]>> blocks_;
  Entry* tail_ = nullptr;  // the block of the last line
  long long size_ = 0;
};

// Splits the bytes of a piece into text lines the way every reader of the
// lists does: a line ends with CR LF, a bare LF or a bare CR; a last line
// without an end counts when it is not empty. Each line is reported with
// its real byte position, so hand-edited pieces with LF-only lines index
// correctly.
class LineSplitter {
 public:
  // Feeds the next `n` bytes of the file; calls `on_line(start)` (the
  // 0-based position of the line's first byte in the file) once for every
  // line that begins in them.
  template <typename OnLine>
  void Feed(const char* data, size_t n, OnLine&& on_line);

 private:
  long long pos_ = 0;      // file position of the block's first byte
  bool in_line_ = false;   // the current line has been reported
  bool after_cr_ = false;  // the previous block ended with the CR of a line end
};

// Calls `on_line(start)` with the 0-based position of every line of the
// file at `host_path`. Throws RunError when it cannot be opened or read.
template <typename OnLine>
void ScanPieceLines(const std::string& host_path, OnLine&& on_line);

// The line ends (CR or LF) among 64 bytes as bits (bit i stands for the
// byte p[i]), and with kText in `text` the bytes among them that are
// neither a line end nor a blank: 16 bytes at a time (Narrow), 32 at a time
// on processors that have the wider instructions (Wide), byte by byte for
// the fewer than 64 at the end of a block (Tail).
struct NarrowLineMasks {
  template <bool kText>
  static uint64_t Full(const char* p, uint64_t* text);
};
struct WideLineMasks {
  template <bool kText>
  static uint64_t Full(const char* p, uint64_t* text);
};
template <bool kText>
inline uint64_t TailLineMasks(const char* p, size_t n, uint64_t* text) {
  uint64_t bits = 0, t = 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n')
      bits |= uint64_t{1} << i;
    else if (p[i] != ' ')
      t |= uint64_t{1} << i;
  }
  if constexpr (kText) *text = t;
  return bits;
}
// True when this processor has the wider instructions.
bool HasWideLineMasks();

// IsSubscribedMark as one look into a table of bits, without branches.
inline bool IsMarkByte(char c) {
  const unsigned u = static_cast<unsigned char>(c);
  constexpr uint64_t kLow = uint64_t{1} << '#' | uint64_t{1} << '*';
  constexpr uint64_t kHigh = uint64_t{1} << ('|' - 64) | uint64_t{1} << ('~' - 64);
  static_assert(kSubscribedMarks == "*~#|");
  return (((u < 64 ? kLow : u < 128 ? kHigh : 0) >> (u & 63)) & 1) != 0;
}

// True when the last character of `line` other than a blank is one of the
// subscribed marks: only such a line can carry the mark of a subscribed
// area, and only such lines are split at the start.
bool MayBeMarked(std::string_view line);

// Reads piece files one after another through one buffer, reporting every
// line as ScanPieceLines finds it together with its text.
class PieceLineReader {
 public:
  // Calls `on_line(start, text)` for every line of the file at
  // `host_path`: the 0-based position of its first byte and its text
  // without the line end (valid during the call). A handler that takes a
  // third argument gets MayBeMarked of the text with it, found in the same
  // pass. Throws RunError when the file cannot be opened or read.
  template <typename OnLine>
  void Scan(const std::string& host_path, OnLine&& on_line);

  // A reader that uses the wider instructions (where the processor has
  // them) or not: the lines are the same.
  PieceLineReader() = default;
  explicit PieceLineReader(bool wide) : wide_(wide && HasWideLineMasks()) {}

 private:
  // 256 KiB: a block stays in the processor's cache while it is split.
  static constexpr size_t kBufferSize = size_t{1} << 18;
  // What runs on from one block into the next.
  struct Carry {
    long long pos = 0;      // file position of the block's first byte
    bool after_cr = false;  // the previous block ended with the CR of a line end
    bool carrying = false;  // line_ holds the start of a line
    long long start = 0;    // where that line starts
  };
  // One block of `got` bytes at `base`; kMarks: each line's report says
  // whether it may be marked.
  template <typename Masks, bool kMarks, typename Report>
  void ScanBlock(const char* base, size_t got, Carry& c, Report& report);
  template <bool kMarks, typename Report>
  void ScanBlockNarrow(const char* base, size_t got, Carry& c, Report& report);
  template <bool kMarks, typename Report>
  void ScanBlockWide(const char* base, size_t got, Carry& c, Report& report);

  bool wide_ = HasWideLineMasks();
  std::unique_ptr<char[]> buf_;
  std::string carry_;  // a line that runs on into the next block
};

// Number of lines of the file at `host_path`, as ScanPieceLines counts
// them. Throws RunError when it cannot be opened or read.
long long CountPieceLines(const std::string& host_path);

// The open-file cache of ReadAreaRecord: the piece read last stays open,
// with a block of its bytes, so that reading neighbouring lines needs
// neither reopening nor a disk access per line.
class PieceCache {
 public:
  // The text line, without its end, that starts at the 0-based byte
  // `offset` of piece number `piece` (its file at `host_path`). Opens the
  // file when `piece` differs from the cached one or the cached file is
  // closed. A position at or beyond the end of the file gives an empty
  // line. The view is valid until the next call. Throws RunError when the
  // file cannot be opened or read.
  std::string_view ReadLine(int piece, const std::string& host_path, long long offset);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  // The host path of the piece read last (empty when none is open).
  const std::string& path() const { return path_; }
  // How often a piece was opened since the start (the tests' view of the
  // cache).
  long long opens() const { return opens_; }

 private:
  bool Fill(long long offset);

  InFile file_;
  int piece_ = 0;
  std::string path_;
  std::vector<char> block_;
  long long block_start_ = 0;
  size_t block_len_ = 0;
  std::string long_line_;  // a line that does not fit into the block
  long long opens_ = 0;
};

// The parsed form of one list line. The six fields are kept apart; the
// joined text exists only for the search.
struct AreaRecord {
  bool Exists = false;  // false for a line number above TotalLines ("No line")
  long long LineNumber = 0;
  std::string Address;      // the uplink address of the line's piece
  std::string Name;         // the area name
  std::string Description;  // the description without the marker
  std::string Marker;       // "*" when the uplink's list marks the area subscribed, else " "
  std::string Note;         // the uplink entry's Note with "_" shown as blanks

  // The six fields joined by the bytes 240 to 244; "No line" for a line
  // that does not exist.
  std::string Joined() const;
};

// SplitListLine into the fields of a record: `marker` "*" or " ".
void ParseListLine(std::string_view line, std::string& name, std::string& description,
                   std::string& marker);

// The state of a record: subscribed when its marker is one of "*~#|";
// otherwise no area when the name is empty or begins with "-" or byte 255;
// otherwise available. A line that does not exist is no area.
LineState StateOf(const AreaRecord& r);

// The row mark of an action code (" ", "+", "&", "-") and its text of the
// "Aktion" field, 17 characters wide.
char ActionMark(int code);
const std::string& ActionText(int code);

// The marking keys "+", "&", "-", ".": on a line in state `state` that is
// not StateNoArea the action of `line` becomes `code`; returns true when it
// was set (the cursor then moves one line down).
bool SetAction(AreaTable& table, long long line, int code, int state);
// The Space key: the action cycles 0, 1, 2, 3, 0 on a line that is not
// StateNoArea; returns true when it changed.
bool RotateAction(AreaTable& table, long long line, int state);
// True when at least one line has an action other than 0.
bool AnyActionPending(const AreaTable& table);

// Why an area of the name `name` cannot be marked, as the line of a notice
// (CP437); empty when it can. A request line carries the name as it
// stands, so a name that the uplink's robot would read as a command (one
// beginning with "%") or as a pattern for many areas (one holding "*" or
// "?"), or one holding a blank or a control character, is never sent.
std::string MarkRefusal(std::string_view name);

// ---- inline template parts ----

template <typename OnLine>
void LineSplitter::Feed(const char* data, size_t n, OnLine&& on_line) {
  const char* p = data;
  const char* const end = data + n;
  if (after_cr_ && p < end) {
    // The LF of a CR LF pair that the block boundary split.
    after_cr_ = false;
    if (*p == '\n') ++p;
  }
  while (p < end) {
    if (!in_line_) {
      in_line_ = true;
      on_line(pos_ + (p - data));
    }
    const char* q = FindLineEnd(p, end);
    if (q == end) break;  // the line goes on in the next block
    in_line_ = false;
    p = q + 1;
    if (*q == '\r') {
      if (p == end)
        after_cr_ = true;
      else if (*p == '\n')
        ++p;
    }
  }
  pos_ += static_cast<long long>(n);
}

template <bool kText>
inline uint64_t NarrowLineMasks::Full(const char* p, uint64_t* text) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i blank = _mm_set1_epi8(' ');
  uint64_t other = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ends))) << (16 * i);
    if constexpr (kText) {
      const __m128i no_text = _mm_or_si128(ends, _mm_cmpeq_epi8(v, blank));
      other |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(no_text)))
               << (16 * i);
    }
  }
  if constexpr (kText) *text = ~other;
#else
  bits = TailLineMasks<kText>(p, 64, text);
#endif
  return bits;
}

#if VK_WIDE_LINE_MASKS
template <bool kText>
[[gnu::target("avx2")]] inline uint64_t WideLineMasks::Full(const char* p, uint64_t* text) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i ends_lo = _mm256_or_si256(_mm256_cmpeq_epi8(lo, cr), _mm256_cmpeq_epi8(lo, lf));
  const __m256i ends_hi = _mm256_or_si256(_mm256_cmpeq_epi8(hi, cr), _mm256_cmpeq_epi8(hi, lf));
  if constexpr (kText) {
    const uint64_t other_lo = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(ends_lo, _mm256_cmpeq_epi8(lo, blank))));
    const uint64_t other_hi = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(ends_hi, _mm256_cmpeq_epi8(hi, blank))));
    *text = ~(other_lo | other_hi << 32);
  }
  return static_cast<uint32_t>(_mm256_movemask_epi8(ends_lo)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(ends_hi))) << 32;
}
#else
template <bool kText>
inline uint64_t WideLineMasks::Full(const char* p, uint64_t* text) {
  return NarrowLineMasks::Full<kText>(p, text);
}
#endif

template <typename OnLine>
void PieceLineReader::Scan(const std::string& host_path, OnLine&& on_line) {
  constexpr bool kMarks = std::is_invocable_v<OnLine&, long long, std::string_view, bool>;
  // One place reports the lines, so that the caller's handler is compiled
  // into the loop.
  auto report = [&on_line](long long start, std::string_view text, bool marked) {
    if constexpr (kMarks)
      on_line(start, text, marked);
    else
      on_line(start, text);
  };
  InFile f;
  f.OpenHost(host_path);
  if (!buf_) buf_.reset(new char[kBufferSize]);
  Carry c;
  for (;;) {
    const size_t got = f.Read(buf_.get(), kBufferSize);
    if (got == 0) break;
    if (wide_)
      ScanBlockWide<kMarks>(buf_.get(), got, c, report);
    else
      ScanBlockNarrow<kMarks>(buf_.get(), got, c, report);
  }
  if (c.carrying) report(c.start, carry_, kMarks && MayBeMarked(carry_));
  f.Close();
}

template <bool kMarks, typename Report>
void PieceLineReader::ScanBlockNarrow(const char* base, size_t got, Carry& c, Report& report) {
  ScanBlock<NarrowLineMasks, kMarks>(base, got, c, report);
}

template <bool kMarks, typename Report>
#if VK_WIDE_LINE_MASKS
[[gnu::target("avx2")]]
#endif
void PieceLineReader::ScanBlockWide(const char* base, size_t got, Carry& c, Report& report) {
  ScanBlock<WideLineMasks, kMarks>(base, got, c, report);
}

template <typename Masks, bool kMarks, typename Report>
[[gnu::always_inline]] inline void PieceLineReader::ScanBlock(const char* base, size_t got,
                                                              Carry& c, Report& report) {
  const long long pos = c.pos;
  size_t s = 0;  // the start of the current line in the block
  if (c.after_cr) {
    // The LF of a CR LF pair that the block boundary split.
    c.after_cr = false;
    if (*base == '\n') s = 1;
  }
  // One pass over the block: the line ends of every 64 bytes are taken
  // as one mask, and each line takes the next end at or after its start.
  // The same pass masks the bytes that are neither blanks nor line ends,
  // so that a line's last one is found from its end without reading the
  // line again.
  size_t chunk = 0;
  uint64_t text = 0;
  uint64_t ends = got >= 64 ? Masks::template Full<kMarks>(base, &text)
                            : TailLineMasks<kMarks>(base, got, &text);
  if (s != 0) ends &= ~uint64_t{1};
  long long last_text = -1;  // the last such byte in the chunks before `chunk`
  bool carrying = c.carrying;
  for (;;) {
    while (ends == 0 && got - chunk > 64) {
      if constexpr (kMarks) {
        if (text != 0) last_text = static_cast<long long>(chunk + 63) - __builtin_clzll(text);
      }
      chunk += 64;
      ends = got - chunk >= 64 ? Masks::template Full<kMarks>(base + chunk, &text)
                               : TailLineMasks<kMarks>(base + chunk, got - chunk, &text);
      // The LF of a CR LF pair whose CR ended the chunk before.
      if (s > chunk) ends &= ~uint64_t{1};
    }
    if (ends == 0) break;  // the line goes on in the next block
    const unsigned bit = static_cast<unsigned>(__builtin_ctzll(ends));
    ends &= ends - 1;
    const size_t e = chunk + bit;
    bool marked = false;
    if constexpr (kMarks) {
      // The line's last byte that is neither a blank nor its end, if any:
      // in this chunk before the end, or in an earlier one.
      const uint64_t before = text & ((uint64_t{1} << bit) - 1);
      const long long last =
          before != 0 ? static_cast<long long>(chunk + 63) - __builtin_clzll(before) : last_text;
      marked = IsMarkByte(base[last >= static_cast<long long>(s) ? static_cast<size_t>(last) : e]);
    }
    if (carrying) {
      carry_.append(base + s, e - s);
      carrying = false;
      report(c.start, carry_, kMarks && MayBeMarked(carry_));
    } else {
      report(pos + static_cast<long long>(s), std::string_view(base + s, e - s), marked);
    }
    s = e + 1;
    if (base[e] == '\r') {
      if (s == got) {
        c.after_cr = true;
      } else if (base[s] == '\n') {
        ++s;
        // Its LF is the next end of the chunk, unless it begins the next.
        if (bit != 63) ends &= ends - 1;
      }
    }
  }
  if (s < got) {
    if (carrying) {
      carry_.append(base + s, got - s);
    } else {
      carrying = true;
      c.start = pos + static_cast<long long>(s);
      carry_.assign(base + s, got - s);
    }
  }
  c.carrying = carrying;
  c.pos = pos + static_cast<long long>(got);
}

template <typename OnLine>
void ScanPieceLines(const std::string& host_path, OnLine&& on_line) {
  // The index pass's reader: every line is found the way the start finds it.
  PieceLineReader reader;
  reader.Scan(host_path, [&on_line](long long start, std::string_view) { on_line(start); });
}

}  // namespace vk
