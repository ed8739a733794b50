// The piece reader of the start: every line with its real position and its
// text, whatever the line ends and wherever they fall in its blocks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "manager/area_table.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;
using test::WriteFile;

using Lines = std::vector<std::pair<long long, std::string>>;

// The lines as the list splitter finds them, each with its text up to its
// line end.
Lines ExpectedLines(const std::string& bytes) {
  Lines lines;
  LineSplitter split;
  split.Feed(bytes.data(), bytes.size(), [&](long long start) {
    const size_t end = bytes.find_first_of("\r\n", static_cast<size_t>(start));
    const size_t stop = end == std::string::npos ? bytes.size() : end;
    lines.emplace_back(start, bytes.substr(static_cast<size_t>(start), stop - static_cast<size_t>(start)));
  });
  return lines;
}

Lines ReadLines(PieceLineReader& reader, const std::string& path) {
  Lines lines;
  reader.Scan(path, [&](long long start, std::string_view text) {
    lines.emplace_back(start, std::string(text));
  });
  return lines;
}

// `n` bytes of "x" with the line end `end` so that it begins at byte `at`.
std::string EndAt(size_t at, const std::string& end, size_t n) {
  std::string s(n, 'x');
  s.replace(at, end.size(), end);
  return s;
}

TEST(PieceLineReader, EveryLineWithItsPositionAndText) {
  constexpr size_t kBlock = size_t{1} << 20;  // a multiple of the reader's buffer
  std::string many;
  for (int i = 0; i < 40000; ++i)  // some 3 MB: lines cross every block end
    many += "AREA" + std::to_string(i) + std::string(static_cast<size_t>(i % 97), ' ') +
            (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  struct Case {
    const char* label;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"CR LF", "ab\r\ncd\r\n"},
      {"LF only", "ab\ncd\nef\n"},
      {"bare CR", "ab\rcd\r"},
      {"mixed ends", "a\r\nbb\ncc\rd"},
      {"last line without end", "ab\r\ncd"},
      {"empty lines", "\r\n\r\n\n"},
      {"empty file", ""},
      {"CR CR LF", "a\r\r\nb"},
      {"no line end at all", std::string(200, 'y')},
      {"CR LF across the 64th byte", EndAt(63, "\r\n", 200)},
      {"CR LF just after the 64th byte", EndAt(64, "\r\n", 200)},
      {"LF as the 128th byte", EndAt(127, "\n", 130)},
      {"line ends 64 bytes apart", EndAt(63, "\r", 200).replace(127, 1, "\r").replace(191, 1, "\n")},
      {"CR LF across the end of the buffer", EndAt(kBlock - 1, "\r\n", kBlock + 100)},
      {"CR at the end of the buffer, then a line", EndAt(kBlock - 1, "\r", kBlock + 100)},
      {"CR as the last byte of the buffer and file", EndAt(kBlock - 1, "\r", kBlock)},
      {"a line longer than the buffer", "a\r\n" + std::string(2 * kBlock + 5, 'z') + "\r\nb"},
      {"a last line longer than the buffer", "a\n" + std::string(kBlock + 7, 'z')},
      {"3 MB of mixed lines", many},
  };
  TempDir dir;
  PieceLineReader reader;  // one reader for all, as the start uses it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.path() + "/piece.001";
    WriteFile(path, c.bytes);
    const Lines got = ReadLines(reader, path);
    const Lines want = ExpectedLines(c.bytes);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].first, want[i].first) << "line " << i + 1;
      ASSERT_EQ(got[i].second, want[i].second) << "line " << i + 1;
    }
  }
}

}  // namespace
}  // namespace vk
