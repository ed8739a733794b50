/*
 * Checks stored netmail messages byte by byte, from single header fields up to whole files in a
 * temporary directory. A message is a header of fixed size, then control lines, text and a closing
 * NUL, and the expected bytes are put together in that order. File names follow from the highest
 * numbered message present, so the expected names depend on the files a test has created so far
 * and the order of its steps matters. Date and serial are passed in to the request writer, which
 * keeps its bytes the same on every run.
 */
#include "formats/stored_message.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/host/error.h"
#include "common/host/file_io.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The length is passed because the wanted bytes contain NULs, at which a string made from the
// pointer alone would end.
std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

// Low byte first, so 0x0183 becomes 83 01. It does not call EncodeWord, so the expected words do
// not come from the code under test.
std::string Word(unsigned v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// Reads back what Word writes. Where char is signed, bytes from 0x80 up would turn negative
// without the casts and spoil the result. The length is not checked, so both bytes must lie inside
// b.
unsigned WordAt(const std::string& b, size_t off) {
  return static_cast<unsigned char>(b[off]) | (static_cast<unsigned char>(b[off + 1]) << 8);
}

const LocalTime k19980305{1998, 3, 5, 9, 7, 3};

TEST(StoredMessageTest, TextFields) {
  // A value shorter than the field is closed by one NUL and filled with blanks: VARNO in 8 bytes
  // is 5 letters, a NUL and 2 blanks. From the full width on it is cut and no NUL follows, so
  // whoever reads a field must stop at its width.
  struct Case {
    const char* label;
    std::string value;
    size_t width;
    std::string want;
  } cases[] = {
      {"short", "VARNO", 8, Bytes("VARNO\0  ", 8)},
      {"empty", "", 4, Bytes("\0   ", 4)},
      {"one below the width: NUL, no blank", "abc", 4, Bytes("abc\0", 4)},
      {"the width: cut, no NUL", "abcd", 4, "abcd"},
      {"longer: cut, no NUL", "abcdefg", 4, "abcd"},
      {"CP437 bytes as they are", "\x84\x94", 4, Bytes("\x84\x94\0 ", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TextField(c.value, c.width), c.want);
  }
}

TEST(StoredMessageTest, DateTimeText) {
  // Nine characters of date, two blanks and eight of time make 19, and the NUL makes 20. The year
  // keeps its last two digits, so 2000 gives 00 and 2009 gives 09.
  struct Case {
    LocalTime t;
    std::string want;
  } cases[] = {
      {k19980305, Bytes("05 Mar 98  09:07:03\0", 20)},
      {{2026, 12, 31, 23, 59, 58}, Bytes("31 Dec 26  23:59:58\0", 20)},
      {{2000, 1, 1, 0, 0, 0}, Bytes("01 Jan 00  00:00:00\0", 20)},
      {{2009, 8, 21, 12, 0, 0}, Bytes("21 Aug 09  12:00:00\0", 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(DateTimeText(c.t), c.want);
    EXPECT_EQ(DateTimeText(c.t).size(), 20u);
  }
}

TEST(StoredMessageTest, NumberWordsAndAddressParts) {
  // NumberWord takes the leading digits and gives 0 where there are none.
  struct Case {
    const char* text;
    unsigned value;
  } cases[] = {{"0", 0},         {"5", 5},    {"240", 240}, {"256", 256},
               {"32767", 32767}, {"5.12", 5},  // the point part is not part of the node number
               {"", 0},          {"abc", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberWord(c.text), c.value);
    EXPECT_EQ(EncodeWord(c.value), Word(c.value));
  }
  EXPECT_EQ(EncodeWord(0x0183), Bytes("\x83\x01", 2));
  // The limit is 32767, although 16 bits would hold 65535. The number of twenty digits is too
  // large even for 64 bits and must end in the same RunError, not in a wrapped value.
  EXPECT_THROW(NumberWord("32768"), RunError);
  EXPECT_THROW(NumberWord("65535"), RunError);
  EXPECT_THROW(NumberWord("99999999999999999999"), RunError);
  EXPECT_THROW(EncodeWord(32768), RunError);

  EXPECT_EQ(AddressNetText("2:240/5"), "240");
  EXPECT_EQ(AddressNodeText("2:240/5"), "5");
  EXPECT_EQ(AddressNetText("2:246/1.12"), "246");
  EXPECT_EQ(AddressNodeText("2:246/1.12"), "1");
  // Without a slash there is no node part, and NumberWord turns the empty text into 0.
  EXPECT_EQ(AddressNodeText("2:246"), "");
}

TEST(StoredMessageTest, HeaderLayout) {
  StoredMessageHeader h;
  h.fromUserName = std::string(40, 'F');  // 36 or more: the whole field, no NUL
  h.toUserName = "Areafix";
  h.subject = "geheim";
  h.dateTime = DateTimeText(k19980305);
  h.destNode = 1;
  h.origNode = 5;
  h.origNet = 240;
  h.destNet = 300;
  h.Attribute = 0x0183;
  const std::string b = EncodeHeader(h);
  ASSERT_EQ(b.size(), kHeaderSize);
  std::string want = std::string(36, 'F');
  want += TextField("Areafix", 36);
  want += TextField("geheim", 72);
  want += Bytes("05 Mar 98  09:07:03\0", 20);
  // The text fields take 36 + 36 + 72 + 20 = 164 bytes, so these six words begin at offset 164;
  // with the 8 zero bytes and three more words the header comes to 190. The nodes stand
  // destination first but the nets origin first, and the four different values 1, 5, 240 and 300
  // would show a swap.
  want += Word(0) + Word(1) + Word(5) + Word(0) + Word(240) + Word(300);
  want += std::string(8, '\0');  // zones and points stay 0
  want += Word(0) + Word(0x0183) + Word(0);
  EXPECT_EQ(b, want);

  // One number out of range refuses the whole header; it is not cut down to fit its word.
  h.destNet = 40000;
  EXPECT_THROW(EncodeHeader(h), RunError);
}

TEST(StoredMessageTest, NextMessageNumber) {
  // The result is the highest number plus 1, but at least 2, which leaves 1.msg to the highwater
  // mark. Only leading digits count: 12abc.msg is 12 and gives 13, readme.msg is 0 and gives 2.
  struct Case {
    const char* label;
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    int want;
  } cases[] = {
      {"empty directory: never 1.msg", {}, {}, 2},
      {"the highwater mark alone", {"1.msg"}, {}, 2},
      {"one above the highest", {"1.msg", "2.msg", "17.msg"}, {}, 18},
      {"a name without number counts as 0", {"readme.msg"}, {}, 2},
      {"readme.msg does not change the result", {"readme.msg", "5.msg"}, {}, 6},
      {"0.msg", {"0.msg"}, {}, 2},
      {"upper case names", {"17.MSG", "3.Msg"}, {}, 18},
      {"leading zeros", {"007.msg"}, {}, 8},
      {"other extensions do not count", {"40.txt", "41.pkt", "3.msg"}, {}, 4},
      {"directories do not count", {"3.msg"}, {"90.msg"}, 4},
      {"hidden files do not count", {"3.msg", ".77.msg"}, {}, 4},
      {"digits then letters", {"12abc.msg"}, {}, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    for (const auto& f : c.files) WriteFile(t / f, "x");
    for (const auto& d : c.dirs) test::MakeDirs(t / d);
    EXPECT_EQ(NextMessageNumber(t.path()), c.want);
    EXPECT_EQ(NextMessageNumber(t.path() + "/"), c.want);
  }
  TempDir t;
  // A missing directory gives the same answer as an empty one, not an error.
  EXPECT_EQ(NextMessageNumber(t / "missing"), 2);
}

TEST(StoredMessageTest, WriteStoredMessageNamesAndExclusiveCreation) {
  TempDir t;
  StoredMessageHeader h;
  h.fromUserName = "VARNO";
  // Empty directory: 2.msg, and the bytes header + kludges + text + NUL.
  std::string p = WriteStoredMessage(t.path(), h, "\x01K\r", "text\r\n");
  EXPECT_EQ(p, t / "2.msg");
  EXPECT_EQ(ReadFile(p), EncodeHeader(h) + "\x01K\r" + "text\r\n" + std::string(1, '\0'));
  // One above the highest, never over an existing file.
  WriteFile(t / "17.msg", "old");
  // The directory ends in a slash here, and the returned path must not have a second one.
  p = WriteStoredMessage(t.path() + "/", h, "", "");
  EXPECT_EQ(p, t / "18.msg");
  EXPECT_EQ(ReadFile(p), EncodeHeader(h) + std::string(1, '\0'));
  EXPECT_EQ(ReadFile(t / "17.msg"), "old");
  // 19.msg taken by something the listing does not count (a directory, as
  // when the name was taken in the meantime): the next number is used.
  test::MakeDirs(t / "19.msg");
  // The highest counted number is still 18, so 19 is tried first; that name is taken and the
  // writer goes on to 20.
  p = WriteStoredMessage(t.path(), h, "", "x");
  EXPECT_EQ(p, t / "20.msg");
  EXPECT_TRUE(std::filesystem::is_directory(t / "19.msg"));
  // A DOS form netmail path with a drive letter.
  EXPECT_TRUE(test::Exists(WriteStoredMessage("C:" + t.path(), h, "", "")));
  // An unwritable netmail directory (a file where the directory should be).
  WriteFile(t / "plain", "");
  EXPECT_THROW(WriteStoredMessage(t / "plain", h, "", ""), RunError);
}

// The netmail directory is shared with the tosser: a link put under the
// aside names the writer takes next is never written through, the message
// is written under a name of its own and placed.
TEST(StoredMessageTest, AsideNamesTakenByLinksAreNotWrittenThrough) {
  TempDir t;
  test::MakeDirs(t / "net");
  WriteFile(t / "victim", "keep");
  // The names to come: the writer counts on from the name it gave last.
  const std::string probe = NewAsideHostPath(t / "net");
  // The digits after the last dash are the counter's present value, and std::stoi stops reading at
  // the dot of ".tmp". The links then occupy the 60 numbers that follow.
  const size_t dash = probe.rfind('-');
  const int last = std::stoi(probe.substr(dash + 1));
  const std::string head = probe.substr(0, dash + 1);
  for (int n = last + 1; n <= last + 60; ++n)
    std::filesystem::create_symlink(t / "victim", head + std::to_string(n) + ".tmp");
  StoredMessageHeader h;
  h.fromUserName = "KESTA";
  const std::string p = WriteStoredMessage(t / "net", h, "", "+BINKD\r");
  EXPECT_EQ(p, t / "net/2.msg");
  EXPECT_EQ(ReadFile(p), EncodeHeader(h) + "+BINKD\r" + std::string(1, '\0'));
  EXPECT_EQ(ReadFile(t / "victim"), "keep");
  // The link is still in its place, so the writer neither replaced it nor moved it to 2.msg.
  EXPECT_TRUE(std::filesystem::is_symlink(head + std::to_string(last + 1) + ".tmp"));
}

TEST(StoredMessageTest, RequestMessageBytes) {
  TempDir t;
  WriteFile(t / "1.msg", "highwater");
  // The sender's address is spread over the message: net and node go into header words, INTL names
  // the node without its point, FMPT gives the point and MSGID the full address. The text has no
  // line end of its own and gets CR LF before the closing NUL.
  const std::string p = WriteRequestMessage(
      t.path(),
      {"240", "1", "2:240/1", "2:240/5", "7", "2:240/5.7", "KESTA 1.40", "Test Sysop", "Areafix",
       "SECRET", "+FIDO.GER\r%LIST\r\r\r--- KESTA 1.40"},
      k19980305, "1a2b3c4d");
  EXPECT_EQ(p, t / "2.msg");
  std::string want =
      TextField("Test Sysop", 36) + TextField("Areafix", 36) + TextField("SECRET", 72);
  want += Bytes("05 Mar 98  09:07:03\0", 20);
  // timesRead, destNode, origNode, cost, origNet, destNet
  want += Word(0) + Word(1) + Word(5) + Word(0) + Word(240) + Word(240);
  want += std::string(10, '\0') + Word(0x0183) + Word(0);
  want +=
      "\x01"
      "INTL 2:240/1 2:240/5\r";
  // The literal is split because a hex escape takes in all the hex digits after it: joined to
  // FMPT, the F would become part of the number.
  want +=
      "\x01"
      "FMPT 7\r";
  want +=
      "\x01"
      "MSGID: 2:240/5.7 1a2b3c4d\r";
  want +=
      "\x01"
      "PID: KESTA 1.40\r";
  want += "+FIDO.GER\r%LIST\r\r\r--- KESTA 1.40\r\n";
  want += '\0';
  const std::string got = ReadFile(p);
  EXPECT_EQ(got, want);

  // The numbers stand where a real tosser reads them: crashmail's stored
  // request from 2:240/5 to 2:240/1 carries the same words there.
  const std::string real = ReadFile("/work/shared/realworld/msg/crashmail_netmail/2.msg");
  // The comparison is made only when at least a whole header was read.
  if (real.size() >= kHeaderSize) {
    // The text fields end at 164, which makes these destNode, origNode, origNet and destNet. The
    // words at 164 and 170, timesRead and cost, are not compared.
    for (size_t off : {166u, 168u, 172u, 174u}) {
      SCOPED_TRACE(off);
      EXPECT_EQ(WordAt(got, off), WordAt(real, off));
    }
  }
}

TEST(StoredMessageTest, RequestOfANodeWithoutPoint) {
  TempDir t;
  // The empty point is written as 0, both in FMPT and as ".0" added to the address in MSGID.
  const std::string p = WriteRequestMessage(
      t.path(),
      {"240", "1", "2:240/1", "2:246/1", "", "2:246/1", "KESTA", "Op", "Areafix", "pw", "%LIST"},
      k19980305, "99999999");
  const std::string b = ReadFile(p);
  const std::string text = b.substr(kHeaderSize);
  EXPECT_EQ(text,
            "\x01INTL 2:240/1 2:246/1\r\x01"
            "FMPT 0\r\x01MSGID: 2:246/1.0 99999999\r\x01PID: KESTA\r"
            "%LIST\r\n" +
                std::string(1, '\0'));
  EXPECT_EQ(WordAt(b, 168), 1u);    // origNode
  EXPECT_EQ(WordAt(b, 172), 246u);  // origNet
  // A node number above 32767 cannot be written: no message is left.
  EXPECT_THROW(WriteRequestMessage(t.path(),
                                   {"240", "40000", "2:240/40000", "2:246/1", "0", "2:246/1.0",
                                    "KESTA", "Op", "Areafix", "pw", "%LIST"},
                                   k19980305, "12345678"),
               RunError);
  // The first request took 2.msg, so 3.msg is the name the refused one would have had.
  EXPECT_FALSE(test::Exists(t / "3.msg"));
}

TEST(StoredMessageTest, RandomSerial) {
  // One random serial would prove little; 200 of them put 1600 characters to the test. The digit 0
  // is not among those allowed.
  for (int i = 0; i < 200; ++i) {
    const std::string s = RandomSerial();
    ASSERT_EQ(s.size(), 8u);
    for (char c : s) ASSERT_NE(std::string("123456789abcdef").find(c), std::string::npos) << s;
  }
}

TEST(StoredMessageTest, ReportMessageBytes) {
  TempDir t;
  test::MakeDirs(t / "net");
  WriteFile(t / "net/4.msg", "reply");
  // The run summary opens with a line of two CR characters.
  WriteFile(t / "reject.txt",
            CrLf({"5 rejected line", "\r\r", " VARNO", "Node 2:240/1 : 1 File(s) generated."}));
  const std::string p = WriteReportMessage(t / "net", "Hans Muster", t / "reject.txt", k19980305);
  EXPECT_EQ(p, t / "net/5.msg");
  std::string want =
      TextField("VARNO", 36) + TextField("Hans Muster", 36) + TextField("Reject-Liste", 72);
  want += Bytes("05 Mar 98  09:07:03\0", 20);
  // The 22 zero bytes are six number words, 8 bytes of zones and points and one more word: a
  // report carries no addresses.
  want += std::string(22, '\0') + Word(0x0080) + Word(0);
  // A lone CR comes out as a full line end. The two CRs and the end of their own line thus give
  // three empty lines for one line of the source.
  want += CrLf({"5 rejected line", "", "", "", " VARNO", "Node 2:240/1 : 1 File(s) generated."});
  want += '\0';
  EXPECT_EQ(ReadFile(p), want);

  WriteFile(t / "three.txt", CrLf({"a", "b", "c"}));
  // This message becomes 6.msg, after 5.msg above, which is why 7.msg is the name looked for after
  // the failure below.
  const std::string b = ReadFile(WriteReportMessage(t / "net", "Op", t / "three.txt", k19980305));
  EXPECT_EQ(b.substr(kHeaderSize), CrLf({"a", "b", "c"}) + std::string(1, '\0'));
  // Byte 01 opens the control lines of a request; a report has none.
  EXPECT_EQ(b.find('\x01'), std::string::npos);

  // An unreadable reject file leaves no message behind.
  EXPECT_THROW(WriteReportMessage(t / "net", "Op", t / "missing.txt", k19980305), RunError);
  EXPECT_FALSE(test::Exists(t / "net/7.msg"));
}

}  // namespace
}  // namespace vk
