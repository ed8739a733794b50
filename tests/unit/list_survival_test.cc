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
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <vector>

#include "common/host/clock.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/file_system.h"
#include "common/host/keys.h"
#include "converter/finish.h"
#include "converter/run.h"
#include "formats/stored_message.h"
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

// The same mailbox; without `replace` its descriptions are not replaced,
// and the new lists go straight into their pieces while the replies are
// converted.
void MakeMailboxReplacing(const std::string& dir, bool replace) {
  MakeMailbox(dir);
  if (replace) return;
  std::string ini = ReadFile(dir + "/varno.ini");
  const size_t at = ini.find("REPLACE_DESCRIPTION yes\r\n");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 23, "REPLACE_DESCRIPTION no");
  WriteFile(dir + "/varno.ini", ini);
}

struct Outcome {
  int status = -1;
  std::string screen;
};

// Runs varno in-process in `dir` (its current directory) on its
// varno.ini, with `fs` as the file system (nullptr: the host's), or with
// the command line `command_line` when one is given.
Outcome RunVarno(const std::string& dir, FileSystem* fsys, const char* command_line = nullptr) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  Outcome o;
  Console console([&o](std::string_view s) { o.screen.append(s); }, false, true);
  ScriptedKeys keys;
  FileSystem* old = InstallFileSystem(fsys);
  {
    ConverterRun run(console, keys);
    o.status =
        RunConverterHandled(run, command_line != nullptr ? command_line : dir + "/varno.ini");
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
  long long writes = 0, reads = 0, changes = 0, syncs = 0, listings = 0;
};

CleanRun MeasureCleanRun(bool replace = true) {
  TempDir t;
  MakeMailboxReplacing(t.path(), replace);
  CleanRun c;
  c.before = Files(t.path());
  FaultyFileSystem counting(HostFileSystem());
  const Outcome o = RunVarno(t.path(), &counting);
  EXPECT_EQ(o.status, 0) << o.screen;
  c.after = Files(t.path());
  c.writes = counting.writes();
  c.reads = counting.reads();
  c.changes = counting.changes();
  c.syncs = counting.syncs();
  c.listings = counting.listings();
  return c;
}

// The lists and the one report netmail of a clean run.
void ExpectCleanRunsResult(const std::string& dir, const CleanRun& clean) {
  const Snapshot after = Files(dir);
  EXPECT_EQ(Below(after, "lists/"), Below(clean.after, "lists/"));
  EXPECT_EQ(Messages(after), Messages(clean.after));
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

void EveryWriteFailsInTurn(bool replace) {
  const CleanRun clean = MeasureCleanRun(replace);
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
    MakeMailboxReplacing(t.path(), replace);
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailWrite(n, ENOSPC);
    const Outcome o = RunVarno(t.path(), &faulty);
    if (!faulty.fired()) {
      EXPECT_EQ(o.status, 0) << o.screen;
      ExpectCleanRunsResult(t.path(), clean);
      break;
    }
    EXPECT_EQ(o.status, kExitError) << o.screen;
    EXPECT_NE(o.screen.find("Unbekannter Fehler,  Programm beendet.\nFehlernummer:  61 \n"),
              std::string::npos)
        << o.screen;
    CheckSurvived(t.path(), clean, &committed);
    if (::testing::Test::HasFatalFailure()) break;
  }
  EXPECT_EQ(n, clean.writes + 1);
  std::cout << "[ fault points ] " << (replace ? "" : "straight into pieces: ") << clean.writes
            << " writes failed in turn, " << committed
            << " of them after the journal's point of no return\n";
}

TEST(ListSurvivalTest, EveryWriteOfARunFailsInTurn) { EveryWriteFailsInTurn(true); }

void EveryReadFailsInTurn(bool replace) {
  const CleanRun clean = MeasureCleanRun(replace);
  int committed = 0, passed_over = 0;
  for (long long n = 1; n <= clean.reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    TempDir t;
    MakeMailboxReplacing(t.path(), replace);
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailRead(n, EIO);
    const Outcome o = RunVarno(t.path(), &faulty);
    ASSERT_TRUE(faulty.fired());
    if (o.status == kExitDone) {
      // A read that a check before the run passes over (the format files'
      // patterns): the run reads the file again itself and succeeds.
      ++passed_over;
      ExpectCleanRunsResult(t.path(), clean);
      continue;
    }
    EXPECT_EQ(o.status, kExitError) << o.screen;
    EXPECT_NE(o.screen.find("Fehlernummer:  57 "), std::string::npos) << o.screen;
    CheckSurvived(t.path(), clean, &committed);
    if (::testing::Test::HasFatalFailure()) break;
  }
  // The run reads nothing after its journal is in place: every read
  // error leaves the previous lists, the marker and the netmail as they were.
  EXPECT_EQ(committed, 0);
  std::cout << "[ fault points ] " << (replace ? "" : "straight into pieces: ") << clean.reads
            << " reads failed in turn, " << passed_over
            << " of them passed over by a check before the run\n";
}

TEST(ListSurvivalTest, EveryReadOfARunFailsInTurn) { EveryReadFailsInTurn(true); }

// A disk that cannot take what was written shows it at the sync: a file
// whose sync fails never takes an old one's place; a directory whose sync
// fails after a file is in place leaves that file in place.
void EverySyncFailsInTurn(bool replace) {
  const CleanRun clean = MeasureCleanRun(replace);
  ASSERT_GT(clean.syncs, 3);
  int committed = 0, passed = 0;
  for (long long n = 1; n <= clean.syncs; ++n) {
    SCOPED_TRACE("sync " + std::to_string(n));
    TempDir t;
    MakeMailboxReplacing(t.path(), replace);
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailSync(n, EIO);
    const Outcome o = RunVarno(t.path(), &faulty);
    ASSERT_TRUE(faulty.fired());
    if (o.status == kExitDone) {
      ++passed;
      ExpectCleanRunsResult(t.path(), clean);
      continue;
    }
    EXPECT_EQ(o.status, kExitError) << o.screen;
    EXPECT_NE(o.screen.find("Fehlernummer:"), std::string::npos) << o.screen;
    CheckSurvived(t.path(), clean, &committed);
    if (::testing::Test::HasFatalFailure()) break;
  }
  std::cout << "[ fault points ] " << (replace ? "" : "straight into pieces: ") << clean.syncs
            << " syncs failed in turn, " << committed
            << " of them after the journal's point of no return, " << passed
            << " after their file was in place\n";
}

TEST(ListSurvivalTest, EverySyncOfARunFailsInTurn) { EverySyncFailsInTurn(true); }

// A directory that cannot be read is no empty directory: the netmail
// directory read as empty would let the marker pass the waiting replies,
// a list directory read as empty would leave old pieces behind the new
// list. Every listing that fails ends the run with the device error.
void EveryDirectoryReadFailsInTurn(bool replace) {
  const CleanRun clean = MeasureCleanRun(replace);
  ASSERT_GT(clean.listings, 3);
  int committed = 0;
  // A directory's index of names is read again when the directory changed
  // within the file system's clock tick: how many listings a run makes
  // depends on its speed. The loop goes on until a run has none to fail.
  long long n = 1;
  for (; n <= 3 * clean.listings; ++n) {
    SCOPED_TRACE("listing " + std::to_string(n));
    TempDir t;
    MakeMailboxReplacing(t.path(), replace);
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailListing(n, EIO);
    const Outcome o = RunVarno(t.path(), &faulty);
    if (!faulty.fired()) {
      EXPECT_EQ(o.status, kExitDone) << o.screen;
      ExpectCleanRunsResult(t.path(), clean);
      break;
    }
    EXPECT_EQ(o.status, kExitError) << o.screen;
    EXPECT_NE(o.screen.find("Fehlernummer:  57 "), std::string::npos) << o.screen;
    CheckSurvived(t.path(), clean, &committed);
    if (::testing::Test::HasFatalFailure()) break;
  }
  EXPECT_LT(n, 3 * clean.listings);
  std::cout << "[ fault points ] " << (replace ? "" : "straight into pieces: ") << n - 1
            << " directory reads failed in turn, " << committed
            << " of them after the journal's point of no return\n";
}

TEST(ListSurvivalTest, EveryDirectoryReadOfARunFailsInTurn) { EveryDirectoryReadFailsInTurn(true); }

// A file system on which every listing of one directory fails (EIO).
class UnreadableDirectory : public FaultyFileSystem {
 public:
  explicit UnreadableDirectory(std::string dir)
      : FaultyFileSystem(HostFileSystem()), dir_(std::move(dir)) {}
  int ListDirectory(const std::string& p, std::vector<std::string>& names) override {
    return Unreadable(p) ? -1 : FaultyFileSystem::ListDirectory(p, names);
  }
  int ListEntries(const std::string& p, const std::function<bool(const std::string&)>& wanted,
                  std::vector<ListedEntry>& out) override {
    return Unreadable(p) ? -1 : FaultyFileSystem::ListEntries(p, wanted, out);
  }

 private:
  bool Unreadable(const std::string& p) {
    std::string d = p;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    if (d != dir_ && !d.ends_with("/" + dir_)) return false;
    errno = EIO;
    return true;
  }
  std::string dir_;
};

TEST(ListSurvivalTest, ADirectoryThatCannotBeRead) {
  for (const std::string dir : {"netmail", "lists"}) {
    SCOPED_TRACE(dir);
    TempDir t;
    MakeMailbox(t.path());
    const Snapshot before = Files(t.path());
    UnreadableDirectory faulty(dir);
    const Outcome o = RunVarno(t.path(), &faulty);
    EXPECT_EQ(o.status, kExitError) << o.screen;
    EXPECT_NE(o.screen.find("Fehlernummer:  57 "), std::string::npos) << o.screen;
    EXPECT_EQ(o.screen.find("0 Netmail(s) gefunden"), std::string::npos) << o.screen;
    // Nothing is touched: the marker stays, the old pieces stay.
    EXPECT_EQ(Files(t.path()), before);
    EXPECT_FALSE(test::Exists(t / "varno.jrn"));
  }
}

void ACrashAtEveryChange(bool replace) {
  const CleanRun clean = MeasureCleanRun(replace);
  int committed = 0;
  for (long long n = 1; n <= clean.changes; ++n) {
    SCOPED_TRACE("change " + std::to_string(n));
    TempDir t;
    MakeMailboxReplacing(t.path(), replace);
    ASSERT_EQ(RunVarnoCrashing(t.path(), n), FaultyFileSystem::kCrashStatus);
    CheckSurvived(t.path(), clean, &committed);
    if (::testing::Test::HasFatalFailure()) break;
  }
  std::cout << "[ fault points ] " << (replace ? "" : "straight into pieces: ") << clean.changes
            << " crash points, " << committed
            << " of them after the journal's point of no return\n";
}

TEST(ListSurvivalTest, ACrashAtEveryChangeOfTheDisk) { ACrashAtEveryChange(true); }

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

// A file system that passes every operation to the host's and writes
// down, in order, what puts a file in place: the handles written, synced
// and closed by the path they were opened for, the renames and links, the
// removals and the directories synced.
class RecordingFileSystem : public ForwardingFileSystem {
 public:
  struct Event {
    std::string op, a, b;
  };
  RecordingFileSystem() : ForwardingFileSystem(HostFileSystem()) {}
  std::vector<Event> events;

  int OpenForWriting(const std::string& p, WriteMode mode) override {
    const int h = ForwardingFileSystem::OpenForWriting(p, mode);
    if (h >= 0) {
      open_[h] = p;
      events.push_back({"open", p, {}});
    }
    return h;
  }
  long long WriteBytes(int h, const char* bytes, size_t n) override {
    Note("write", h);
    return ForwardingFileSystem::WriteBytes(h, bytes, n);
  }
  int SyncHandle(int h) override {
    Note("sync", h);
    return ForwardingFileSystem::SyncHandle(h);
  }
  int CloseHandle(int h) override {
    Note("close", h);
    open_.erase(h);
    return ForwardingFileSystem::CloseHandle(h);
  }
  int Rename(const std::string& from, const std::string& to) override {
    events.push_back({"rename", from, to});
    return ForwardingFileSystem::Rename(from, to);
  }
  int Link(const std::string& from, const std::string& to) override {
    events.push_back({"link", from, to});
    return ForwardingFileSystem::Link(from, to);
  }
  int Remove(const std::string& p) override {
    events.push_back({"remove", p, {}});
    return ForwardingFileSystem::Remove(p);
  }
  int SyncDirectory(const std::string& p) override {
    events.push_back({"syncdir", p, {}});
    return ForwardingFileSystem::SyncDirectory(p);
  }

 private:
  void Note(const char* op, int h) {
    if (open_.count(h) != 0) events.push_back({op, open_[h], {}});
  }
  std::map<int, std::string> open_;
};

std::string DirectoryOf(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? "." : host_path.substr(0, slash);
}

// Every file renamed or linked into place was synced after its last write
// and closed before; every such directory is synced before the end. The
// number of files put in place.
int CheckSyncedBeforePlaced(const RecordingFileSystem& r) {
  std::map<std::string, std::string> state;  // by path: written, synced, closed
  std::set<std::string> unsynced_dirs;
  int placed = 0;
  for (const auto& e : r.events) {
    if (e.op == "open" || e.op == "write") state[e.a] = "written";
    if (e.op == "sync") state[e.a] = "synced";
    if (e.op == "close" && state[e.a] == "synced") state[e.a] = "closed";
    if (e.op == "rename" || e.op == "link") {
      EXPECT_EQ(state[e.a], "closed") << e.op << " " << e.a << " -> " << e.b;
      unsynced_dirs.insert(DirectoryOf(e.b));
      ++placed;
    }
    if (e.op == "syncdir") unsynced_dirs.erase(e.a);
  }
  EXPECT_EQ(unsynced_dirs, std::set<std::string>{});
  return placed;
}

TEST(ListDurabilityTest, EveryFileIsOnTheDiskBeforeItTakesItsPlace) {
  struct Case {
    const char* label;
    std::function<void(const std::string& dir)> write;
    int placed;
  };
  const std::vector<Case> cases = {
      // The colour file and the subscribed list are replacing files.
      {"replacing file",
       [](const std::string& dir) {
         ReplacingFile f(dir + "/colours.dat");
         f.Write("new");
         f.Commit();
       },
       1},
      // A request netmail: written aside, then linked to its number.
      {"stored message",
       [](const std::string& dir) {
         fs::create_directory(dir + "/netmail");
         WriteStoredMessage(dir + "/netmail", StoredMessageHeader{}, "", "text");
       },
       1},
      // The conversion: the pieces, the marker, the report and the journal.
      {"conversion run",
       [](const std::string& dir) {
         MakeMailbox(dir);
         const Outcome o = RunVarno(dir, &CurrentFileSystem());
         EXPECT_EQ(o.status, 0) << o.screen;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    RecordingFileSystem r;
    FileSystem* old = InstallFileSystem(&r);
    c.write(t.path());
    InstallFileSystem(old);
    const int placed = CheckSyncedBeforePlaced(r);
    if (c.placed > 0) {
      EXPECT_EQ(placed, c.placed);
    } else {
      EXPECT_GT(placed, 5);
    }
  }
}

TEST(ListDurabilityTest, TheJournalAndTheListsAreSyncedInTheirOrder) {
  TempDir t;
  MakeMailbox(t.path());
  RecordingFileSystem r;
  const Outcome o = RunVarno(t.path(), &r);
  ASSERT_EQ(o.status, 0) << o.screen;
  const auto& ev = r.events;
  const auto find = [&ev](size_t from,
                          const std::function<bool(const RecordingFileSystem::Event&)>& f) {
    for (size_t i = from; i < ev.size(); ++i)
      if (f(ev[i])) return i;
    return ev.size();
  };
  // The journal in place and its directory synced before any step of it.
  const size_t placed =
      find(0, [](const auto& e) { return e.op == "rename" && e.b.ends_with("/varno.jrn"); });
  ASSERT_LT(placed, ev.size());
  const size_t first_step = find(placed + 1, [](const auto& e) {
    return e.op == "rename" || e.op == "link" || e.op == "remove";
  });
  const size_t journal_dir_synced = find(placed + 1, [&](const auto& e) {
    return e.op == "syncdir" && e.a == DirectoryOf(ev[placed].b);
  });
  EXPECT_LT(journal_dir_synced, first_step);
  // The lists' directory and the netmail directory synced after the last
  // piece took its place, before the journal goes.
  const size_t journal_removed =
      find(placed + 1, [&](const auto& e) { return e.op == "remove" && e.a == ev[placed].b; });
  ASSERT_LT(journal_removed, ev.size());
  for (const std::string dir : {"lists", "netmail"}) {
    SCOPED_TRACE(dir);
    const auto is_dir = [&dir](const std::string& d) { return d == dir || d.ends_with("/" + dir); };
    size_t last_placed = 0;
    for (size_t i = placed + 1; i < journal_removed; ++i)
      if ((ev[i].op == "rename" || ev[i].op == "link") && is_dir(DirectoryOf(ev[i].b)))
        last_placed = i;
    ASSERT_GT(last_placed, 0u);
    const size_t synced =
        find(last_placed + 1, [&](const auto& e) { return e.op == "syncdir" && is_dir(e.a); });
    EXPECT_LT(synced, journal_removed);
  }
}

// Every file that the journal puts in place has its name on the disk
// before the journal does: the directories of the aside pieces, of the
// report and of the marker are synced after the file was made and before
// the journal takes its place.
TEST(ListDurabilityTest, TheAsideFilesDirectoriesAreSyncedBeforeTheJournal) {
  TempDir t;
  MakeMailbox(t.path());
  RecordingFileSystem r;
  const Outcome o = RunVarno(t.path(), &r);
  ASSERT_EQ(o.status, 0) << o.screen;
  const auto& ev = r.events;
  size_t placed = ev.size();
  for (size_t i = 0; i < ev.size() && placed == ev.size(); ++i)
    if (ev[i].op == "rename" && ev[i].b.ends_with("/varno.jrn")) placed = i;
  ASSERT_LT(placed, ev.size());
  // The files the journal names: opened before it, hidden, in the lists
  // or the netmail directory, or the marker written aside.
  std::map<std::string, size_t> made;  // directory -> the last aside made there
  for (size_t i = 0; i < placed; ++i) {
    const std::string name = fs::path(ev[i].a).filename().string();
    const bool aside = (name.starts_with(".") && name.ends_with(".tmp")) || name == "varno.scn.new";
    // The journal's own aside file takes its place by the rename.
    if (ev[i].op == "open" && aside && name != ".varno.jrn.tmp") made[DirectoryOf(ev[i].a)] = i;
  }
  ASSERT_GE(made.size(), 3u);  // lists, netmail and the marker's directory
  for (const auto& [dir, last] : made) {
    SCOPED_TRACE(dir);
    bool synced = false;
    for (size_t i = last + 1; i < placed; ++i)
      if (ev[i].op == "syncdir" && ev[i].a == dir) synced = true;
    EXPECT_TRUE(synced);
  }
}

// A directory sync that the journal relies on fails: the run ends through
// the error handler, and the next run completes what the journal says.
class JournalSyncFailing : public FaultyFileSystem {
 public:
  JournalSyncFailing() : FaultyFileSystem(HostFileSystem()) {}
  int Rename(const std::string& from, const std::string& to) override {
    if (to.ends_with("/varno.jrn")) journal_dir_ = DirectoryOf(to);
    return FaultyFileSystem::Rename(from, to);
  }
  int SyncDirectory(const std::string& p) override {
    if (!journal_dir_.empty() && p == journal_dir_ && !failed_) {
      failed_ = true;
      errno = EIO;
      return -1;
    }
    return FaultyFileSystem::SyncDirectory(p);
  }
  bool failed() const { return failed_; }

 private:
  std::string journal_dir_;
  bool failed_ = false;
};

TEST(ListSurvivalTest, TheJournalsDirectorySyncFailing) {
  const CleanRun clean = MeasureCleanRun();
  TempDir t;
  MakeMailbox(t.path());
  JournalSyncFailing faulty;
  const Outcome o = RunVarno(t.path(), &faulty);
  ASSERT_TRUE(faulty.failed());
  EXPECT_EQ(o.status, kExitError) << o.screen;
  EXPECT_NE(o.screen.find("Fehlernummer:  57 "), std::string::npos) << o.screen;
  int committed = 0;
  CheckSurvived(t.path(), clean, &committed);
  EXPECT_EQ(committed, 1);
}

// A journal that names a file to put in place that is not there (lost
// with a directory that a power loss took back) is not carried out: the
// run stops, the journal stays, the marker and the lists are as they were.
// Files of the first steps that are missing were put in place by a run
// that ended on the way: that journal is completed.
TEST(ListSurvivalTest, AJournalWhoseFileIsMissing) {
  struct Case {
    const char* label;
    std::vector<std::string> present;  // aside files there, of the three
    bool carried_out;
  };
  const std::vector<Case> cases = {
      {"the second piece missing", {"varno.scn.new", "lists/.haupt.001.tmp"}, false},
      {"every piece missing", {"varno.scn.new"}, false},
      {"the marker missing after the pieces",
       {"lists/.haupt.001.tmp", "lists/.haupt.002.tmp"},
       true},
      {"the first steps done", {"lists/.haupt.002.tmp"}, true},
      {"all steps done", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeMailbox(t.path());
    for (const std::string& f : c.present) WriteFile(t / f, CrLf({"NEU " + f}));
    std::string journal = "varno journal 2\n";
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"varno.scn.new", "varno.scn"},
             {"lists/.haupt.001.tmp", "lists/haupt.001"},
             {"lists/.haupt.002.tmp", "lists/haupt.002"}})
      journal += "R " + std::to_string(from.size()) + " " + from + " " + std::to_string(to.size()) +
                 " " + to + "\n";
    journal += "D 15 lists/haupt.005\n";
    WriteFile(t / "varno.jrn", journal);
    const Snapshot before = Files(t.path());
    const Outcome o = RunVarno(t.path(), nullptr, "/X");
    if (c.carried_out) {
      EXPECT_EQ(o.status, kExitDone) << o.screen;
      EXPECT_FALSE(test::Exists(t / "varno.jrn"));
      EXPECT_FALSE(test::Exists(t / "lists/haupt.005"));
      continue;
    }
    EXPECT_EQ(o.status, kExitError) << o.screen;
    EXPECT_NE(o.screen.find("Fehlernummer:  53 "), std::string::npos) << o.screen;
    EXPECT_EQ(ReadFile(t / "varno.jrn"), journal);
    EXPECT_EQ(Files(t.path()), before);
    for (const std::string& f : c.present) EXPECT_TRUE(test::Exists(t / f)) << f;
  }
}

// The journal touches the mailbox's own files only: a step naming a file
// outside the uplinks' list directories, the netmail directory and the
// reject file's directory makes it invalid; the run stops and keeps it,
// and the file outside stays.
TEST(ListSurvivalTest, AJournalOutsideTheMailboxStaysAndStopsTheRun) {
  const auto step = [](char op, std::initializer_list<std::string> paths) {
    std::string s(1, op);
    for (const std::string& p : paths) s += " " + std::to_string(p.size()) + " " + p;
    return s + "\n";
  };
  struct Case {
    const char* label;
    // The step of the journal that names `outside`, a directory beside
    // the mailbox.
    std::function<std::string(const std::string& outside)> journal;
    bool earlier_form = false;  // the step alone, in the tab-separated form
  };
  const std::vector<Case> cases = {
      {"an absolute path removed, the earlier form",
       [&](const std::string& out) { return "D\t" + out + "/victim\n"; }, true},
      {"an absolute path removed",
       [&](const std::string& out) { return step('D', {out + "/victim"}); }},
      {"a path above the mailbox removed",
       [&](const std::string&) { return step('D', {"../outside/victim"}); }},
      {"a path above through the lists removed",
       [&](const std::string&) { return step('D', {"lists/../../outside/victim"}); }},
      {"a file renamed over an absolute path",
       [&](const std::string& out) {
         return step('R', {"lists/.haupt.001.tmp", out + "/victim"});
       }},
      {"a file from outside renamed into the lists",
       [&](const std::string& out) {
         return step('R', {out + "/victim", "lists/haupt.001"});
       }},
      {"a directory of the mailbox's below it",
       [&](const std::string&) { return step('D', {"formats/haupt.fmt"}); }},
      {"through a link to a directory outside",
       [&](const std::string&) { return step('D', {"lists/link/victim"}); }},
      {"the lists directory itself", [&](const std::string&) { return step('D', {"lists/."}); }},
      {"a message placed outside the netmail directory",
       [&](const std::string& out) {
         return step('M', {"netmail/.vk-1-1.tmp", out + "/"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    const std::string box = t / "box", outside = t / "outside";
    MakeMailbox(box);
    fs::create_directory(outside);
    WriteFile(outside + "/victim", "des Nachbarn Datei\n");
    fs::create_directory_symlink(outside, box + "/lists/link");
    WriteFile(box + "/lists/.haupt.001.tmp", CrLf({"NEU.GER neu"}));
    WriteFile(box + "/netmail/.vk-1-1.tmp", "bericht");
    const std::string journal = "varno journal 2\n" + step('R', {"varno.scn.new", "varno.scn"}) +
                                c.journal(outside) + step('D', {"lists/haupt.005"});
    const std::string text = c.earlier_form ? c.journal(outside) : journal;
    WriteFile(box + "/varno.scn.new", "2701010000\r\n");
    WriteFile(box + "/varno.jrn", text);
    const Snapshot before = Files(box);
    const Outcome o = RunVarno(box, nullptr);
    EXPECT_EQ(o.status, kExitError) << o.screen;
    EXPECT_NE(o.screen.find("Fehlernummer:  52 "), std::string::npos) << o.screen;
    EXPECT_EQ(ReadFile(box + "/varno.jrn"), text);
    EXPECT_EQ(ReadFile(outside + "/victim"), "des Nachbarn Datei\n");
    EXPECT_EQ(Files(box), before);
  }
}

// A file system on which the reject file cannot be removed (an EPERM as
// an append-only file or a sticky directory gives it), and with
// `no_rename` not be replaced by a rename either.
class RejectFileStays : public FaultyFileSystem {
 public:
  explicit RejectFileStays(bool no_rename)
      : FaultyFileSystem(HostFileSystem()), no_rename_(no_rename) {}
  int Remove(const std::string& p) override {
    if (!p.ends_with("/reject.txt")) return FaultyFileSystem::Remove(p);
    errno = EPERM;
    return -1;
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (!no_rename_ || !to.ends_with("/reject.txt")) return FaultyFileSystem::Rename(from, to);
    errno = EPERM;
    return -1;
  }

 private:
  bool no_rename_;
};

TEST(ListSurvivalTest, ARejectFileThatCannotBeRemoved) {
  const std::string old_protocol = CrLf({"ALTES PROTOKOLL des letzten Laufs"});
  for (const bool no_rename : {false, true}) {
    SCOPED_TRACE(no_rename ? "nor replaced" : "replaced by a rename");
    TempDir t;
    MakeMailbox(t.path());
    WriteFile(t / "reject.txt", old_protocol);
    const Snapshot before = Files(t.path());
    RejectFileStays faulty(no_rename);
    const Outcome o = RunVarno(t.path(), &faulty);
    const std::string reject = ReadFile(t / "reject.txt");
    if (no_rename) {
      // Nothing is touched: the run ends before the old protocol could be
      // mixed with the new one.
      EXPECT_EQ(o.status, kExitError) << o.screen;
      EXPECT_EQ(reject, old_protocol);
      EXPECT_EQ(Files(t.path()), before);
      continue;
    }
    EXPECT_EQ(o.status, kExitDone) << o.screen;
    EXPECT_EQ(reject.find("ALTES PROTOKOLL"), std::string::npos) << reject;
    EXPECT_NE(reject.find(" File(s) generated."), std::string::npos) << reject;
    // The report netmail holds the new protocol alone.
    int reports = 0;
    for (const auto& [name, bytes] : Below(Files(t.path()), "netmail/")) {
      if (before.count(name) != 0) continue;
      ++reports;
      EXPECT_EQ(bytes.find("ALTES PROTOKOLL"), std::string::npos) << name;
      EXPECT_NE(bytes.find(" File(s) generated."), std::string::npos) << name;
    }
    EXPECT_EQ(reports, 1);
  }
}

// A marker that is no past stamp makes the run examine every stored
// message, and the lists are those of a run without a marker; it is
// replaced only by a run that completes.
TEST(ListSurvivalTest, AMarkerThatIsNoPastStampIsReplacedOnlyByARunThatCompletes) {
  const CleanRun clean = MeasureCleanRun();
  const std::string ahead = StampKeyOf(LocalTimeAt(std::time(nullptr) + 400 * 86400LL));
  for (const std::string& marker : {ahead + "\r\n", std::string("Unsinn\r\n")}) {
    SCOPED_TRACE(marker);
    TempDir t;
    MakeMailbox(t.path());
    WriteFile(t / "varno.scn", marker);
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailSync(1, EIO);
    const Outcome failed = RunVarno(t.path(), &faulty);
    ASSERT_TRUE(faulty.fired());
    EXPECT_EQ(failed.status, kExitError) << failed.screen;
    EXPECT_EQ(ReadFile(t / "varno.scn"), marker);
    const Outcome o = RunVarno(t.path(), nullptr);
    ASSERT_EQ(o.status, kExitDone) << o.screen;
    EXPECT_NE(o.screen.find("Letzter Lauf in .\\varno.scn ist kein vergangener Zeitpunkt "
                            "JJMMTTHHMM: jede Netmail wird gelesen.\n5 Netmail(s) gefunden, "
                            "mit LastScan, 5 neu, scanne..."),
              std::string::npos)
        << o.screen;
    ExpectCleanRunsResult(t.path(), clean);
    const std::string now = ReadFile(t / "varno.scn");
    EXPECT_NE(now, marker);
    EXPECT_LT(now.substr(0, 10), StampKeyOf(Now())) << now;
  }
}

// Every aside file below `dir`: hidden ".tmp" files and markers written
// aside.
std::set<std::string> AsideFiles(const std::string& dir) {
  std::set<std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if ((name.starts_with(".") && name.ends_with(".tmp")) || name.ends_with(".new"))
      r.insert(fs::relative(e.path(), dir).string());
  }
  return r;
}

// The pid of a process that has ended.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(ListSurvivalTest, NoAsideFileOutlastsTheNextRun) {
  const CleanRun clean = MeasureCleanRun();
  // Hidden files that are not the run's own asides stay: other programs'
  // files of similar names, and the aside file of a request that the
  // manager (this process) is writing.
  const std::string own = "netmail/.vk-" + std::to_string(getpid()) + "-999999.tmp";
  const std::set<std::string> foreign = {own,
                                         "netmail/.vk-notes.tmp",
                                         "netmail/.vk-12x-1.tmp",
                                         "lists/.haupt.tmp",
                                         "lists/.fremd.001.tmp",
                                         ".varno.scn.new.tmp",
                                         "netmail/keep.new"};
  const std::string left = "netmail/.vk-" + std::to_string(EndedProcess()) + "-1.tmp";
  long long left_behind = 0;
  for (long long n = 1; n <= clean.changes; ++n) {
    SCOPED_TRACE("change " + std::to_string(n));
    TempDir t;
    MakeMailbox(t.path());
    ASSERT_EQ(RunVarnoCrashing(t.path(), n), FaultyFileSystem::kCrashStatus);
    if (!AsideFiles(t.path()).empty()) ++left_behind;
    for (const std::string& f : foreign) WriteFile(t / f, "x");
    WriteFile(t / left, "x");
    const Outcome again = RunVarno(t.path(), nullptr);
    ASSERT_EQ(again.status, 0) << again.screen;
    EXPECT_EQ(AsideFiles(t.path()), foreign);
  }
  // The crashes leave aside files at most points; the next run removes them.
  EXPECT_GT(left_behind, 0);
}

// What a run or a manager ended on the way left under a fresh aside name
// in the lists and beside the reject file, and the marker and journal it
// left aside, go with the next run; a fresh name of a process still
// running (a manager writing its request record) stays.
TEST(ListSurvivalTest, LeftAsideFilesUnderFreshNamesGoWithTheNextRun) {
  TempDir t;
  MakeMailbox(t.path());
  const std::string ended = std::to_string(EndedProcess());
  const std::vector<std::string> left = {"lists/.vk-" + ended + "-3.tmp", ".vk-" + ended + "-1.tmp",
                                         "varno.scn.new", ".varno.jrn.tmp"};
  for (const std::string& f : left) WriteFile(t / f, "x");
  const std::string running = "lists/.vk-" + std::to_string(getpid()) + "-999999.tmp";
  WriteFile(t / running, "x");
  const Outcome o = RunVarno(t.path(), nullptr);
  ASSERT_EQ(o.status, 0) << o.screen;
  for (const std::string& f : left) EXPECT_FALSE(test::Exists(t / f)) << f;
  EXPECT_TRUE(test::Exists(t / running));
}

// Makes the mailbox in `dir` (a new directory) with `make` and ends a run
// in it by a crash at its first change from `from` on after which the
// journal at `journal` (relative to `dir`) is in place. Returns the
// change's number, 0 when there is none.
long long CrashPastThePointOfNoReturn(
    const std::string& dir, const std::function<void(const std::string&)>& make = MakeMailbox,
    const std::string& journal = "varno.jrn", long long from = 1) {
  for (long long n = from; n < 1000; ++n) {
    fs::remove_all(dir);
    make(dir);
    if (RunVarnoCrashing(dir, n) != FaultyFileSystem::kCrashStatus) return 0;
    if (test::Exists(dir + "/" + journal)) return n;
  }
  return 0;
}

TEST(ListSurvivalTest, TheCrossCheckFinishesAPendingJournalFirst) {
  // The cross-check's report on the lists of a clean run.
  TempDir clean;
  MakeMailbox(clean.path());
  ASSERT_EQ(RunVarno(clean.path(), nullptr).status, 0);
  const Outcome clean_check = RunVarno(clean.path(), nullptr, "/X");
  ASSERT_EQ(clean_check.status, 0) << clean_check.screen;
  const Snapshot lists = Below(Files(clean.path()), "lists/");
  // The check's lists, after the run's protocol that comes before them.
  const auto check_lists = [](const std::string& reject) {
    const std::string text = ReadFile(reject);
    const size_t at = text.find("Bestellt aber nicht erhalten");
    return at == std::string::npos ? text : text.substr(at);
  };
  const std::string report = check_lists(clean / "reject.txt");
  ASSERT_TRUE(report.starts_with("Bestellt aber nicht erhalten")) << report;

  TempDir t;
  const std::string box = t / "box";
  const long long point = CrashPastThePointOfNoReturn(box);
  ASSERT_GT(point, 0);
  const Outcome check = RunVarno(box, nullptr, "/X");
  ASSERT_EQ(check.status, 0) << check.screen;
  EXPECT_FALSE(test::Exists(box + "/varno.jrn"));
  EXPECT_EQ(Below(Files(box), "lists/"), lists);
  EXPECT_EQ(check_lists(box + "/reject.txt"), report);

  // A cross-check while a run holds the mailbox's lock stops.
  ASSERT_EQ(CrashPastThePointOfNoReturn(box, MakeMailbox, "varno.jrn", point), point);
  const int fd = ::open((box + "/varno.lck").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const Outcome locked = RunVarno(box, nullptr, "/X");
  ::close(fd);
  EXPECT_EQ(locked.status, kExitSetupStop) << locked.screen;
  EXPECT_TRUE(test::Exists(box + "/varno.jrn"));
}

TEST(ListSurvivalTest, AJournalWithBlanksAndTabsInItsPaths) {
  const CleanRun clean = MeasureCleanRun();
  // The marker's directory (and with it the journal's) and the netmail
  // directory have names with a blank or a tab in them.
  for (const std::string name : {"mail box", "mail\tbox"}) {
    SCOPED_TRACE(name);
    const auto make = [&name](const std::string& dir) {
      MakeMailbox(dir);
      fs::create_directory(dir + "/" + name);
      fs::rename(dir + "/varno.scn", dir + "/" + name + "/varno.scn");
      fs::rename(dir + "/netmail", dir + "/net" + name);
      std::string ini = ReadFile(dir + "/varno.ini");
      for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
               {"REJECTFILE_PATH .\\reject.txt", "REJECTFILE_PATH " + name + "\\reject.txt"},
               {"NETMAIL_PATH netmail\\", "NETMAIL_PATH net" + name + "\\"}}) {
        const size_t at = ini.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        ini.replace(at, from.size(), to);
      }
      WriteFile(dir + "/varno.ini", ini);
    };
    TempDir t;
    const std::string box = t / "box";
    ASSERT_GT(CrashPastThePointOfNoReturn(box, make, name + "/varno.jrn"), 0);
    const std::string journal = ReadFile(box + "/" + name + "/varno.jrn");
    EXPECT_NE(journal.find("net" + name), std::string::npos) << journal;
    const Outcome again = RunVarno(box, nullptr);
    ASSERT_EQ(again.status, 0) << again.screen;
    EXPECT_FALSE(test::Exists(box + "/" + name + "/varno.jrn"));
    const Snapshot after = Files(box);
    EXPECT_EQ(Below(after, "lists/"), Below(clean.after, "lists/"));
    // The one report netmail, placed in the netmail directory.
    EXPECT_EQ(Below(after, "net" + name + "/").size(), Below(clean.after, "netmail/").size());
    EXPECT_NE(ReadFile(box + "/" + name + "/varno.scn"), "0001010000\r\n");
  }
}

TEST(ListSurvivalTest, AJournalOfTheEarlierFormIsCarriedOut) {
  TempDir t;
  const std::string box = t / "mail box";
  MakeMailbox(box);
  const std::string lists = box + "/lists/";
  WriteFile(lists + ".haupt.001.tmp", CrLf({"NEW1.GER neu"}));
  WriteFile(box + "/varno.jrn",
            "R\t" + lists + ".haupt.001.tmp\t" + lists + "haupt.001\nD\t" + lists + "haupt.005\n");
  const Outcome o = RunVarno(box, nullptr, "/X");
  ASSERT_EQ(o.status, 0) << o.screen;
  EXPECT_FALSE(test::Exists(box + "/varno.jrn"));
  EXPECT_EQ(ReadFile(lists + "haupt.001"), CrLf({"NEW1.GER neu"}));
  EXPECT_FALSE(test::Exists(lists + "haupt.005"));
  EXPECT_TRUE(test::Exists(lists + "haupt.003"));
}

TEST(ListSurvivalTest, AJournalThatCannotBeReadStaysAndStopsTheRun) {
  struct Case {
    const char* label;
    std::string journal;
  };
  const std::vector<Case> cases = {
      {"a field short", "R\tlists/.haupt.001.tmp\n"},
      {"an unknown step", "X\tlists/haupt.001\n"},
      {"cut short", "varno journal 2\nR 21 lists/.haupt.001.tmp 9 lists/hau"},
      {"a wrong length", "varno journal 2\nD 99 lists/haupt.001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeMailbox(t.path());
    const Snapshot before = Files(t.path());
    WriteFile(t / "varno.jrn", c.journal);
    const Outcome o = RunVarno(t.path(), nullptr);
    EXPECT_EQ(o.status, kExitError) << o.screen;
    EXPECT_NE(o.screen.find("Fehlernummer:  52 "), std::string::npos) << o.screen;
    EXPECT_EQ(ReadFile(t / "varno.jrn"), c.journal);
    EXPECT_EQ(Below(Files(t.path()), "lists/"), Below(before, "lists/"));
  }
}

// The same loops for a run that replaces no description: its new lists go
// straight into their pieces while the replies are converted.
TEST(ListSurvivalTest, EveryWriteFailsInTurnWithListsStraightIntoPieces) {
  EveryWriteFailsInTurn(false);
}
TEST(ListSurvivalTest, EveryReadFailsInTurnWithListsStraightIntoPieces) {
  EveryReadFailsInTurn(false);
}
TEST(ListSurvivalTest, EverySyncFailsInTurnWithListsStraightIntoPieces) {
  EverySyncFailsInTurn(false);
}
TEST(ListSurvivalTest, EveryDirectoryReadFailsInTurnWithListsStraightIntoPieces) {
  EveryDirectoryReadFailsInTurn(false);
}
TEST(ListSurvivalTest, ACrashAtEveryChangeWithListsStraightIntoPieces) {
  ACrashAtEveryChange(false);
}

}  // namespace
}  // namespace vk
