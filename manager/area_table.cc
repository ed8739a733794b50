/*
 * Indexes the lines of all list pieces by position and fetches a line's text from disk only when
 * it is wanted. The start fills the table in piece order. Later a line number leads through the
 * table to a piece and an offset, through the cache to the bytes, and through SplitListLine to the
 * fields of a record. The state derived from that record decides whether the marking functions may
 * change the line's action, which is stored in the table entry itself. Text views returned by the
 * cache are overwritten by later reads, so records copy what they keep.
 */
#include "manager/area_table.h"

#include <array>
#include <cstdio>

#include "common/files.h"
#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "manager/state.h"
#include "manager/texts.h"

namespace vk {

std::string DirectoryWithSeparator(const std::string& path) {
  std::string dir = CutAtLast(path, "\\");
  // A file directly in the root leaves nothing before its separator, so the leading separator is
  // tested as well; a bare name stays empty.
  if (!dir.empty() || (!path.empty() && IsPathSeparator(path.front()))) dir += SeparatorFor(path);
  return dir;
}

// The tail pointer goes together with the blocks, because it points into the last of them.
void AreaTable::Reset(long long capacity) {
  (void)capacity;
  blocks_.clear();
  blocks_.shrink_to_fit();
  tail_ = nullptr;
  size_ = 0;
}

void AreaTable::Truncate(long long lines) {
  if (lines < 0 || lines >= size_) return;
  size_ = lines;
  // Rounds up to whole blocks: 65536 lines keep one block, 65537 keep two. Entries left behind the
  // new end are stale and are overwritten by later appends.
  blocks_.resize(static_cast<size_t>((lines + kBlockLines - 1) >> kBlockShift));
  tail_ = blocks_.empty() ? nullptr : blocks_.back().get();
}

// Both checks come before the table is touched, so a refused line leaves it unchanged. MakeEntry
// would otherwise cut the values silently: piece 65536 would be stored as 0.
void AreaTable::AppendToNewBlock(int piece, long long offset) {
  if (piece < 1 || piece > 0xFFFF)
    throw RunError(kErrIndexOutOfRange, "more than 65535 list pieces");
  if (offset < 1 || offset >= (1LL << 40))
    throw RunError(kErrIndexOutOfRange, "list piece larger than 1 TiB");
  if ((size_ >> kBlockShift) >= static_cast<long long>(blocks_.size())) {
    // The new entries are uninitialised; only those below size_ may be read.
    blocks_.emplace_back(new Entry[static_cast<size_t>(kBlockLines)]);
    tail_ = blocks_.back().get();
  }
  blocks_[static_cast<size_t>(size_ >> kBlockShift)]
         [static_cast<size_t>(size_ & (kBlockLines - 1))] = MakeEntry(piece, offset);
  ++size_;
}

AreaTable::PieceAppender::PieceAppender(AreaTable& table, int piece)
    : table_(table), piece_(piece) {
  // Checked once here, because the appender's fast paths write entries without looking at the
  // piece number again.
  if (piece < 1 || piece > 0xFFFF)
    throw RunError(kErrIndexOutOfRange, "more than 65535 list pieces");
  const Room room = table_.FreeRoom();
  next_ = room.next;
  stop_ = room.stop;
}

AreaTable::Room AreaTable::FreeRoom() const {
  // A last block that is full, or none: the first append makes a new one.
  if (tail_ == nullptr || size_ >= static_cast<long long>(blocks_.size()) << kBlockShift)
    return Room{nullptr, nullptr};
  return Room{tail_ + (size_ & (kBlockLines - 1)), tail_ + kBlockLines};
}

void AreaTable::Settle(const Entry* next) {
  if (next == nullptr) return;
  // The full blocks before the last one plus the entries used in it: with two blocks and `next` 10
  // entries into the second, 65536 + 10 = 65546. Settling twice from the same `next` gives the
  // same size, so the destructor may repeat it after an append has thrown.
  size_ = ((static_cast<long long>(blocks_.size()) - 1) << kBlockShift) + (next - tail_);
}

AreaTable::Room AreaTable::AppendAfter(const Entry* next, int piece, long long offset) {
  // While an appender runs, size_ lags behind the entries it has written. It must be settled
  // first, or Append would put the line on top of them.
  Settle(next);
  Append(piece, offset);
  return FreeRoom();
}

const AreaTable::Entry& AreaTable::At(long long line) const {
  if (line < 1 || line > size()) throw RunError(kErrIndexOutOfRange, "area table index");
  const long long i = line - 1;
  return blocks_[static_cast<size_t>(i >> kBlockShift)][static_cast<size_t>(i & (kBlockLines - 1))];
}

AreaTable::Entry& AreaTable::At(long long line) {
  return const_cast<Entry&>(static_cast<const AreaTable&>(*this).At(line));
}

// Binary search for the first entry whose piece is not below `piece`; it relies on pieces being
// appended in ascending order. With lines of pieces 1, 1, 1, 2, 2, piece 2 gives 3, so its first
// line is 4. A piece above the last one gives size().
long long AreaTable::FirstLineOfPiece(int piece) const {
  long long lo = 0, hi = size_;
  while (lo < hi) {
    const long long mid = lo + (hi - lo) / 2;
    if (Piece(mid + 1) < piece)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int AreaTable::Piece(long long line) const { return At(line).piece; }

long long AreaTable::Offset(long long line) const {
  const Entry& e = At(line);
  // The high byte is widened before the shift, since shifting an int by 32 bits is undefined. The
  // result is 1-based; readers of the file subtract 1.
  return static_cast<long long>((static_cast<unsigned long long>(e.offset_high) << 32) |
                                e.offset_low);
}

int AreaTable::Action(long long line) const { return At(line).action; }

void AreaTable::SetActionCode(long long line, int code) {
  if (code < kActionNone || code > kActionUnsubscribe)
    throw RunError(kErrInvalidArgument, "action code");
  At(line).action = static_cast<uint8_t>(code);
}

long long CountPieceLines(const std::string& host_path) {
  long long n = 0;
  ScanPieceLines(host_path, [&n](long long) { ++n; });
  return n;
}

bool HasWideLineMasks() {
#if VK_WIDE_LINE_MASKS
  // The processor is asked once; later calls return the stored answer.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

bool MayBeMarked(std::string_view line) {
  // The start's pass finds this for most lines from its masks; this is
  // for a piece's last line without its end.
  size_t n = line.size();
  while (n > 0 && line[n - 1] == ' ') --n;
  return n != 0 && IsSubscribedMark(line[n - 1]);
}

namespace {
constexpr size_t kBlockSize = 1 << 16;
}  // namespace

// Replaces the whole block with the bytes from `offset` on, which invalidates views into it. False
// means that the file ends at or before `offset`.
bool PieceCache::Fill(long long offset) {
  if (block_.size() < kBlockSize) block_.resize(kBlockSize);
  file_.Seek(offset);
  block_start_ = offset;
  block_len_ = file_.Read(block_.data(), block_.size());
  return block_len_ > 0;
}

std::string_view PieceCache::ReadLine(int piece, const std::string& host_path, long long offset) {
  if (piece != piece_ || !file_.IsOpen()) {
    // Closing also empties the block's range, so bytes of the previous piece cannot be taken for
    // this one. The piece number is set only after the open succeeds, so a failed open is tried
    // again on the next call.
    Close();
    file_.OpenHost(host_path);
    piece_ = piece;
    path_ = host_path;
    ++opens_;
  }
  const auto in_block = [this](long long pos) {
    return pos >= block_start_ && pos < block_start_ + static_cast<long long>(block_len_);
  };
  if (!in_block(offset) && !Fill(offset)) return {};  // the end of the file
  const char* begin = block_.data() + (offset - block_start_);
  const char* end = block_.data() + block_len_;
  const char* q = FindLineEnd(begin, end);
  if (q < end) return std::string_view(begin, static_cast<size_t>(q - begin));
  // The line runs on beyond the block: it is gathered block by block.
  long_line_.assign(begin, static_cast<size_t>(end - begin));
  for (;;) {
    if (!Fill(block_start_ + static_cast<long long>(block_len_))) break;
    begin = block_.data();
    end = begin + block_len_;
    q = FindLineEnd(begin, end);
    long_line_.append(begin, static_cast<size_t>(q - begin));
    if (q < end) break;
  }
  return long_line_;
}

void PieceCache::Close() {
  file_.Close();
  piece_ = 0;
  path_.clear();
  block_start_ = 0;
  block_len_ = 0;
}

// Field order and joining bytes must stay the same as in JoinedAreaRecord, which builds this text
// for the search without a record.
std::string AreaRecord::Joined() const {
  if (!Exists) return "No line";
  std::string s = std::to_string(LineNumber);
  s += static_cast<char>(240);
  s += Address;
  s += static_cast<char>(241);
  s += Name;
  s += static_cast<char>(242);
  s += Description;
  s += static_cast<char>(243);
  s += Marker;
  s += static_cast<char>(244);
  s += Note;
  return s;
}

void ParseListLine(std::string_view line, std::string& name, std::string& description,
                   std::string& marker) {
  const ListLineParts p = SplitListLine(line);
  name.assign(p.Name);
  description.assign(p.Description);
  marker = p.Marked ? "*" : " ";
}

std::string_view ReadAreaLine(ManagerLists& lists, long long n) {
  // Tested here so that a line out of range reads as empty; the table's accessors would throw.
  if (n > lists.TotalLines || n > lists.Areas.size() || n < 1) return {};
  const int number = lists.Areas.Piece(n);
  const ListPiece& piece = lists.Piece(number);
  if (piece.NoList) return piece.Text;
  return lists.Cache.ReadLine(number, piece.HostPath, lists.Areas.Offset(n) - 1);
}

// The first entry with this address wins. The pointer leads into the configuration and is valid
// only while its table stays unchanged; null means no entry, which differs from an empty note.
const std::string* UplinkNote(const Configuration& cfg, const std::string& address) {
  for (const UplinkEntry& u : cfg.UplinkTable)
    if (u.Address == address) return &u.Note;
  return nullptr;
}

void AppendNote(std::string& out, const std::string* note) {
  if (note == nullptr) return;
  // Only the appended part is converted: `out` may already hold an area name whose underscores
  // must stay.
  const size_t from = out.size();
  out += *note;
  // An underscore in the note stands for a blank.
  for (size_t i = from; i < out.size(); ++i)
    if (out[i] == '_') out[i] = ' ';
}

AreaRecord ReadAreaRecord(ManagerLists& lists, const Configuration& cfg, long long n) {
  AreaRecord r;
  if (n > lists.TotalLines || n > lists.Areas.size() || n < 1) return r;
  const ListLineParts p = SplitListLine(ReadAreaLine(lists, n));
  r.Exists = true;
  r.LineNumber = n;
  r.Address = lists.Piece(lists.Areas.Piece(n)).Address;
  r.Name.assign(p.Name);
  r.Description.assign(p.Description);
  r.Marker = p.Marked ? "*" : " ";
  AppendNote(r.Note, UplinkNote(cfg, r.Address));
  return r;
}

// Takes the caller's string so that a search over many lines can reuse its memory. The fields are
// views into the cache or the piece, so they are appended before anything else is read.
void JoinedAreaRecord(ManagerLists& lists, const Configuration& cfg, long long n,
                      std::string& out) {
  out.clear();
  if (n > lists.TotalLines || n > lists.Areas.size() || n < 1) {
    out = "No line";
    return;
  }
  const ListLineParts p = SplitListLine(ReadAreaLine(lists, n));
  const std::string& address = lists.Piece(lists.Areas.Piece(n)).Address;
  char number[24];
  const int len = std::snprintf(number, sizeof number, "%lld", n);
  out.append(number, static_cast<size_t>(len));
  out += static_cast<char>(240);
  out += address;
  out += static_cast<char>(241);
  out += p.Name;
  out += static_cast<char>(242);
  out += p.Description;
  out += static_cast<char>(243);
  out += p.Marked ? '*' : ' ';
  out += static_cast<char>(244);
  AppendNote(out, UplinkNote(cfg, address));
}

// The marker is tested before the name, so a marked line counts as subscribed even if its name
// begins with "-".
LineState StateOf(const AreaRecord& r) {
  if (!r.Exists) return StateNoArea;
  if (r.Marker.size() == 1 && IsSubscribedMark(r.Marker[0])) return StateSubscribed;
  if (r.Name.empty() || r.Name[0] == '-' || r.Name[0] == kContinuationMark) return StateNoArea;
  return StateAvailable;
}

char ActionMark(int code) {
  static constexpr char kMarks[] = {' ', '+', '&', '-'};
  return code >= 0 && code <= 3 ? kMarks[code] : ' ';
}

const std::string& ActionText(int code) {
  // The code is the index, so the texts must keep the order of ActionCode.
  static TextTable texts{N_("keine"), N_("bestellen"), N_("bestellen, rescan"), N_("abbestellen")};
  return texts.Texts(17)[static_cast<size_t>(code >= 0 && code <= 3 ? code : 0)];
}

// True means that the line accepts marks, even if it already had this action. A bad line number is
// refused quietly, but a bad code still throws in SetActionCode.
bool SetAction(AreaTable& table, long long line, int code, int state) {
  if (state == StateNoArea || line < 1 || line > table.size()) return false;
  table.SetActionCode(line, code);
  return true;
}

bool RotateAction(AreaTable& table, long long line, int state) {
  if (state == StateNoArea || line < 1 || line > table.size()) return false;
  int a = table.Action(line) + 1;
  // After unsubscribe, 3 + 1 = 4 is past the last code and wraps to none.
  table.SetActionCode(line, a > kActionUnsubscribe ? kActionNone : a);
  return true;
}

std::string MarkRefusal(std::string_view name) {
  if (!name.empty() && name[0] == '%')
    return Tr("Der Name beginnt mit %: Areafix läse ihn als Befehl.");
  if (name.find_first_of("*?") != std::string_view::npos)
    return Tr("Der Name enthält * oder ?: Areafix läse ihn als Muster.");
  for (const char ch : name) {
    // Where char is signed, bytes from 128 up would be negative and pass as control characters, so
    // names with umlauts would be refused.
    const unsigned char b = static_cast<unsigned char>(ch);
    // 255 is the blank that cannot break in code page 437.
    if (b <= 32 || b == 127 || b == 255)
      return Tr("Der Name enthält ein Leer- oder Steuerzeichen.");
  }
  return {};
}

// Stops at the first pending action; with none it reads the whole table.
bool AnyActionPending(const AreaTable& table) {
  for (long long n = 1; n <= table.size(); ++n)
    if (table.Action(n) != kActionNone) return true;
  return false;
}

}  // namespace vk
