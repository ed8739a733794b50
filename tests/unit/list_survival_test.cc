// Lists that survive: a converter run that a full disk, a read error or a
// crash ends at any of its writes leaves the previous lists, the marker
// and the netmail directory as they were (or, past the journal's point of
// no return, lets the next run complete them), and the next run without a
// fault gives exactly the lists of a clean run. Two runs on one mailbox at
// once never interleave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <map>

#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/file_system.h"
#include "common/host/keys.h"
#include "converter/run.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using Snapshot = std::map<std::string, std::string>;

// Every visible file below `dir` (hidden aside files left out), by its
// relative path, without the run's protocol and its working files.
Snapshot Files(const std::string& dir) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    if (name.starts_with(".") || name == "reject.txt" || name == "varno.lck" ||
        name.ends_with(".vrl"))
      continue;
    s[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
  }
  return s;
}

Snapshot Below(const Snapshot& s, const std::string& prefix) {
  Snapshot r;
  for (const auto& [k, v] : s)
    if (k.starts_with(prefix)) r[k] = v;
  return r;
}

// The messages of the netmail directory by name and size: the report's
// date and the run's time in it differ from run to run.
std::map<std::string, size_t> Messages(const Snapshot& s) {
  std::map<std::string, size_t> r;
  for (const auto& [k, v] : Below(s, "netmail/")) r[k] = v.size();
  return r;
}

// The example mailbox with lists of an earlier run: more pieces than the
// new lists need, one of them behind a gap, and an old marker.
void MakeMailbox(const std::string& dir) {
  fs::copy(std::string(VK_SOURCE_DIR) + "/examples", dir, fs::copy_options::recursive);
  const std::string lists = dir + "/lists/";
  WriteFile(lists + "haupt.001", CrLf({"OLD1.GER alt *"}));
  WriteFile(lists + "haupt.002", CrLf({"OLD2.GER alt"}));
  WriteFile(lists + "haupt.003", CrLf({"OLD3.GER alt"}));
  WriteFile(lists + "haupt.005", CrLf({"OLD5.GER hinter der Luecke"}));
  WriteFile(lists + "nachbar.001", CrLf({"OLDN.GER alt ~"}));
  WriteFile(lists + "bestellt.001", CrLf({"OLD1.GER  2:240/5"}));
  WriteFile(dir + "/varno.scn", "0001010000\r\n");
  WriteFile(dir + "/varno.lck", "");  // left by every earlier run
}

struct Outcome {
  int status = -1;
  std::string screen;
};

// Runs varno in-process in `dir` (its current directory) on its
// varno.ini, with `fs` as the file system (nullptr: the host's).
Outcome RunVarno(const std::string& dir, FileSystem* fsys) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  Outcome o;
  Console console([&o](std::string_view s) { o.screen.append(s); }, false, true);
  ScriptedKeys keys;
  FileSystem* old = InstallFileSystem(fsys);
  {
    ConverterRun run(console, keys);
    o.status = RunConverterHandled(run, dir + "/varno.ini");
  }
  console.Flush();
  InstallFileSystem(old);
  fs::current_path(before);
  return o;
}

// The same in a child process that the file system `crash_at` ends at its
// change of that number (0: none); the child's exit status.
int RunVarnoCrashing(const std::string& dir, long long crash_at) {
  const pid_t pid = fork();
  if (pid == 0) {
    FaultyFileSystem faulty(HostFileSystem());
    faulty.CrashAtChange(crash_at);
    const Outcome o = RunVarno(dir, &faulty);
    _exit(o.status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct CleanRun {
  Snapshot before;  // the mailbox before the run
  Snapshot after;   // after a run without faults
  long long writes = 0, reads = 0, changes = 0;
};

CleanRun MeasureCleanRun() {
  TempDir t;
  MakeMailbox(t.path());
  CleanRun c;
  c.before = Files(t.path());
  FaultyFileSystem counting(HostFileSystem());
  const Outcome o = RunVarno(t.path(), &counting);
  EXPECT_EQ(o.status, 0) << o.screen;
  c.after = Files(t.path());
  c.writes = counting.writes();
  c.reads = counting.reads();
  c.changes = counting.changes();
  return c;
}

// After a run that a fault ended: without a journal everything is as it
// was; with one, the next run completes it. Either way the next clean run
// ends with the lists, the marker and the one report of a clean run.
void CheckSurvived(const std::string& dir, const CleanRun& clean, int* committed) {
  const Snapshot now = Files(dir);
  const bool journal = test::Exists(dir + "/varno.jrn");
  if (journal) {
    ++*committed;
  } else {
    EXPECT_EQ(Below(now, "lists/"), Below(clean.before, "lists/"));
    EXPECT_EQ(Below(now, "netmail/"), Below(clean.before, "netmail/"));
    EXPECT_EQ(now.at("varno.scn"), clean.before.at("varno.scn"));
  }
  const Outcome again = RunVarno(dir, nullptr);
  ASSERT_EQ(again.status, 0) << again.screen;
  EXPECT_FALSE(test::Exists(dir + "/varno.jrn"));
  const Snapshot after = Files(dir);
  EXPECT_EQ(Below(after, "lists/"), Below(clean.after, "lists/"));
  // The report netmail of the clean run, once.
  EXPECT_EQ(Messages(after), Messages(clean.after));
  // No aside file stays behind in the lists.
  for (const auto& e : fs::directory_iterator(dir + "/lists"))
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
}

TEST(ListSurvivalTest, EveryWriteOfARunFailsInTurn) {
  const CleanRun clean = MeasureCleanRun();
  ASSERT_GT(clean.writes, 10);
  // The clean run replaced every old piece, the one behind the gap too.
  EXPECT_EQ(clean.after.count("lists/haupt.003"), 0u);
  EXPECT_EQ(clean.after.count("lists/haupt.005"), 0u);
  EXPECT_EQ(clean.after.count("lists/haupt.002"), 1u);
  int committed = 0;
  long long n = 1;
  for (;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    TempDir t;
    MakeMailbox(t.path());
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailWrite(n, ENOSPC);
    const Outcome o = RunVarno(t.path(), &faulty);
    if (!faulty.fired()) {
      EXPECT_EQ(o.status, 0) << o.screen;
      const Snapshot after = Files(t.path());
      EXPECT_EQ(Below(after, "lists/"), Below(clean.after, "lists/"));
      EXPECT_EQ(Messages(after), Messages(clean.after));
      break;
    }
    EXPECT_EQ(o.status, kExitError) << o.screen;
    EXPECT_NE(o.screen.find("Unbekannter Fehler,  Programm beendet.\nFehlernummer:  61 \n"),
              std::string::npos)
        << o.screen;
    CheckSurvived(t.path(), clean, &committed);
    if (HasFatalFailure()) break;
  }
  EXPECT_EQ(n, clean.writes + 1);
  std::cout << "[ fault points ] " << clean.writes << " writes failed in turn, " << committed
            << " of them after the journal's point of no return\n";
}

TEST(ListSurvivalTest, EveryReadOfARunFailsInTurn) {
  const CleanRun clean = MeasureCleanRun();
  int committed = 0, passed_over = 0;
  for (long long n = 1; n <= clean.reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    TempDir t;
    MakeMailbox(t.path());
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailRead(n, EIO);
    const Outcome o = RunVarno(t.path(), &faulty);
    ASSERT_TRUE(faulty.fired());
    if (o.status == kExitDone) {
      // A read that a check before the run passes over (the format files'
      // patterns): the run reads the file again itself and succeeds.
      ++passed_over;
      const Snapshot after = Files(t.path());
      EXPECT_EQ(Below(after, "lists/"), Below(clean.after, "lists/"));
      EXPECT_EQ(Messages(after), Messages(clean.after));
      continue;
    }
    EXPECT_EQ(o.status, kExitError) << o.screen;
    EXPECT_NE(o.screen.find("Fehlernummer:  57 "), std::string::npos) << o.screen;
    CheckSurvived(t.path(), clean, &committed);
    if (HasFatalFailure()) break;
  }
  // The run reads nothing after its journal is in place: every read
  // error leaves the previous lists, the marker and the netmail as they were.
  EXPECT_EQ(committed, 0);
  std::cout << "[ fault points ] " << clean.reads << " reads failed in turn, " << passed_over
            << " of them passed over by a check before the run\n";
}

TEST(ListSurvivalTest, ACrashAtEveryChangeOfTheDisk) {
  const CleanRun clean = MeasureCleanRun();
  int committed = 0;
  for (long long n = 1; n <= clean.changes; ++n) {
    SCOPED_TRACE("change " + std::to_string(n));
    TempDir t;
    MakeMailbox(t.path());
    ASSERT_EQ(RunVarnoCrashing(t.path(), n), FaultyFileSystem::kCrashStatus);
    CheckSurvived(t.path(), clean, &committed);
    if (HasFatalFailure()) break;
  }
  std::cout << "[ fault points ] " << clean.changes << " crash points, " << committed
            << " of them after the journal's point of no return\n";
}

TEST(ListSurvivalTest, ASecondRunOnTheMailboxStops) {
  TempDir t;
  MakeMailbox(t.path());
  const Snapshot before = Files(t.path());
  // The operator's run holds the lock while the schedule starts another.
  const std::string lock = t / "varno.lck";
  WriteFile(lock, "");
  const int fd = ::open(lock.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const Outcome o = RunVarno(t.path(), nullptr);
  ::close(fd);
  EXPECT_EQ(o.status, kExitSetupStop);
  EXPECT_NE(o.screen.find("VARNO läuft schon für diese Mailbox, Sperrdatei: .\\varno.lck\n"
                          "Dieser Lauf wird beendet, nichts wurde verändert.\n"),
            std::string::npos)
      << o.screen;
  EXPECT_EQ(Files(t.path()), before);
  EXPECT_FALSE(test::Exists(t / "reject.txt"));
}

}  // namespace
}  // namespace vk
