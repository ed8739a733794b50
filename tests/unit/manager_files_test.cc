// The manager's small files and plans: mailbox blocks, request plans and
// bodies, the colour file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "common/host/error.h"
#include "common/host/file_system.h"
#include "manager/colour_file.h"
#include "formats/mailbox_blocks.h"
#include "manager/request_plan.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::TempDir;

// A block opens at a line whose first word is Name, and the three lines after it give own address,
// uplink and password by position: Adresse and Own fill the same field. Lines between blocks are
// skipped, and the Inter line ends the reading, so Name Ignored yields no block.
TEST(MailboxBlocksTest, BlocksValuesAndEnd) {
  TempDir t;
  test::WriteFile(t / "box.cfg",
                  CrLf({"; comment", "Name      Hans Muster  ", "Adresse   2:240/99", "Uplink    2:240/5",
                        "Passwort  GEHEIM", "Other line", "Name Second", "Own 2:240/99.3", "Up 2:240/10",
                        "Pw", "Inter stop here", "Name Ignored", "x 1", "y 2", "z 3"}));
  auto blocks = ReadMailboxBlocks(t / "box.cfg");
  ASSERT_TRUE(blocks.has_value());
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_EQ((*blocks)[0].user_name, "Hans Muster  ");  // trailing blanks kept
  EXPECT_EQ((*blocks)[0].own_address, "2:240/99");
  EXPECT_EQ((*blocks)[0].password, "GEHEIM");
  EXPECT_EQ((*blocks)[1].password, "Pw");  // no blank: the whole line
  // The lookup goes by uplink address and returns a pointer into the vector, so the vector must
  // outlive the result.
  EXPECT_EQ(FindBlock(*blocks, "2:240/10"), &(*blocks)[1]);
  EXPECT_EQ(FindBlock(*blocks, "2:240/11"), nullptr);
  // A missing file gives an empty optional, distinct from a file without blocks.
  EXPECT_FALSE(ReadMailboxBlocks(t / "none.cfg").has_value());

  // A file without an end line is read to its end; a block cut short by
  // the end of the file has empty values; more than 10 blocks keep 10.
  std::vector<std::string> many;
  // The tenth block comes from i = 9, hence the uplink 2:2/9 expected at the back.
  for (int i = 0; i < 12; ++i) {
    many.push_back("Name N" + std::to_string(i));
    many.push_back("A 2:1/" + std::to_string(i));
    many.push_back("U 2:2/" + std::to_string(i));
    many.push_back("P p");
  }
  // This thirteenth block lies past the limit of 10, so the cut-short case needs its own file,
  // short.cfg.
  many.push_back("Name Short");
  test::WriteFile(t / "many.cfg", CrLf(many));
  auto m = ReadMailboxBlocks(t / "many.cfg");
  ASSERT_EQ(m->size(), 10u);
  EXPECT_EQ(m->back().uplink_address, "2:2/9");
  test::WriteFile(t / "short.cfg", "Name Short\r\nA x\r\n");
  auto s = ReadMailboxBlocks(t / "short.cfg");
  ASSERT_EQ(s->size(), 1u);
  EXPECT_EQ(s->front().uplink_address, "");
}

// The number in a marked entry selects its request line: 1 gives "+A", 2 gives "+Q, R", 3 gives
// "-R", and 0 gives none. A new request starts when the uplink changes between marked entries, so
// X, Y, X makes three requests. In these cases the version follows KESTA only in a first request
// of one line.
TEST(RequestPlanTest, RunsOfOneUplinkAndProgramIdentification) {
  struct Case {
    const char* label;
    std::vector<MarkedEntry> marked;
    std::vector<PlannedRequest> want;
  } cases[] = {
      {"P and Q of X, then R of Y",
       {{"X", "P", 1}, {"X", "Q", 2}, {"Y", "R", 3}},
       {{"X", "+P\r+Q, R\r", "KESTA"}, {"Y", "-R\r", "KESTA"}}},
      {"unsubscribe then subscribe",
       {{"X", "A", 3}, {"Y", "B", 1}},
       {{"X", "-A\r", "KESTA 1.40"}, {"Y", "+B\r", "KESTA"}}},
      {"one uplink separated by another",
       {{"X", "A", 1}, {"Y", "B", 1}, {"X", "C", 3}},
       {{"X", "+A\r", "KESTA 1.40"}, {"Y", "+B\r", "KESTA"}, {"X", "-C\r", "KESTA"}}},
      {"unmarked entries do not split a run",
       {{"X", "A", 1}, {"Y", "B", 0}, {"X", "C", 1}},
       {{"X", "+A\r+C\r", "KESTA"}}},
      {"nothing marked", {{"X", "A", 0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto got = PlanRequests(c.marked);
    // The sizes must match before the loop, which indexes the expected list by the position in the
    // result.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].uplink, c.want[i].uplink);
      EXPECT_EQ(got[i].lines, c.want[i].lines);
      EXPECT_EQ(got[i].program_id, c.want[i].program_id);
    }
  }
  // The flag fills one line of the body with %LIST; without it that line stays, but empty.
  EXPECT_EQ(RequestBody("+A\r+B\r", true), "+A\r+B\r%LIST\r\r--- KESTA 1.40");
  EXPECT_EQ(RequestBody("+A\r", false), "+A\r\r\r--- KESTA 1.40");
}

TEST(ColourFileTest, ReadWriteAndInvalidFiles) {
  TempDir t;
  // Either kind of slash ends the directory part, which is kept; only the file name is replaced.
  EXPECT_EQ(ColourFilePath("C:\\FIDO\\varno.ini"), "C:\\FIDO\\kesta.col");
  EXPECT_EQ(ColourFilePath("/home/op/varno.ini"), "/home/op/kesta.col");
  EXPECT_EQ(ColourFilePath("varno.ini"), "kesta.col");

  const std::string path = t / "kesta.col";
  ColourValues v;
  EXPECT_FALSE(ReadColourFile(path, v));  // no file
  // A negative number puts its sign where the others have a leading blank, and it must survive the
  // round trip.
  WriteColourFile(path, {289, 117, 332, 298, -3});
  EXPECT_EQ(test::ReadFile(path), " 289\r\n 117\r\n 332\r\n 298\r\n-3\r\n");
  ASSERT_TRUE(ReadColourFile(path, v));
  EXPECT_EQ(v, (ColourValues{289, 117, 332, 298, -3}));

  // One bad value among five, or fewer than five values, rejects the whole file. Zero is refused
  // although -3 is accepted above.
  struct Case {
    const char* label;
    std::string text;
  } bad[] = {
      {"a zero", " 0\r\n 1\r\n 2\r\n 3\r\n 4\r\n"},
      {"short", " 1\r\n 2\r\n"},
      {"text", "rot\r\n 1\r\n 2\r\n 3\r\n 4\r\n"},
      {"huge", " 99999999999\r\n 1\r\n 2\r\n 3\r\n 4\r\n"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.label);
    test::WriteFile(path, c.text);
    EXPECT_FALSE(ReadColourFile(path, v));
  }
}

TEST(ColourFileTest, SavingOnAFullDiskKeepsTheOldFile) {
  TempDir t;
  const std::string path = t / "kesta.col";
  // The old and new values differ in the first and last line, so a partly replaced file would
  // match neither text.
  const std::string old = " 286\r\n 117\r\n 332\r\n 298\r\n 280\r\n";
  // Each round fails the next write in turn, until a round finishes without reaching write n; the
  // number of writes need not be known.
  for (long long n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    test::WriteFile(path, old);
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailWrite(n, ENOSPC);
    FileSystem* before = InstallFileSystem(&faulty);
    bool failed = false;
    try {
      WriteColourFile(path, {289, 117, 332, 298, 287});
    } catch (const RunError& e) {
      failed = e.number() == kErrDiskFull;
    }
    // The faulty file system lives only for this round, so the previous one must be back before it
    // is destroyed.
    InstallFileSystem(before);
    // Only the colour file itself: no aside file stays.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(t.path())) ++files;
    EXPECT_EQ(files, 1u);
    if (!faulty.fired()) {
      EXPECT_EQ(test::ReadFile(path), " 289\r\n 117\r\n 332\r\n 298\r\n 287\r\n");
      break;
    }
    // A failed write must reach the caller as the disk-full error; any other error number leaves
    // the flag false.
    EXPECT_TRUE(failed);
    EXPECT_EQ(test::ReadFile(path), old);
  }
}

}  // namespace
}  // namespace vk
