#include "common/host/file_io.h"

#include <gtest/gtest.h>

#include "common/host/console.h"
#include "common/host/error.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;

TEST(InFileTest, LineEndsOffsetsAndBlockBoundaries) {
  TempDir t;
  // A CR LF pair that straddles the 64 KiB read block, bare CR, bare LF,
  // an empty line and a last line without an end.
  std::string big(65535, 'a');
  test::WriteFile(t / "f.txt", big + "\r\nb\rc\nd\r\n\r\nlast");
  InFile f(t / "F.TXT");
  std::string line;
  std::vector<std::string> got;
  std::vector<long long> offsets;
  for (;;) {
    offsets.push_back(f.Tell());
    if (!f.ReadLine(line)) break;
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{big, "b", "c", "d", "", "last"}));
  EXPECT_EQ(offsets[1], 65537);
  EXPECT_EQ(offsets[2], 65539);
  f.Seek(offsets[3]);
  ASSERT_TRUE(f.ReadLine(line));
  EXPECT_EQ(line, "d");
  char buf[3];
  f.Seek(1);
  EXPECT_EQ(f.Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "aaa");
  EXPECT_FALSE(f.AtEnd());

  EXPECT_THROW(InFile(t / "missing.txt"), RunError);
  EXPECT_THROW(InFile(t.path()), RunError);
}

TEST(OutFileTest, ModesAndWriteLineToFile) {
  TempDir t;
  WriteLineToFile(t / "r.txt", WriteMode::kCreate, "one");
  WriteLineToFile(t / "r.txt", WriteMode::kAppend, "two");
  EXPECT_EQ(test::ReadFile(t / "r.txt"), "one\r\ntwo\r\n");
  WriteLineToFile(t / "r.txt", WriteMode::kCreate, "new");
  EXPECT_EQ(test::ReadFile(t / "r.txt"), "new\r\n");
  OutFile f;
  EXPECT_FALSE(f.OpenHost(t / "r.txt", WriteMode::kCreateNew));
  EXPECT_THROW(WriteLineToFile(t / "no/dir/x.txt", WriteMode::kAppend, "x"), RunError);
  try {
    WriteLineToFile("", WriteMode::kAppend, "x");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_NE(e.number(), 0);
  }
  EXPECT_TRUE(RemoveFile(t / "R.TXT"));
  EXPECT_FALSE(PathExists(t / "r.txt"));
}

TEST(ConsoleTest, PipeOutputHasNoEscapes) {
  std::string out;
  Console c([&](std::string_view s) { out.append(s); }, false, true);
  c.SetColour(12);
  c.Print("VARNO ");
  c.GotoColumn(25);
  c.Print(std::string("x\x1b[2J\x01", 6));
  c.EndLine();
  c.Print("name, ");
  c.MoveBack(2);
  c.Print(" ");
  c.EndLine();
  c.WriteAtRow(75, 1, " 3", 11);  // left out when not a terminal
  c.ClearScreen();
  EXPECT_EQ(out, "VARNO                   x\u2190[2J\u263a\nname  \n");
}

TEST(ConsoleTest, TerminalOutputUsesColoursAndRows) {
  std::string out;
  Console c([&](std::string_view s) { out.append(s); }, true, true, 25);
  c.SetColour(14);
  c.PrintLine("Kopf");
  c.SetColour(7);
  c.PrintLine("row 2");
  c.PrintLine("row 3");
  out.clear();
  c.WriteAtRow(75, 2, " 4", 11);
  EXPECT_EQ(out, "\x1b" "7\x1b[2A\x1b[75G\x1b[0;1;36;40m 4\x1b[0;37;40m\x1b" "8");
  EXPECT_EQ(c.Row(), 4);
}

}  // namespace
}  // namespace vk
