// Lines read where they stand in a reader's buffer: the views give the
// lines, cut marks and counts that the copying reads give, also where a
// line or its line end crosses the blocks read from the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/host/file_io.h"
#include "converter/message_reader.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;
using test::WriteFile;

struct Line {
  std::string text;
  bool cut;
};

// The texts that cross the 64 KB blocks in every way: a line end at the
// last byte of a block, a CR there with its LF in the next block, a line
// that fills more than a block, one just at the reader's limit, one past it
// whose end comes in the same block.
std::vector<std::pair<const char*, std::string>> Texts() {
  const size_t block = 64 * 1024;
  std::string filler;
  for (int i = 0; filler.size() < 3 * block; ++i)
    filler += "AREA" + std::to_string(i) + " Beschreibung der Area\r\n";
  return {
      {"short lines", filler},
      {"CR at a block's last byte", std::string(block - 1, 'a') + "\r\nb\r\n"},
      {"CR LF across two blocks", std::string(block - 2, 'a') + "\r\n\r\nnext"},
      {"bare LF and bare CR", "one\ntwo\rthree\r\n\nfour"},
      {"a line of more than a block", std::string(block + 10, 'x') + "\r\ny"},
      {"a line at the limit", std::string(MessageReader::kMaxLineLength, 'x') + "\r\ny\r\n"},
      {"a line just past the limit",
       std::string(100, 'z') + "\r" + std::string(MessageReader::kMaxLineLength + 5, 'x') +
           "\rafter\r"},
      {"no line end", "last"},
      {"empty", ""},
  };
}

TEST(LineViews, MessageReaderViewsAreItsLines) {
  TempDir t;
  for (const auto& [label, text] : Texts()) {
    for (const bool utf8 : {false, true}) {
      SCOPED_TRACE(std::string(label) + (utf8 ? ", UTF-8" : ""));
      WriteFile(t / "m.msg", text);
      long long copied_count = 0, viewed_count = 0;
      std::vector<Line> copied, viewed;
      MessageReader a(copied_count);
      a.OpenHost(t / "m.msg");
      a.ConvertFromUtf8(utf8);
      while (a.HasMore()) {
        std::string l = a.ReadLine();
        copied.push_back({l, a.LastLineCut()});
      }
      MessageReader b(viewed_count);
      b.OpenHost(t / "m.msg");
      b.ConvertFromUtf8(utf8);
      std::string_view v;
      while (b.HasMore()) {
        b.ReadLineView(v);
        viewed.push_back({std::string(v), b.LastLineCut()});
        // A line given back comes again, as the pattern mode does.
        if (viewed.size() == 2) {
          b.PutBack(std::string(v));
          b.ReadLineView(v);
          ASSERT_EQ(std::string(v), viewed.back().text);
        }
      }
      EXPECT_EQ(copied_count, viewed_count);
      ASSERT_EQ(copied.size(), viewed.size());
      for (size_t i = 0; i < copied.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(copied[i].text.size(), MessageReader::kMaxLineLength);
        EXPECT_EQ(copied[i].text, viewed[i].text);
        EXPECT_EQ(copied[i].cut, viewed[i].cut);
      }
    }
  }
}

TEST(LineViews, ALineLongerThanTheLimitIsCutWhereverItsEndStands) {
  TempDir t;
  const size_t limit = MessageReader::kMaxLineLength;
  // Past the limit by a few bytes or by a block, after lines that put its
  // start anywhere in a block.
  for (const size_t before : {size_t{0}, size_t{1}, size_t{4000}, size_t{60000}}) {
    for (const size_t over : {size_t{1}, size_t{3000}, size_t{70000}}) {
      SCOPED_TRACE(std::to_string(before) + " + " + std::to_string(over));
      WriteFile(t / "m.msg", std::string(before, 'a') + "\r" + std::string(limit + over, 'x') +
                                 "\rnext\r");
      long long count = 0;
      MessageReader r(count);
      r.OpenHost(t / "m.msg");
      EXPECT_EQ(r.ReadLine(), std::string(before, 'a'));
      EXPECT_EQ(r.ReadLine(), std::string(limit, 'x'));
      EXPECT_TRUE(r.LastLineCut());
      EXPECT_EQ(r.ReadLine(), "next");
      EXPECT_FALSE(r.LastLineCut());
    }
  }
}

TEST(LineViews, InFileViewsAreItsLines) {
  TempDir t;
  for (const auto& [label, text] : Texts()) {
    SCOPED_TRACE(label);
    WriteFile(t / "list.vrl", text);
    std::vector<std::string> copied, viewed;
    InFile a;
    a.OpenHost(t / "list.vrl");
    for (std::string l; a.ReadLine(l);) copied.push_back(l);
    InFile b;
    b.OpenHost(t / "list.vrl");
    for (std::string_view v; b.ReadLineView(v);) viewed.emplace_back(v);
    EXPECT_EQ(copied, viewed);
  }
}

}  // namespace
}  // namespace vk
