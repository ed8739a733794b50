// Two real varno runs started at once on one mailbox (the schedule's and
// the operator's): one converts, the other waits its turn or stops with
// its message; the lists are never interleaved.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_util.h"

namespace vk {
namespace {

using test::ReadFile;
using test::RunIn;
using test::TempDir;

using test::kVarno;

std::string ListsOf(const TempDir& t) {
  std::string all;
  for (const char* name : {"haupt.001", "haupt.002", "nachbar.001", "sonder.001"})
    all += std::string(name) + ":" + ReadFile(t / ("lists/" + std::string(name)));
  return all;
}

int MessageCount(const TempDir& t) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(t / "netmail"))
    n += e.path().extension() == ".msg";
  return n;
}

TEST(VarnoConcurrentTest, TwoRunsAtOnceNeverInterleave) {
  TempDir ref;
  std::filesystem::copy(std::string(VK_SOURCE_DIR) + "/examples", ref.path(),
                        std::filesystem::copy_options::recursive);
  ASSERT_EQ(RunIn(ref.path(), kVarno + " varno.ini").status, 0);
  const std::string want = ListsOf(ref);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir t;
    std::filesystem::copy(std::string(VK_SOURCE_DIR) + "/examples", t.path(),
                          std::filesystem::copy_options::recursive);
    // Both started together; each status is written where the test reads it.
    auto r = RunIn(t.path(), "(" + kVarno + " varno.ini >a.out 2>&1; echo $? >a.rc) & (" + kVarno +
                                 " varno.ini >b.out 2>&1; echo $? >b.rc) & wait");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string a = ReadFile(t / "a.rc"), b = ReadFile(t / "b.rc");
    for (const std::string* rc : {&a, &b}) EXPECT_TRUE(*rc == "0\n" || *rc == "2\n") << *rc;
    EXPECT_TRUE(a == "0\n" || b == "0\n");
    for (const char* out : {"a.out", "b.out"}) {
      const std::string text = ReadFile(t / out);
      if (ReadFile(t / (std::string(out, 1) + ".rc")) == "2\n") {
        EXPECT_NE(text.find("VARNO läuft schon für diese Mailbox"), std::string::npos) << text;
      }
    }
    EXPECT_EQ(ListsOf(t), want);
    // The replies converted once: one report netmail.
    EXPECT_EQ(MessageCount(t), MessageCount(ref));
  }
}

}  // namespace
}  // namespace vk
