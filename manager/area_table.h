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
      tail_[size_ & (kBlockLines - 1)] = MakeEntry(piece, offset);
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
    // Appends the lines that start at `offset` + i for every bit i of
    // `starts`, as Append of each in turn.
    void AppendStarts(long long offset, uint64_t starts) {
      if (stop_ - next_ >= 64 && offset >= 1 && offset < (1LL << 40) - 64) {
        // The whole run fits into the block: the free entry stays in a
        // register.
        Entry* next = next_;
        for (; starts != 0; starts &= starts - 1)
          *next++ = MakeEntry(piece_, offset + __builtin_ctzll(starts));
        next_ = next;
        return;
      }
      for (; starts != 0; starts &= starts - 1) Append(offset + __builtin_ctzll(starts));
    }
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

// The line ends (CR or LF) among the 64 bytes from `p`, or the fewer up to
// `end`, as bits: bit i stands for the byte p[i].
inline uint64_t LineEndBits(const char* p, const char* end) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  if (end - p >= 64) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
      bits |= static_cast<uint64_t>(static_cast<unsigned>(m)) << (16 * i);
    }
    return bits;
  }
#endif
  const long n = end - p < 64 ? static_cast<long>(end - p) : 64;
  for (long i = 0; i < n; ++i)
    if (p[i] == '\r' || p[i] == '\n') bits |= uint64_t{1} << i;
  return bits;
}

// The bytes of interest among 64 bytes of a piece, as bits (bit i stands
// for the byte p[i]): CR, LF and the marks of a subscribed area (with
// kMarks only), and apart from them the blanks, which are needed only
// near a mark. Narrow takes 16 bytes at a time, Wide 32 on processors that
// have the wider instructions, Tail the fewer than 64 at the end of a
// block byte by byte.
struct LineBits {
  uint64_t cr = 0, lf = 0, mark = 0;
};
struct NarrowLineMasks {
  template <bool kMarks>
  static LineBits Full(const char* p);
  static uint64_t Blanks(const char* p);
};
struct WideLineMasks {
  template <bool kMarks>
  static LineBits Full(const char* p);
  static uint64_t Blanks(const char* p);
};
template <bool kMarks>
inline LineBits TailLineMasks(const char* p, size_t n) {
  LineBits b;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    if (p[i] == '\r') b.cr |= bit;
    if (p[i] == '\n') b.lf |= bit;
    if constexpr (kMarks) {
      if (IsSubscribedMark(p[i])) b.mark |= bit;
    }
  }
  return b;
}
inline uint64_t TailBlanks(const char* p, size_t n) {
  uint64_t blank = 0;
  for (size_t i = 0; i < n; ++i)
    if (p[i] == ' ') blank |= uint64_t{1} << i;
  return blank;
}
// True when this processor has the wider instructions.
bool HasWideLineMasks();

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
  // without the line end (valid during the call). Throws RunError when the
  // file cannot be opened or read.
  template <typename OnLine>
  void Scan(const std::string& host_path, OnLine&& on_line);

  // The start's pass over the file at `host_path`, 64 bytes at a time:
  // calls `on_starts(at, starts)` for each 64 bytes from the 0-based
  // position `at` on, with bit i of `starts` set for a line (as Scan finds
  // them) that starts at `at` + i, and then `on_marked(start, text)` for
  // every line among them of which MayBeMarked holds, with its text (valid
  // during the call). Each byte is looked at once. Throws RunError when
  // the file cannot be opened or read.
  template <typename OnStarts, typename OnMarked>
  void IndexLines(const std::string& host_path, OnStarts&& on_starts, OnMarked&& on_marked);
  // As IndexLines for a pass that needs no marks.
  template <typename OnStarts>
  void IndexLines(const std::string& host_path, OnStarts&& on_starts);

  // A reader that uses the wider instructions (where the processor has
  // them) or not: the lines are the same.
  PieceLineReader() = default;
  explicit PieceLineReader(bool wide) : wide_(wide && HasWideLineMasks()) {}

 private:
  // What runs on from one 64 bytes of a piece into the next.
  struct IndexCarry {
    long long pos = 0;        // file position of the block's first byte
    uint64_t after_end = 1;   // the byte before was a line end (or none was)
    uint64_t after_cr = 0;    // the byte before was a CR
    uint64_t after_mark = 0;  // the byte before was a mark
    uint64_t blank_run = 0;   // a mark's run of blanks goes on
    // The last 64 bytes where lines started, and their starts.
    long long starts_at = -1;
    uint64_t starts = 0;
    // Where the last line started (-1 before the first).
    long long LastStart() const {
      return starts == 0 ? -1 : starts_at + 63 - __builtin_clzll(starts);
    }
  };
  template <typename Masks, bool kMarks, typename OnStart, typename OnMarked>
  void IndexBlock(const char* base, size_t got, IndexCarry& c, OnStart& on_start,
                  OnMarked& on_marked);
  template <typename Masks, bool kMarks, bool kFull, typename OnStart, typename OnMarked>
  void IndexChunk(const char* base, size_t chunk, size_t n, IndexCarry& k, OnStart& on_start,
                  OnMarked& on_marked);
  template <bool kMarks, typename OnStart, typename OnMarked>
  void IndexBlockNarrow(const char* base, size_t got, IndexCarry& c, OnStart& on_start,
                        OnMarked& on_marked);
  template <bool kMarks, typename OnStart, typename OnMarked>
  void IndexBlockWide(const char* base, size_t got, IndexCarry& c, OnStart& on_start,
                      OnMarked& on_marked);
  template <bool kMarks, typename OnStart, typename OnMarked>
  void Index(const std::string& host_path, OnStart& on_start, OnMarked& on_marked);

  bool wide_ = HasWideLineMasks();
  // 256 KiB: a block stays in the processor's cache while it is split.
  static constexpr size_t kBufferSize = size_t{1} << 18;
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

template <typename OnLine>
void PieceLineReader::Scan(const std::string& host_path, OnLine&& on_line) {
  InFile f;
  f.OpenHost(host_path);
  if (!buf_) buf_.reset(new char[kBufferSize]);
  long long pos = 0;      // file position of the block's first byte
  bool after_cr = false;  // the previous block ended with the CR of a line end
  bool carrying = false;  // carry_ holds the start of a line
  long long carry_start = 0;
  for (;;) {
    const size_t got = f.Read(buf_.get(), kBufferSize);
    if (got == 0) break;
    const char* const base = buf_.get();
    const char* const end = base + got;
    const char* p = base;
    if (after_cr) {
      // The LF of a CR LF pair that the block boundary split.
      after_cr = false;
      if (*p == '\n') ++p;
    }
    // One pass over the block: the line ends of every 64 bytes are taken
    // as one mask, and each line takes the next end at or after its start.
    const char* chunk = base;
    uint64_t ends = LineEndBits(chunk, end);
    while (p < end) {
      const char* q = end;
      for (;;) {
        while (ends == 0 && end - chunk > 64) {
          chunk += 64;
          ends = LineEndBits(chunk, end);
        }
        if (ends == 0) break;
        const char* e = chunk + __builtin_ctzll(ends);
        ends &= ends - 1;
        if (e >= p) {
          q = e;
          break;
        }
      }
      // One place reports the lines, so that the caller's handler is
      // compiled into this loop.
      long long start = pos + (p - base);
      std::string_view text(p, static_cast<size_t>(q - p));
      if (carrying) {
        carry_.append(p, static_cast<size_t>(q - p));
        if (q == end) break;
        carrying = false;
        start = carry_start;
        text = carry_;
      } else if (q == end) {
        carrying = true;
        carry_start = start;
        carry_.assign(p, static_cast<size_t>(end - p));
        break;
      }
      on_line(start, text);
      p = q + 1;
      if (*q == '\r') {
        if (p == end)
          after_cr = true;
        else if (*p == '\n')
          ++p;
      }
    }
    pos += static_cast<long long>(got);
  }
  if (carrying) on_line(carry_start, std::string_view(carry_));
  f.Close();
}

// The mask readers compare the four subscribed marks as literals.
static_assert(kSubscribedMarks == "*~#|");

template <bool kMarks>
inline LineBits NarrowLineMasks::Full(const char* p) {
#if defined(__SSE2__)
  LineBits b;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto bits = [v](char c) {
      return static_cast<uint64_t>(
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))));
    };
    b.cr |= bits('\r') << (16 * i);
    b.lf |= bits('\n') << (16 * i);
    if constexpr (kMarks) b.mark |= (bits('*') | bits('~') | bits('#') | bits('|')) << (16 * i);
  }
  return b;
#else
  return TailLineMasks<kMarks>(p, 64);
#endif
}

inline uint64_t NarrowLineMasks::Blanks(const char* p) {
#if defined(__SSE2__)
  uint64_t blank = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    blank |= static_cast<uint64_t>(
                 static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))))
             << (16 * i);
  }
  return blank;
#else
  return TailBlanks(p, 64);
#endif
}

#if VK_WIDE_LINE_MASKS
namespace wide_line_masks {
// The bits of two 32-byte comparisons.
[[gnu::target("avx2")]] inline uint64_t Bits(__m256i eq_lo, __m256i eq_hi) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(eq_lo))) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(eq_hi))) << 32;
}
// 32 bytes of `c`, read from memory: the pass keeps no constants in
// registers across its rare calls.
struct alignas(32) Splat {
  char bytes[32];
};
inline const Splat kCr = {{'\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                           '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                           '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r'}};
inline const Splat kLf = {{'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                           '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                           '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'}};
inline const Splat kBlank = {{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}};
// Each mark stands at the place of its low four bits, and nothing else
// can meet itself there: a byte is a mark when looking up its low four
// bits gives the byte again (a byte from 128 up looks up 0).
// clang-format off
inline const Splat kMarksByLowBits = {{'\x80', 0, 0, '#', 0, 0, 0, 0, 0, 0, '*', 0, '|', 0, '~', 0,
                                       '\x80', 0, 0, '#', 0, 0, 0, 0, 0, 0, '*', 0, '|', 0, '~', 0}};
// clang-format on
[[gnu::target("avx2")]] inline __m256i Load(const Splat& s) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(s.bytes));
}
[[gnu::target("avx2")]] inline __m256i Marks(__m256i v) {
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(Load(kMarksByLowBits), v), v);
}
}  // namespace wide_line_masks

template <bool kMarks>
[[gnu::target("avx2")]] inline LineBits WideLineMasks::Full(const char* p) {
  using namespace wide_line_masks;
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  LineBits b;
  b.cr = Bits(_mm256_cmpeq_epi8(lo, Load(kCr)), _mm256_cmpeq_epi8(hi, Load(kCr)));
  b.lf = Bits(_mm256_cmpeq_epi8(lo, Load(kLf)), _mm256_cmpeq_epi8(hi, Load(kLf)));
  if constexpr (kMarks) b.mark = Bits(Marks(lo), Marks(hi));
  return b;
}

[[gnu::target("avx2")]] inline uint64_t WideLineMasks::Blanks(const char* p) {
  using namespace wide_line_masks;
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return Bits(_mm256_cmpeq_epi8(lo, Load(kBlank)), _mm256_cmpeq_epi8(hi, Load(kBlank)));
}
#else
template <bool kMarks>
inline LineBits WideLineMasks::Full(const char* p) {
  return NarrowLineMasks::Full<kMarks>(p);
}
inline uint64_t WideLineMasks::Blanks(const char* p) { return NarrowLineMasks::Blanks(p); }
#endif

template <typename OnStart, typename OnMarked>
void PieceLineReader::IndexLines(const std::string& host_path, OnStart&& on_start,
                                 OnMarked&& on_marked) {
  Index<true>(host_path, on_start, on_marked);
}

template <typename OnStart>
void PieceLineReader::IndexLines(const std::string& host_path, OnStart&& on_start) {
  auto none = [](long long, std::string_view) {};
  Index<false>(host_path, on_start, none);
}

template <bool kMarks, typename OnStart, typename OnMarked>
void PieceLineReader::Index(const std::string& host_path, OnStart& on_start, OnMarked& on_marked) {
  InFile f;
  f.OpenHost(host_path);
  if (!buf_) buf_.reset(new char[kBufferSize]);
  IndexCarry c;
  carry_.clear();
  for (;;) {
    const size_t got = f.Read(buf_.get(), kBufferSize);
    if (got == 0) break;
    if (wide_)
      IndexBlockWide<kMarks>(buf_.get(), got, c, on_start, on_marked);
    else
      IndexBlockNarrow<kMarks>(buf_.get(), got, c, on_start, on_marked);
  }
  // A last line without a line end: carry_ holds it.
  if constexpr (kMarks) {
    if (c.after_end == 0 && MayBeMarked(carry_)) on_marked(c.LastStart(), std::string_view(carry_));
  }
  f.Close();
}

template <bool kMarks, typename OnStart, typename OnMarked>
void PieceLineReader::IndexBlockNarrow(const char* base, size_t got, IndexCarry& c,
                                       OnStart& on_start, OnMarked& on_marked) {
  IndexBlock<NarrowLineMasks, kMarks>(base, got, c, on_start, on_marked);
}

template <bool kMarks, typename OnStart, typename OnMarked>
#if VK_WIDE_LINE_MASKS
[[gnu::target("avx2")]]
#endif
void PieceLineReader::IndexBlockWide(const char* base, size_t got, IndexCarry& c,
                                     OnStart& on_start, OnMarked& on_marked) {
  IndexBlock<WideLineMasks, kMarks>(base, got, c, on_start, on_marked);
}

template <typename Masks, bool kMarks, typename OnStart, typename OnMarked>
[[gnu::always_inline]] inline void PieceLineReader::IndexBlock(const char* base, size_t got,
                                                               IndexCarry& c, OnStart& on_start,
                                                               OnMarked& on_marked) {
  IndexCarry k = c;
  size_t chunk = 0;
  for (; got - chunk >= 64; chunk += 64)
    IndexChunk<Masks, kMarks, true>(base, chunk, 64, k, on_start, on_marked);
  if (chunk < got)
    IndexChunk<Masks, kMarks, false>(base, chunk, got - chunk, k, on_start, on_marked);
  if constexpr (kMarks) {
    // The line that runs on into the next block.
    const long long last = k.LastStart();
    if (last >= k.pos)
      carry_.assign(base + (last - k.pos), got - static_cast<size_t>(last - k.pos));
    else
      carry_.append(base, got);
  }
  k.pos += static_cast<long long>(got);
  c = k;
}

template <typename Masks, bool kMarks, bool kFull, typename OnStart, typename OnMarked>
[[gnu::always_inline]] inline void PieceLineReader::IndexChunk(const char* base, size_t chunk,
                                                               size_t n, IndexCarry& k,
                                                               OnStart& on_start,
                                                               OnMarked& on_marked) {
  if constexpr (kFull) n = 64;
  const LineBits b =
      kFull ? Masks::template Full<kMarks>(base + chunk) : TailLineMasks<kMarks>(base + chunk, n);
  const uint64_t in_chunk = kFull ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  const uint64_t end_bytes = b.cr | b.lf;
  // The LF of a CR LF pair is no line end of its own.
  const uint64_t lf_of_pair = b.lf & (b.cr << 1 | k.after_cr);
  const uint64_t ends = end_bytes & ~lf_of_pair;
  // A line starts at every byte after a line end, but the LF of a pair.
  const uint64_t starts = (end_bytes << 1 | k.after_end) & ~lf_of_pair & in_chunk;
  uint64_t marked = 0;
  if constexpr (kMarks) {
    // Each mark, carried through the blanks after it, lands on the byte
    // that follows them: where that is a line end, the mark is the line's
    // last character other than a blank. Most 64 bytes hold no mark and
    // take none from the bytes before.
    if ((b.mark | k.after_mark | k.blank_run) != 0) {
      const uint64_t blank = kFull ? Masks::Blanks(base + chunk) : TailBlanks(base + chunk, n);
      const uint64_t after = (b.mark << 1 | k.after_mark) & in_chunk;
      uint64_t landed = 0;
      const bool over = __builtin_add_overflow(blank, after, &landed);
      const bool over_again = __builtin_add_overflow(landed, k.blank_run, &landed);
      marked = landed & ~blank & ends;
      k.after_mark = b.mark >> (n - 1) & 1;
      k.blank_run = kFull ? uint64_t{over || over_again} : landed >> n & 1;
    }
  }
  k.after_end = end_bytes >> (n - 1) & 1;
  k.after_cr = b.cr >> (n - 1) & 1;
  const long long at = k.pos + static_cast<long long>(chunk);
  if (starts != 0) on_start(at, starts);
  if constexpr (kMarks) {
    while (marked != 0) {
      // A rare line: its start is the last one up to its end.
      const unsigned bit = static_cast<unsigned>(__builtin_ctzll(marked));
      marked &= marked - 1;
      const uint64_t up_to = starts & (bit == 63 ? ~uint64_t{0} : (uint64_t{2} << bit) - 1);
      const long long start = up_to != 0 ? at + 63 - __builtin_clzll(up_to) : k.LastStart();
      const size_t e = chunk + bit;
      if (start >= k.pos) {
        const size_t from = static_cast<size_t>(start - k.pos);
        on_marked(start, std::string_view(base + from, e - from));
      } else {
        // The line began in an earlier block.
        std::string line = carry_;
        line.append(base, e);
        on_marked(start, std::string_view(line));
      }
    }
  }
  if (starts != 0) {
    k.starts_at = at;
    k.starts = starts;
  }
}

template <typename OnLine>
void ScanPieceLines(const std::string& host_path, OnLine&& on_line) {
  // The index pass's reader: every line is found the way the start finds it.
  PieceLineReader reader;
  reader.IndexLines(host_path, [&on_line](long long at, uint64_t starts) {
    for (; starts != 0; starts &= starts - 1) on_line(at + __builtin_ctzll(starts));
  });
}

}  // namespace vk
