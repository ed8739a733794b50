// The character set of a reply told from the first bytes of the message,
// as reading its first lines from the file tells it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/message_reader.h"
#include "converter/scan.h"
#include "tests/test_util.h"

namespace vk {
namespace {

TEST(ReplyNamesUtf8InHead, SameAsReadingTheFile) {
  const std::string header(190, 'H');
  struct Case {
    const char* label;
    std::string text;
  };
  std::string twenty;
  for (int i = 0; i < 19; ++i) twenty += "Zeile\r";
  const std::vector<Case> cases = {
      {"UTF-8", header + "\001INTL 2:1/1 2:1/2\r\001CHRS: UTF-8 4\rText\r"},
      {"UTF8 in CHARSET", header + "\001CHARSET: utf8\rText\r"},
      {"another set", header + "\001CHRS: CP437 2\r\001CHRS: UTF-8 4\r"},
      {"none", header + "Text\rmehr\r"},
      {"after twenty lines", header + twenty + "\001CHRS: UTF-8 4\r"},
      {"on the twentieth line", header + twenty.substr(6) + "\001CHRS: UTF-8 4\r"},
      {"last line without an end", header + "x\r\001CHRS: UTF-8 4"},
      {"a CR in the header",
       std::string(100, 'H') + "\r" + std::string(89, 'H') + "\001CHRS: UTF-8 4\r"},
      {"a long line first", header + std::string(70'000, 'l') + "\r\001CHRS: UTF-8 4\r"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir t;
    test::WriteFile(t / "1.msg", c.text);
    const bool from_file = ReplyNamesUtf8(t / "1.msg");
    for (size_t head : {size_t{64} * 1024, size_t{200}, size_t{0}}) {
      const std::string bytes = c.text.substr(0, head);
      const int told = ReplyNamesUtf8InHead(bytes, bytes.size() == c.text.size());
      if (told >= 0) {
        EXPECT_EQ(told == 1, from_file) << head;
      }
    }
    // The whole of a message with short lines always tells.
    if (c.text.size() < 65'000) {
      EXPECT_GE(ReplyNamesUtf8InHead(c.text, true), 0);
    }
  }
}

}  // namespace
}  // namespace vk
