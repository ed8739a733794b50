// The last-scan marker between runs of the real varno: a reply that the
// tosser stores in the minute of a run, or while the run waits for the
// operator's editor, is converted by the next run; a reply converted once
// is not converted again unless the operator asks; the marker survives a
// full disk and the hour in which the clock turns back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <regex>

#include "tests/e2e/varno_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

using test::kVarno;

// A mailbox with the uplink 2:240/1 ("+NAME   description" replies) and
// `summary` lines for [Summary]; the marker is logs/varno.scn.
void MakeBox(const TempDir& t, const std::vector<std::string>& summary) {
  test::MakeMailboxDirs(t.path(), true);
  WriteFile(t / "up1.fmt", CrLf(test::PlusFormat()));
  std::vector<std::string> settings = {"NETMAIL_PATH net", "REJECTFILE_PATH logs/reject.txt",
                                       "LINESIZE 1000", "GENERATE_NETMAIL NO"};
  settings.insert(settings.end(), summary.begin(), summary.end());
  WriteFile(
      t / "varno.ini",
      CrLf(test::Configuration(
          {"2:240/1 lists/up1 up1.fmt Haupt", "Linked lists/linked up1.fmt Bestellt"}, settings)));
}

// A list reply of 2:240/1 with one subscribed area.
std::string Reply(const std::string& area) {
  return test::AreafixReply("2:240/5", "2:240/1", "Area list",
                            {"+" + area + std::string(29 - area.size(), ' ') + "Beschreibung"});
}

// The list line of a subscribed area with the description "Beschreibung".
std::string Active(const std::string& area) {
  return area + " Beschreibung" + std::string(24, ' ') + "*";
}

std::string Scanned(int found, int fresh) {
  return std::to_string(found) + " Netmail(s) gefunden, mit LastScan, " + std::to_string(fresh) +
         " neu, scanne...\n";
}

void SetModified(const std::string& path, std::time_t when) {
  const timeval tv[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes(path.c_str(), tv), 0) << path;
}

TEST(LastScanTest, RepliesOfTheRunsMinuteAndOfItsEditorWait) {
  TempDir t;
  // The operator's editor: while the run waits for it, the tosser stores
  // the next reply.
  WriteFile(t / "pending.msg", Reply("TWO.GER"));
  const std::string editor = t / "editor.sh";
  WriteFile(editor, "#!/bin/sh\ncp '" + t.path() + "/pending.msg' '" + t.path() + "/net/4.msg'\n");
  chmod(editor.c_str(), 0755);
  MakeBox(t, {"LIST_REJECTFILE YES", "EDITOR " + editor});
  WriteFile(t / "net/3.msg", Reply("ONE.GER"));

  auto r1 = test::RunWithTerminal(t.path(), kVarno);
  ASSERT_EQ(r1.status, 0) << r1.out << r1.err;
  ASSERT_NE(r1.out.find(Scanned(1, 1) + "x\n"), std::string::npos) << r1.out;
  ASSERT_TRUE(test::Exists(t / "net/4.msg"));
  // In the same second as the end of the run: the minute of the marker.
  WriteFile(t / "net/5.msg", Reply("THREE.GER"));
  SetModified(t / "net/5.msg", std::time(nullptr));
  const std::string marker = ReadFile(t / "logs/varno.scn");
  EXPECT_TRUE(std::regex_search(marker, std::regex(R"(^\d{10}\r\n)"))) << marker;

  // The next run (from a schedule) converts both, and only them.
  auto r2 = RunIn(t.path(), kVarno);
  ASSERT_EQ(r2.status, 0) << r2.out << r2.err;
  EXPECT_NE(r2.out.find(Scanned(3, 2) + "xx\n"), std::string::npos) << r2.out;
  const std::string list = CrLf({Active("TWO.GER"), Active("THREE.GER")});
  EXPECT_EQ(ReadFile(t / "lists/up1.001"), list);

  // A third run converts nothing again.
  auto r3 = RunIn(t.path(), kVarno);
  ASSERT_EQ(r3.status, 0) << r3.out << r3.err;
  EXPECT_NE(r3.out.find(Scanned(3, 0)), std::string::npos) << r3.out;
  EXPECT_EQ(ReadFile(t / "lists/up1.001"), list);

  // Unless the operator asks: a stamp on the command line looks again at
  // every later minute.
  auto r4 = RunIn(t.path(), kVarno + " varno.ini " + test::StampKeyAgo(3600));
  ASSERT_EQ(r4.status, 0) << r4.out << r4.err;
  EXPECT_NE(r4.out.find("3 neu, scanne...\nxxx\n"), std::string::npos) << r4.out;
}

// The first line stays a stamp the operator can read and edit: a marker
// whose first line no longer matches the rest is read by that stamp alone.
TEST(LastScanTest, MarkerEditedByHand) {
  const struct {
    const char* label;
    std::string first_line;  // empty: as varno wrote it
    std::string marks;
  } cases[] = {
      {"as written", "", Scanned(1, 0)},
      {"first line set back", "0001010000", Scanned(1, 1) + "x\n"},
      {"first line set ahead", "9912312359", Scanned(1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeBox(t, {});
    WriteFile(t / "net/3.msg", Reply("ONE.GER"));
    auto r1 = RunIn(t.path(), kVarno);
    ASSERT_EQ(r1.status, 0) << r1.out << r1.err;
    ASSERT_NE(r1.out.find(Scanned(1, 1) + "x\n"), std::string::npos) << r1.out;
    std::string marker = ReadFile(t / "logs/varno.scn");
    ASSERT_GT(marker.size(), 12u);
    if (!c.first_line.empty()) marker.replace(0, 10, c.first_line);
    WriteFile(t / "logs/varno.scn", marker);
    auto r2 = RunIn(t.path(), kVarno);
    ASSERT_EQ(r2.status, 0) << r2.out << r2.err;
    EXPECT_NE(r2.out.find(c.marks), std::string::npos) << r2.out;
  }
}

// In the hour the clock turns back, a reply stored after the turn has a
// stamp earlier than the marker's. A zone whose summer time ends ten
// minutes from now: the reply stored twenty minutes from now is converted.
TEST(LastScanTest, TheHourTheClockTurnsBack) {
  const std::time_t turn = std::time(nullptr) + 600;
  const std::time_t summer = turn + 2 * 3600;  // summer time is UTC+2
  std::tm at{};
  gmtime_r(&summer, &at);
  // The rule's summer time begins on the first day of the year.
  if (at.tm_yday == 0) GTEST_SKIP() << "the first day of the year has no end of summer time here";
  char tz[96];
  std::snprintf(tz, sizeof tz, "TZ='XST-1XDT,0/0,%d/%02d:%02d:%02d' ", at.tm_yday, at.tm_hour,
                at.tm_min, at.tm_sec);
  TempDir t;
  MakeBox(t, {});
  WriteFile(t / "net/3.msg", Reply("ONE.GER"));
  auto r1 = RunIn(t.path(), tz + kVarno);
  ASSERT_EQ(r1.status, 0) << r1.out << r1.err;
  ASSERT_NE(r1.out.find("x\n"), std::string::npos) << r1.out;
  const std::string marker = ReadFile(t / "logs/varno.scn");
  EXPECT_NE(marker.find("\r\nVARNO-LASTSCAN " + marker.substr(0, 10) + " "), std::string::npos)
      << marker;

  WriteFile(t / "net/4.msg", Reply("TWO.GER"));
  SetModified(t / "net/4.msg", turn + 1200);
  // Its stamp, in winter time, is earlier than the marker's.
  auto stamp =
      RunIn(t.path(), std::string(tz) + "date -d @" + std::to_string(turn + 1200) + " +%y%m%d%H%M");
  ASSERT_LT(stamp.out.substr(0, 10), marker.substr(0, 10));
  auto r2 = RunIn(t.path(), tz + kVarno);
  ASSERT_EQ(r2.status, 0) << r2.out << r2.err;
  EXPECT_NE(r2.out.find(Scanned(2, 1) + "x\n"), std::string::npos) << r2.out;
  EXPECT_EQ(ReadFile(t / "lists/up1.001"), CrLf({Active("TWO.GER")}));
}

// The marker is written beside the old one and renamed over it: a disk
// that is full leaves the old marker as it was, never an empty one.
TEST(LastScanTest, AFullDiskKeepsTheOldMarker) {
  TempDir t;
  MakeBox(t, {});
  WriteFile(t / "net/3.msg", Reply("ONE.GER"));
  WriteFile(t / "logs/varno.scn", "2001010000\r\n");
  ASSERT_EQ(symlink("/dev/full", (t / "logs/varno.scn.new").c_str()), 0);
  auto r = RunIn(t.path(), kVarno);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Interne Position: 5.0.8\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(t / "logs/varno.scn"), "2001010000\r\n");
  // The next run, with room on the disk, converts the reply again.
  auto again = RunIn(t.path(), kVarno);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("1 neu, scanne...\nx\n"), std::string::npos) << again.out;
  EXPECT_TRUE(std::regex_search(ReadFile(t / "logs/varno.scn"), std::regex(R"(^\d{10}\r\n)")));
}

}  // namespace
}  // namespace vk
