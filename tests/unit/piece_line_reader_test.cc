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

// A piece's bytes under a label.
struct LineCase {
  const char* label;
  std::string bytes;
};

// The line ends that every reader of the pieces must take alike, also where
// they fall on the ends of 64 bytes and of the read buffer of `block` bytes.
std::vector<LineCase> LineEndCases(size_t block) {
  return {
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
      {"CR LF across the end of the buffer", EndAt(block - 1, "\r\n", block + 100)},
      {"CR as the last byte of the buffer and file", EndAt(block - 1, "\r", block)},
      {"a line longer than the buffer", "a\r\n" + std::string(2 * block + 5, 'z') + "\r\nb"},
  };
}

TEST(PieceLineReader, EveryLineWithItsPositionAndText) {
  constexpr size_t kBlock = size_t{1} << 20;  // a multiple of the reader's buffer
  std::string many;
  for (int i = 0; i < 40000; ++i)  // some 3 MB: lines cross every block end
    many += "AREA" + std::to_string(i) + std::string(static_cast<size_t>(i % 97), ' ') +
            (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  std::vector<LineCase> cases = LineEndCases(kBlock);
  cases.insert(
      cases.end(),
      {{"CR LF just after the 64th byte", EndAt(64, "\r\n", 200)},
       {"LF as the 128th byte", EndAt(127, "\n", 130)},
       {"line ends 64 bytes apart",
        EndAt(63, "\r", 200).replace(127, 1, "\r").replace(191, 1, "\n")},
       {"CR at the end of the buffer, then a line", EndAt(kBlock - 1, "\r", kBlock + 100)},
       {"a last line longer than the buffer", "a\n" + std::string(kBlock + 7, 'z')},
       {"3 MB of mixed lines", many}});
  TempDir dir;
  PieceLineReader reader;  // one reader for all, as the start uses it
  for (const LineCase& c : cases) {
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

namespace vk {
namespace {

// The start's pass as the lines and their texts give it: every line's
// start, and the lines whose last character other than a blank is a mark.
struct Index {
  std::vector<long long> starts;
  Lines marked;
};

Index ExpectedIndex(const std::string& bytes) {
  Index want;
  for (const auto& [start, text] : ExpectedLines(bytes)) {
    want.starts.push_back(start);
    if (MayBeMarked(text)) want.marked.emplace_back(start, text);
  }
  return want;
}

Index IndexOf(PieceLineReader& reader, const std::string& path) {
  Index got;
  reader.IndexLines(
      path,
      [&](long long at, uint64_t starts) {
        for (; starts != 0; starts &= starts - 1)
          got.starts.push_back(at + __builtin_ctzll(starts));
      },
      [&](long long start, std::string_view text) {
        got.marked.emplace_back(start, std::string(text));
      });
  return got;
}

TEST(PieceLineReader, IndexFindsEveryLineAndEveryLineEndingInAMark) {
  constexpr size_t kBlock = size_t{1} << 20;  // a multiple of the reader's buffer
  // Every byte value once before the blanks at a line's end: only the
  // four marks make it a marked line.
  std::string every_byte;
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    every_byte += "AREA x";
    every_byte += static_cast<char>(b);
    every_byte += std::string(static_cast<size_t>(b % 7), ' ') + "\r\n";
  }
  // Converter lines of some 50 bytes, every 7th marked, with the blanks of
  // their descriptions running over the ends of 64 bytes and of blocks.
  std::string many;
  for (int i = 0; i < 60000; ++i) {
    std::string line =
        "AREA" + std::to_string(i) + " Beschreibung " + std::to_string(i * 7919 % 1000);
    line.resize(line.size() + static_cast<size_t>(i % 41), ' ');
    if (i % 7 == 0) line += "*~#|"[i % 4];
    if (i % 11 == 0) line += std::string(static_cast<size_t>(i % 90), ' ');
    many += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  }
  // A mark whose blanks and line end lie `at` bytes on.
  const auto mark_then_blanks = [](size_t mark_at, size_t end_at, size_t n) {
    std::string s(n, 'x');
    s[mark_at] = '*';
    for (size_t i = mark_at + 1; i < end_at; ++i) s[i] = ' ';
    s.replace(end_at, 2, "\r\n");
    return s;
  };
  std::vector<LineCase> cases = LineEndCases(kBlock);
  cases.insert(cases.end(), {
      {"LF CR", "a\n\rb\n\r"},
      {"marked lines", "A desc *\r\nB desc*   \r\nC ~\nD |\rE #\r\n"},
      {"a mark alone, with blanks", "*\r\n   *  \r\n  \r\n"},
      {"two marks", "A desc **\r\n"},
      {"a mark, then text", "A * x\r\nB *\tx\r\n"},
      {"a mark, then a tab", "A desc *\t\r\n"},
      {"a mark, blanks, then text", "A *   x  \r\n"},
      {"a marked last line without end", "A desc\r\nB desc *  "},
      {"a marked line without any end", "B desc *"},
      {"a marked line after an empty one", "\r\n*\r\n"},
      {"every byte before the blanks", every_byte},
      {"a mark as the 64th byte, the end after it", mark_then_blanks(63, 64, 200)},
      {"a mark's blanks over the 64th byte", mark_then_blanks(40, 100, 200)},
      {"a mark's blanks over 64 bytes and more", mark_then_blanks(10, 190, 300)},
      {"a mark's blanks over the end of the buffer",
       mark_then_blanks(kBlock - 30, kBlock + 20, kBlock + 100)},
      {"a mark as the last byte of the buffer",
       mark_then_blanks(kBlock - 1, kBlock + 3, kBlock + 10)},
      {"a marked line longer than the buffer",
       "a\r\n" + std::string(kBlock + 5, 'z') + " *" + std::string(kBlock, ' ') + "\r\nb *"},
      {"3 MB of converter lines", many},
  });
  TempDir dir;
  PieceLineReader wide(true), narrow(false);
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.path() + "/piece.001";
    WriteFile(path, c.bytes);
    const Index want = ExpectedIndex(c.bytes);
    for (PieceLineReader* reader : {&wide, &narrow}) {
      SCOPED_TRACE(reader == &wide ? "wide" : "narrow");
      const Index got = IndexOf(*reader, path);
      ASSERT_EQ(got.starts, want.starts);
      ASSERT_EQ(got.marked.size(), want.marked.size());
      for (size_t i = 0; i < got.marked.size(); ++i) {
        ASSERT_EQ(got.marked[i].first, want.marked[i].first) << "marked line " << i + 1;
        ASSERT_EQ(got.marked[i].second, want.marked[i].second) << "marked line " << i + 1;
      }
    }
  }
}

}  // namespace
}  // namespace vk
