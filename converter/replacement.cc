#include "converter/replacement.h"

#include <cstring>
#include <limits>

#include "common/files.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/parser.h"
#include "converter/run.h"
#include "formats/list_line.h"

namespace vk {
namespace {

constexpr size_t kMaxEntries = 2000;
constexpr size_t kNewDescriptionWidth = 34;

// A line of the replacement file: the uplink's address, the area name
// (found from the third character behind the first blank on, so that up to
// two extra blanks may stand before it) and the operator's description.
struct ReplacementLine {
  std::string_view address;
  std::string_view area;
  std::string_view description;
};

// False for a line that is empty or blank or has no blank behind the area
// name.
bool SplitReplacementLine(std::string_view line, ReplacementLine& r) {
  if (IsBlank(line)) return false;
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const size_t second = line.find(' ', first + 3);
  if (second == std::string_view::npos) return false;
  r.address = TrimView(line.substr(0, first));
  r.area = TrimView(line.substr(first, second - first));
  r.description = TrimView(line.substr(second + 1)).substr(0, kNewDescriptionWidth);
  return true;
}

// The sum of the CP437 codes of an area name; the index compares only
// this before it reads a candidate's line again.
int32_t KeySum(std::string_view area) {
  uint32_t sum = 0;
  for (unsigned char c : area) sum += c;
  return static_cast<int32_t>(sum);
}

// Where the split of a file into lines stands between two of its blocks.
struct LineSplit {
  std::string line;         // the line being gathered
  long long offset = 0;     // of the line being gathered
  long long consumed = 0;   // bytes read so far
  bool pending_cr = false;  // the last byte was a CR; a LF after it belongs to it
  bool in_line = false;     // bytes of an unended line were read
};

// Splits the next `n` bytes of the file, `block`, into lines and calls
// `take(offset, line)` for each that ends in it; a line that goes on
// stays gathered in `s`.
template <typename Take>
void SplitBlock(LineSplit& s, const char* block, size_t n, Take& take) {
  size_t i = 0;
  if (s.pending_cr) {
    s.pending_cr = false;
    if (block[0] == '\n') {
      i = 1;
      s.offset = s.consumed + 1;
    }
  }
  while (i < n) {
    size_t j = i;
    while (j < n && block[j] != '\r' && block[j] != '\n') ++j;
    s.line.append(block + i, j - i);
    s.in_line = true;
    if (j == n) break;
    take(s.offset, s.line);
    s.line.clear();
    s.in_line = false;
    size_t next = j + 1;
    if (block[j] == '\r') {
      if (next < n) {
        if (block[next] == '\n') ++next;
      } else {
        s.pending_cr = true;
      }
    }
    s.offset = s.consumed + static_cast<long long>(next);
    i = next;
  }
  s.consumed += static_cast<long long>(n);
}

// Splits the file into lines as InFile::ReadLine does (CR LF, a bare CR or
// a bare LF ends a line) and calls `take(offset, line)` for each.
template <typename Take>
void ForEachLine(InFile& in, Take take) {
  LineSplit s;
  char block[1 << 16];
  for (;;) {
    const size_t n = in.Read(block, sizeof block);
    if (n == 0) break;
    SplitBlock(s, block, n, take);
  }
  if (s.in_line && !s.line.empty()) take(s.offset, s.line);
}

// Says that the replacement file `path` is missing and turns the
// replacement off (`setting`).
void TurnOffForMissingFile(Console& c, std::string& setting, const std::string& path) {
  setting = "NO";
  c.PrintLine();
  c.PrintLine(TrFormat("Replacement-Datei nicht gefunden  (%1)", {path}));
  c.PrintLine(Tr("Beschreibungen werden nicht ersetzt!"));
}

// Takes every usable line of the replacement file `path` into the index:
// its area's key sum with its offset, and its uplink and area.
void IndexReplacementLines(const std::string& path, ReplacementIndex& index) {
  InFile in(path);
  ForEachLine(in, [&](long long offset, const std::string& line) {
    ReplacementLine r;
    if (!SplitReplacementLine(line, r)) return;
    if (index.entries.size() >= kMaxEntries)
      throw RunError(kErrIndexOutOfRange, path + ": more than 2000 replacement lines");
    if (offset > std::numeric_limits<int32_t>::max())
      throw RunError(kErrIndexOutOfRange, path + ": replacement line beyond 2 GB");
    index.entries.push_back({KeySum(r.area), static_cast<int32_t>(offset)});
    std::string key(r.address);
    key.push_back('\0');
    key.append(r.area);
    index.by_area.emplace(std::move(key), static_cast<int32_t>(offset));
  });
  in.Close();
}

// Says whether the descriptions are replaced; an empty index turns the
// replacement off (`setting`).
void ReportReplacement(Console& c, std::string& setting, const ReplacementIndex& index) {
  if (index.entries.empty()) {
    setting = "NO";
    c.PrintLine();
    c.PrintLine(Tr("Ersetze Beschreibungen"));
    c.PrintLine(Tr("Replace-File leer, nix wird ersetzt!"));
  } else {
    c.PrintLine();
    c.Print(Tr("Ersetze Beschreibungen..."));
  }
}

}  // namespace

std::string ReplacementFilePath(const Configuration& cfg) {
  return CutAtLast(cfg.IniPath, ".") + ".rep";
}

void CheckReplacementLimit(std::string& position, const Configuration& cfg) {
  if (UpperAscii(cfg.Setting(REPLACE_DESCRIPTION)) != "YES") return;
  const std::string path = ReplacementFilePath(cfg);
  if (!FileExists(path)) return;
  size_t usable = 0;
  InFile in(path);
  ForEachLine(in, [&](long long, const std::string& line) {
    ReplacementLine r;
    if (SplitReplacementLine(line, r)) ++usable;
  });
  in.Close();
  if (usable > kMaxEntries) {
    // The index would stop the run at this point after the conversion;
    // found now, nothing is converted and nothing is left behind.
    position = "5.0.1";
    throw RunError(kErrIndexOutOfRange, path + ": more than 2000 replacement lines");
  }
}

void LoadReplacementIndex(Console& c, std::string& position, Configuration& cfg,
                          const ScanResults& scan, ReplacementIndex& index) {
  position = "5.0.1";
  index.entries.clear();
  index.by_area.clear();
  index.replaced_flag = false;
  std::string& setting = cfg.Setting(REPLACE_DESCRIPTION);
  if (UpperAscii(setting) != "YES") return;
  const std::string path = ReplacementFilePath(cfg);
  if (!FileExists(path)) {
    TurnOffForMissingFile(c, setting, path);
    return;
  }
  if (scan.ConvertedCount == 0) return;
  IndexReplacementLines(path, index);
  ReportReplacement(c, setting, index);
}

std::string ReplaceDescription(const UplinkFormat& format, ReplacementIndex& index,
                               const std::string& line, const std::string& address) {
  // The continuation lines of a replaced description belong to the
  // uplink's description and go with it.
  if (index.replaced_flag && !line.empty() && line[0] == kContinuationMark) return {};
  index.replaced_flag = false;
  if (IsBlank(line) || line[0] == ' ') return line;
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return line;
  const std::string_view area(line.data(), blank);
  index.key.assign(address);
  index.key.push_back('\0');
  index.key.append(area);
  const auto found = index.by_area.find(index.key);
  if (found == index.by_area.end()) return line;
  // The line is read again at its place: one that no longer names this
  // uplink and area there (the file was changed) does not match.
  if (!index.file.IsOpen()) return line;
  std::string candidate;
  index.file.Seek(found->second);
  if (!index.file.ReadLine(candidate)) return line;
  ReplacementLine r;
  if (!SplitReplacementLine(candidate, r) || r.area != area || r.address != address) return line;

  std::string out(area);
  out.append("  ").append(r.description);
  const std::string& marker = format.Format[kActiveAreaMarker];
  if (!marker.empty() && line.back() == marker[0]) {
    // The active mark stays the last character of the line.
    if (r.description.size() < kNewDescriptionWidth)
      out.append(kNewDescriptionWidth - r.description.size(), ' ');
    out.push_back(marker[0]);
  }
  index.replaced_flag = true;
  return out;
}

}  // namespace vk
