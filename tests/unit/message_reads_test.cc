// A stored message read as the file system hands out its bytes: the lines
// are the same however few bytes each read of the file gives, and a
// message that its first read brings whole, up to its NUL, is read once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/host/file_io.h"
#include "common/host/file_system.h"
#include "converter/message_reader.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

// Hands out at most `most` bytes a read (0: as many as asked for) and
// counts the reads.
class FewBytesARead : public ForwardingFileSystem {
 public:
  FewBytesARead(FileSystem& base, size_t most) : ForwardingFileSystem(base), most_(most) {}
  long long ReadBytes(int handle, char* buf, size_t n) override {
    ++reads;
    return ForwardingFileSystem::ReadBytes(handle, buf, most_ == 0 ? n : std::min(n, most_));
  }
  int reads = 0;

 private:
  size_t most_;
};

struct Line {
  std::string text;
  bool cut;
  bool operator==(const Line&) const = default;
};

// The lines of the stored message `bytes` as the scan reads them: its
// first bytes peeked at, then views; `reads` gets the reads of the file.
std::vector<Line> LinesOf(const std::string& bytes, size_t most, int* reads = nullptr) {
  test::Twin twin;
  twin.fs.PutFile("/m.msg", bytes);
  FewBytesARead few(twin.fs, most);
  test::InstalledFileSystem in(&few);
  long long count = 0;
  MessageReader reader(count);
  reader.OpenStoredMessage("/m.msg", 190);
  std::vector<Line> lines;
  lines.push_back({std::string(reader.Peek(300)), false});
  std::string_view view;
  while (reader.HasMore()) {
    reader.ReadLineView(view);
    lines.push_back({std::string(view), reader.LastLineCut()});
  }
  reader.Close();
  if (reads) *reads = few.reads;
  return lines;
}

TEST(MessageReads, TheSameLinesHoweverFewBytesAReadBrings) {
  const std::string header(190, '\0');
  std::string many;
  for (int i = 0; many.size() < 200 * 1024; ++i)
    many += "+AREA" + std::to_string(i) + " Beschreibung\r";
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"a short message", header + "\x01INTL 2:240/5 2:240/1\rHallo\r+EINS Text\r" + '\0'},
      {"bytes behind the NUL", header + "Hallo\r+EINS Text\r" + '\0' + "+JUNK Text\r"},
      {"no NUL", header + "Hallo\r+EINS Text"},
      {"a message of several blocks", header + many + '\0' + "junk"},
      {"a line past the limit",
       header + "a\r" + std::string(MessageReader::kMaxLineLength + 3, 'x') + "\rb\r" + '\0'},
      {"only the header", header},
  };
  for (const auto& c : cases) {
    const std::vector<Line> whole = LinesOf(c.bytes, 0);
    for (const size_t most : {1, 7, 189, 191, 4096, 65535}) {
      SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(most) + " bytes a read");
      EXPECT_EQ(LinesOf(c.bytes, most), whole);
    }
  }
}

TEST(MessageReads, AMessageBroughtWholeByItsFirstReadIsReadOnce) {
  const std::string header(190, '\0');
  const struct {
    const char* label;
    std::string bytes;
    int reads;
  } cases[] = {
      {"ended by its NUL", header + "Hallo\r+EINS Text\r" + '\0', 1},
      {"bytes behind the NUL", header + "Hallo\r" + '\0' + "junk", 1},
      // Without the NUL only a read that finds nothing more tells the end.
      {"no NUL", header + "Hallo\r+EINS Text\r", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    int reads = 0;
    LinesOf(c.bytes, 0, &reads);
    EXPECT_EQ(reads, c.reads);
  }
}

}  // namespace
}  // namespace vk
