// The real varno on faults that once stopped every later run or the
// program itself: a file of a list base's own name, and a wait longer than
// the clock can count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/test_util.h"

namespace vk {
namespace {

using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

using test::kVarno;

void CopyExamples(const TempDir& t) {
  std::filesystem::copy(std::string(VK_SOURCE_DIR) + "/examples", t.path(),
                        std::filesystem::copy_options::recursive);
}

// The example configuration with `key` set to `value`.
void SetKey(const TempDir& t, const std::string& key, const std::string& value) {
  const std::string ini = ReadFile(t / "varno.ini");
  WriteFile(t / "varno.ini",
            std::regex_replace(ini, std::regex("\n" + key + " [^\r\n]*"), "\n" + key + " " + value,
                               std::regex_constants::format_first_only));
}

TEST(VarnoFaultsTest, AFileOfTheListBaseNameDoesNotStopTheRun) {
  struct Case {
    const char* label;
    std::string bytes;
  } cases[] = {{"empty, as a killed probe left it", ""}, {"with text", "irgendwas\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    CopyExamples(t);
    WriteFile(t / "lists/haupt", c.bytes);
    auto r = RunIn(t.path(), kVarno + " varno.ini");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Pfad oder Dateiname nicht korrekt"), std::string::npos) << r.out;
    EXPECT_TRUE(test::Exists(t / "lists/haupt.002"));
    EXPECT_EQ(ReadFile(t / "lists/haupt"), c.bytes);
    // The probe leaves nothing behind.
    for (const auto& e : std::filesystem::directory_iterator(t / "lists"))
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
  }
}

TEST(VarnoFaultsTest, AWaitLongerThanTheClockCounts) {
  TempDir t;
  CopyExamples(t);
  SetKey(t, "WAIT_AFTER", "9999999999");
  // The key "n" answers the cross-check's question at once.
  auto r = RunIn(t.path(), kVarno + " varno.ini", "n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("(Warte 9999999999 Sek. oder Taste drücken)"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

// The mailbox's directories may be writable by the mailer's group: a link
// put under a name the run writes beside the reject file (the marker and
// the journal written aside, the run's lock) is never written through and
// never makes the run create what it leads to. A link under a name written
// aside gets a fresh name or stops that one run, whose successor converts;
// a link as the lock is replaced by the lock file.
TEST(VarnoFaultsTest, LinksUnderTheRunsNamesAreNotWrittenThrough) {
  enum Kind { kSymbolic, kHard, kDangling };
  struct Case {
    const char* label;
    const char* name;
    Kind kind;
    int first_status;  // of the run that finds the link
  } cases[] = {
      {"symbolic link at the marker's aside name", "varno.scn.new", kSymbolic, 1},
      {"hard link at the marker's aside name", "varno.scn.new", kHard, 1},
      {"symbolic link at the journal's aside name", ".varno.jrn.tmp", kSymbolic, 0},
      {"hard link at the journal's aside name", ".varno.jrn.tmp", kHard, 0},
      {"link to nothing as the lock", "varno.lck", kDangling, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    CopyExamples(t);
    const std::string victim = t / "victim";
    if (c.kind != kDangling) WriteFile(victim, "keep");
    if (c.kind == kHard)
      std::filesystem::create_hard_link(victim, t / c.name);
    else
      std::filesystem::create_symlink(victim, t / c.name);
    auto r = RunIn(t.path(), kVarno + " varno.ini");
    EXPECT_EQ(r.status, c.first_status) << r.out << r.err;
    if (c.kind == kDangling) {
      EXPECT_FALSE(std::filesystem::exists(victim));
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(t / c.name)));
      continue;
    }
    EXPECT_EQ(ReadFile(victim), "keep");
    if (r.status != 0) r = RunIn(t.path(), kVarno + " varno.ini");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_TRUE(test::Exists(t / "lists/haupt.001"));
    EXPECT_TRUE(std::regex_search(ReadFile(t / "varno.scn"), std::regex(R"(^\d{10}\r\n)")));
  }
}

}  // namespace
}  // namespace vk
