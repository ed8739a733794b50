#include "manager/area_table.h"

#include <array>

#include "common/host/error.h"
#include "common/strings.h"
#include "manager/state.h"

namespace vk {

void AreaTable::Reset(long long capacity) {
  entries_.clear();
  entries_.shrink_to_fit();
  if (capacity > 0) entries_.reserve(static_cast<size_t>(capacity));
}

void AreaTable::Append(int piece, long long offset) {
  if (piece < 1 || piece > 0xFFFF)
    throw RunError(kErrIndexOutOfRange, "more than 65535 list pieces");
  if (offset < 1 || offset >= (1LL << 40))
    throw RunError(kErrIndexOutOfRange, "list piece larger than 1 TiB");
  const unsigned long long o = static_cast<unsigned long long>(offset);
  entries_.push_back(Entry{static_cast<uint32_t>(o & 0xFFFFFFFFu), static_cast<uint16_t>(piece),
                           static_cast<uint8_t>(o >> 32), 0});
}

const AreaTable::Entry& AreaTable::At(long long line) const {
  if (line < 1 || line > size()) throw RunError(kErrIndexOutOfRange, "area table index");
  return entries_[static_cast<size_t>(line - 1)];
}

int AreaTable::Piece(long long line) const { return At(line).piece; }

long long AreaTable::Offset(long long line) const {
  const Entry& e = At(line);
  return static_cast<long long>((static_cast<unsigned long long>(e.offset_high) << 32) |
                                e.offset_low);
}

int AreaTable::Action(long long line) const { return At(line).action; }

void AreaTable::SetActionCode(long long line, int code) {
  if (code < kActionNone || code > kActionUnsubscribe)
    throw RunError(kErrInvalidArgument, "action code");
  At(line);
  entries_[static_cast<size_t>(line - 1)].action = static_cast<uint8_t>(code);
}

long long CountPieceLines(const std::string& host_path) {
  long long n = 0;
  ScanPieceLines(host_path, [&n](long long) { ++n; });
  return n;
}

namespace {
constexpr size_t kBlockSize = 1 << 16;
}

bool PieceCache::Fill(long long offset) {
  if (block_.size() < kBlockSize) block_.resize(kBlockSize);
  file_.Seek(offset);
  block_start_ = offset;
  block_len_ = file_.Read(block_.data(), block_.size());
  return block_len_ > 0;
}

void PieceCache::ReadLine(const std::string& path, const std::string& host_path,
                          long long offset, std::string& line) {
  if (path != path_ || !file_.IsOpen()) {
    Close();
    file_.OpenHost(host_path);
    path_ = path;
    ++opens_;
  }
  line.clear();
  long long pos = offset;
  for (;;) {
    if (pos < block_start_ || pos >= block_start_ + static_cast<long long>(block_len_)) {
      if (!Fill(pos)) return;  // the end of the file ends the line
    }
    const char* begin = block_.data() + (pos - block_start_);
    const char* end = block_.data() + block_len_;
    const char* q = begin;
    while (q < end && *q != '\r' && *q != '\n') ++q;
    line.append(begin, static_cast<size_t>(q - begin));
    if (q < end) return;
    pos = block_start_ + static_cast<long long>(block_len_);
  }
}

void PieceCache::Close() {
  file_.Close();
  path_.clear();
  block_start_ = 0;
  block_len_ = 0;
}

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

namespace {
bool IsMark(char c) { return kSubscribedMarks.find(c) != std::string_view::npos; }
}  // namespace

void ParseListLine(std::string_view line, std::string& name, std::string& description,
                   std::string& marker) {
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos) {
    // Only hand-edited lists have lines without a blank: no area name.
    name.clear();
    description = Trim(line);
  } else {
    name = Trim(line.substr(0, blank));
    description = Trim(line.substr(blank));
  }
  marker = " ";
  const size_t n = description.size();
  if (n >= 2 && IsMark(description[n - 1]) && !IsMark(description[n - 2])) {
    marker = "*";
    description = TrimRight(std::string_view(description).substr(0, n - 1));
  }
}

AreaRecord ReadAreaRecord(ManagerState& s, long long n) {
  AreaRecord r;
  if (n > s.TotalLines || n > s.Areas.size() || n < 1) return r;
  const ListPiece& piece = s.Piece(s.Areas.Piece(n));
  std::string line;
  s.Cache.ReadLine(piece.Directory + piece.FileName, piece.HostPath, s.Areas.Offset(n) - 1, line);
  r.Exists = true;
  r.LineNumber = n;
  r.Address = piece.Address;
  ParseListLine(line, r.Name, r.Description, r.Marker);
  for (const UplinkEntry& u : s.cfg.UplinkTable) {
    if (u.Address == piece.Address) {
      r.Note = u.Note;
      for (char& c : r.Note)
        if (c == '_') c = ' ';
      break;
    }
  }
  return r;
}

LineState StateOf(const AreaRecord& r) {
  if (!r.Exists) return StateNoArea;
  if (r.Marker.size() == 1 && IsMark(r.Marker[0])) return StateSubscribed;
  if (r.Name.empty() || r.Name[0] == '-' || static_cast<unsigned char>(r.Name[0]) == 255)
    return StateNoArea;
  return StateAvailable;
}

char ActionMark(int code) {
  static constexpr char kMarks[] = {' ', '+', '&', '-'};
  return code >= 0 && code <= 3 ? kMarks[code] : ' ';
}

const std::string& ActionText(int code) {
  static const std::array<std::string, 4> kTexts = {"keine            ", "bestellen        ",
                                                    "bestellen, rescan", "abbestellen      "};
  return kTexts[static_cast<size_t>(code >= 0 && code <= 3 ? code : 0)];
}

bool SetAction(AreaTable& table, long long line, int code, int state) {
  if (state == StateNoArea || line < 1 || line > table.size()) return false;
  table.SetActionCode(line, code);
  return true;
}

bool RotateAction(AreaTable& table, long long line, int state) {
  if (state == StateNoArea || line < 1 || line > table.size()) return false;
  int a = table.Action(line) + 1;
  table.SetActionCode(line, a > kActionUnsubscribe ? kActionNone : a);
  return true;
}

bool AnyActionPending(const AreaTable& table) {
  for (long long n = 1; n <= table.size(); ++n)
    if (table.Action(n) != kActionNone) return true;
  return false;
}

}  // namespace vk
