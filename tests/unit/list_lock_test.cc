// kesta reads the lists under varno's lock: a journal that a killed varno
// left is carried out before any piece is read (at the start and when the
// lists are read anew under the running screen), so that the table and the
// subscribed-areas list are never made of old and new pieces at once; while
// a run holds the lock kesta waits with a notice, and a key ends the wait
// without anything read or written.
#include "manager/list_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/file_system.h"
#include "common/host/keys.h"
#include "converter/run.h"
#include "formats/list_journal.h"
#include "manager/list_reload.h"
#include "manager/main_screen.h"
#include "manager/startup.h"
#include "tests/screen_fixture.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using Snapshot = std::map<std::string, std::string>;

// The list pieces below `dir` (aside files left out), by name.
Snapshot ListFilesOf(const std::string& dir) {
  Snapshot s;
  for (const auto& e : fs::directory_iterator(dir + "/lists")) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && !name.starts_with(".")) s[name] = ReadFile(e.path().string());
  }
  return s;
}

// The example mailbox with lists of an earlier run that the new run
// replaces: more pieces than the new lists need, and subscribed areas.
void MakeMailbox(const std::string& dir) {
  fs::copy(std::string(VK_SOURCE_DIR) + "/examples", dir, fs::copy_options::recursive);
  const std::string lists = dir + "/lists/";
  WriteFile(lists + "haupt.001", CrLf({"OLD1.GER alt                                 *"}));
  WriteFile(lists + "haupt.002", CrLf({"OLD2.GER alt"}));
  WriteFile(lists + "haupt.003", CrLf({"OLD3.GER alt"}));
  WriteFile(lists + "haupt.004", CrLf({"OLD4.GER alt"}));
  WriteFile(lists + "nachbar.001", CrLf({"OLDN.GER alt                                 ~"}));
  WriteFile(dir + "/varno.scn", "0001010000\r\n");
}

// varno in a child process in `dir` that the file system ends at its
// change of number `crash_at`, as a kill ends it there; the exit status.
int RunVarnoKilled(const std::string& dir, long long crash_at) {
  const pid_t pid = fork();
  if (pid == 0) {
    FaultyFileSystem faulty(HostFileSystem());
    faulty.CrashAtChange(crash_at);
    fs::current_path(dir);
    Console console([](std::string_view) {}, false, true);
    ScriptedKeys keys;
    FileSystem* old = InstallFileSystem(&faulty);
    int status = 0;
    {
      ConverterRun run(console, keys);
      status = RunConverterHandled(run, dir + "/varno.ini");
    }
    InstallFileSystem(old);
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stands in `dir` for its scope, as the operator's "cd /fido" does.
struct StandingIn {
  fs::path before = fs::current_path();
  explicit StandingIn(const std::string& dir) { fs::current_path(dir); }
  ~StandingIn() { fs::current_path(before); }
};

// Keys of the start-up that end every wait without a key; each wait first
// calls `on_wait` (the converter's run ends meanwhile). With `key` a wait
// gets a key instead.
struct WaitingKeys : KeySource {
  std::function<void()> on_wait;
  bool key = false;
  int waits = 0;
  bool Poll(Key&) override { return false; }
  bool Wait(Key& k, double) override {
    ++waits;
    if (key) {
      k = PlainKey(' ');
      return true;
    }
    if (on_wait) on_wait();
    return false;
  }
};

// kesta's whole start on a virtual screen; the screen's keys are pushed
// before, and the main screen returns when they run out.
struct Kesta {
  std::string out;
  Console console{[this](std::string_view b) { out.append(b); }, false, false};
  WaitingKeys keys;
  test::VirtualScreen vs;
  ManagerState s{console, keys};
  ManagerHost host;
  Kesta() {
    host.has_terminal = [] { return true; };
    host.open_screen = [this]() -> ScreenLibrary& { return vs.lib; };
    host.now = [] { return LocalTimeAt(test::Twin::kStart); };
  }
  // The status of ProgramEnd, or -1 when the run returned.
  int Start(const std::string& ini) {
    try {
      RunManager(s, ini, host);
    } catch (const ProgramEnd& e) {
      return e.status;
    } catch (const RunError& e) {
      out += std::string("RunError: ") + e.what();
      return kExitError;
    }
    return -1;
  }
  int Press(const std::string& script) {
    vs.PushKeys(script);
    try {
      RunMainKeys(s);
    } catch (const ProgramEnd& e) {
      return e.status;
    }
    return -1;
  }
  // Every line of the table as its piece holds it.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (long long n = 1; n <= s.lists.TotalLines; ++n)
      lines.emplace_back(ReadAreaLine(s.lists, n));
    return lines;
  }
  bool Shown(const std::string& text) const {
    for (const CellScreen& f : vs.frames())
      for (int row = 1; row <= 50; ++row)
        if (test::VirtualScreen::TextOf(f, 1, row, 80).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST(KestaListsLock, AJournalLeftByAKilledRunIsCarriedOutBeforeTheListsAreRead) {
  // What kesta shows after a varno run that was not killed.
  TempDir clean;
  MakeMailbox(clean.path());
  const Snapshot before = ListFilesOf(clean.path());
  ASSERT_EQ(RunVarnoKilled(clean.path(), 0), 0);
  const Snapshot converted = ListFilesOf(clean.path());
  // Both programs started in the mailbox's directory, as from the
  // schedule and by the operator.
  Kesta reference;
  std::vector<std::string> table;
  {
    StandingIn here(clean.path());
    ASSERT_EQ(reference.Start("varno.ini"), -1) << reference.out;
    table = reference.Lines();
  }
  const Snapshot shown = ListFilesOf(clean.path());

  // varno killed at every change while its journal is in place: before
  // the first step, between the steps (old and new pieces side by side)
  // and before the journal goes.
  int pending = 0, half_placed = 0;
  for (long long n = 1; n < 1000; ++n) {
    TempDir t;
    const std::string box = t / "box";
    MakeMailbox(box);
    const int status = RunVarnoKilled(box, n);
    if (status == 0) break;
    ASSERT_EQ(status, FaultyFileSystem::kCrashStatus);
    if (!test::Exists(box + "/varno.jrn")) continue;
    SCOPED_TRACE("killed at change " + std::to_string(n));
    ++pending;
    const Snapshot left = ListFilesOf(box);
    if (left != before && left != converted) ++half_placed;
    Kesta k;
    StandingIn here(box);
    ASSERT_EQ(k.Start("varno.ini"), -1) << k.out;
    EXPECT_FALSE(test::Exists(box + "/varno.jrn"));
    EXPECT_EQ(k.Lines(), table);
    // The pieces of the run and the subscribed-areas list written from them.
    EXPECT_EQ(ListFilesOf(box), shown);
  }
  EXPECT_GT(pending, 0);
  EXPECT_GT(half_placed, 0);
}

// A small mailbox on the twin: one uplink with one piece, the subscribed
// list, the marker's directory with the lock.
struct TwinBox {
  test::Twin twin;
  std::optional<FileLock> running;  // the converter's run, while it holds the lock
  TwinBox() {
    twin.fs.PutFile("/box/varno.ini",
                    CrLf({"[Node and filename]", "2:240/5 /box/lists/up1 f Uplink",
                          "Linked /box/lists/bestellt f Bestellt", "[Summary]",
                          "NETMAIL_PATH /box/net/", "REJECTFILE_PATH /box/reject.txt"}));
    twin.fs.MakeDirectories("/box/net");
    twin.fs.PutFile("/box/lists/up1.001", CrLf({"ALT.ONE Eins", "ALT.TWO Zwei"}));
  }
  void HoldLock() {
    running.emplace();
    ASSERT_TRUE(running->TryLock("/box/varno.lck"));
  }
  // The pieces `lines` of up1 written aside and a journal that puts them
  // in place, as a run that was killed after its point of no return left.
  void LeaveJournal(const std::vector<std::vector<std::string>>& pieces) {
    std::string journal(kJournalHead);
    for (size_t i = 0; i < pieces.size(); ++i) {
      const std::string name = "up1.00" + std::to_string(i + 1);
      twin.fs.PutFile("/box/lists/." + name + ".tmp", CrLf(pieces[i]));
      AddJournalStep(journal, 'R', {"/box/lists/." + name + ".tmp", "/box/lists/" + name});
    }
    twin.fs.PutFile("/box/varno.jrn", journal);
  }
  std::string File(const std::string& path) const { return twin.fs.ReadBack(path).value_or(""); }
};

TEST(KestaListsLock, TheStartWaitsForARunningConverter) {
  struct Case {
    const char* label;
    bool key;  // a key ends the wait
    int status;
  } cases[] = {{"the run ends while kesta waits", false, -1},
               {"a key ends the wait", true, kExitSetupStop}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TwinBox box;
    box.HoldLock();
    // The run has put its first new piece in place, the second is still
    // to come: nothing may be read before the run has ended.
    box.LeaveJournal({{"NEU.ONE Eins"}, {"NEU.TWO Zwei"}});
    box.twin.fs.PutFile("/box/lists/up1.001", CrLf({"NEU.ONE Eins"}));
    Kesta k;
    k.keys.key = c.key;
    k.keys.on_wait = [&box] { box.running.reset(); };
    EXPECT_EQ(k.Start("/box/varno.ini"), c.status) << k.out;
    EXPECT_NE(k.out.find(Cp("KESTA: VARNO läuft für diese Mailbox, Sperrdatei: /box/varno.lck\n")),
              std::string::npos)
        << k.out;
    EXPECT_NE(k.out.find(Cp("KESTA: KESTA wartet auf das Ende des Laufs (Taste: Abbruch) ...\n")),
              std::string::npos);
    EXPECT_EQ(k.keys.waits, 1);
    if (c.key) {
      EXPECT_NE(k.out.find(Cp("KESTA: KESTA wird beendet, nichts wurde verändert.\n")),
                std::string::npos);
      // Nothing was read or written: the journal and the lists are the run's.
      EXPECT_EQ(box.File("/box/lists/up1.001"), CrLf({"NEU.ONE Eins"}));
      EXPECT_FALSE(box.twin.fs.ReadBack("/box/lists/bestellt.001"));
      EXPECT_TRUE(box.twin.fs.ReadBack("/box/varno.jrn"));
    } else {
      EXPECT_FALSE(box.twin.fs.ReadBack("/box/varno.jrn"));
      EXPECT_EQ(k.Lines(), (std::vector<std::string>{"NEU.ONE Eins", "NEU.TWO Zwei",
                                                     "-------------------------------  "
                                                     "------------------+++---------------",
                                                     "Bestellte_Areas      Node",
                                                     "-------------------------------  "
                                                     "------------------+++---------------"}));
    }
  }
}

TEST(KestaListsLock, ReadingAnewUnderTheScreenFinishesTheJournalOrWaits) {
  TwinBox box;
  Kesta k;
  ASSERT_EQ(k.Start("/box/varno.ini"), -1) << k.out;
  ASSERT_EQ(k.Lines()[0], "ALT.ONE Eins");
  // A run killed between the two renames of its journal: the first new
  // piece stands beside the old list's second line no more, the second
  // new piece is still aside.
  box.twin.clock.Advance(5'000'000'000);
  box.LeaveJournal({{"NEU.ONE Eins", "NEU.TWO Zwei"}, {"NEU.DREI Drei"}});
  box.twin.fs.PutFile("/box/lists/up1.001", CrLf({"NEU.ONE Eins", "NEU.TWO Zwei"}));

  // While another run holds the lock, the key is not carried out and the
  // table stays as it was; the notice says why.
  box.HoldLock();
  ASSERT_EQ(k.Press("+"), -1);
  EXPECT_TRUE(k.Shown(Cp("VARNO läuft und ersetzt die Listen.")));
  EXPECT_TRUE(k.Shown(Cp("VARNO läuft noch: Listen nicht neu eingelesen.")));
  EXPECT_FALSE(AnyActionPending(k.s.lists.Areas));
  EXPECT_TRUE(box.twin.fs.ReadBack("/box/varno.jrn"));

  // Once the run is gone, the next key finds the journal and carries it
  // out before the lists are read.
  box.running.reset();
  ASSERT_EQ(k.Press("+"), -1);
  EXPECT_FALSE(box.twin.fs.ReadBack("/box/varno.jrn"));
  const std::vector<std::string> now = k.Lines();
  ASSERT_GE(now.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(now.begin(), now.begin() + 3),
            (std::vector<std::string>{"NEU.ONE Eins", "NEU.TWO Zwei", "NEU.DREI Drei"}));
  EXPECT_TRUE(k.Shown(Cp("Listen wurden geändert und neu eingelesen.")));

  // A journal that cannot be carried out stays, and the lists are not read.
  box.twin.clock.Advance(5'000'000'000);
  box.twin.fs.PutFile("/box/varno.jrn", "kaputt");
  box.twin.fs.PutFile("/box/lists/up1.002", CrLf({"HALB.GER Halb"}));
  const std::vector<std::string> lines = k.Lines();
  ASSERT_EQ(k.Press("-"), -1);
  EXPECT_TRUE(k.Shown("Journal nicht ausf"));
  EXPECT_EQ(k.Lines(), lines);
  EXPECT_EQ(box.File("/box/varno.jrn"), "kaputt");
}

// The wait for a running converter is told where the manager stands: on
// the console before the full screen opens, whose keys then end it, and
// in a box on the screen once it is open, whose keys end it there. The
// lock takes only the configuration, the screen and the console.
TEST(KestaListsLock, TheWaitIsToldOnTheScreenOnceItIsOpen) {
  struct Case {
    const char* label;
    bool screen_open;
  } cases[] = {{"before the full screen opens", false}, {"under the full screen", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TwinBox box;
    box.HoldLock();
    Configuration cfg;
    cfg.Setting(REJECTFILE_PATH) = "/box/reject.txt";
    std::string out;
    Console console{[&out](std::string_view b) { out.append(b); }, false, false};
    WaitingKeys console_keys;
    console_keys.key = true;
    ReaderIo io{console, console_keys, ReaderProgram::kManager};
    test::VirtualScreen vs;
    ManagerScreen screen;
    if (c.screen_open) {
      screen.lib = &vs.lib;
      vs.PushKeys(" ");
    }
    FileLock lock;
    EXPECT_FALSE(TakeListsLock(cfg, screen, io, lock));
    EXPECT_EQ(console_keys.waits, c.screen_open ? 0 : 1);
    EXPECT_EQ(out.find(Cp("VARNO läuft für diese Mailbox")) != std::string::npos, !c.screen_open)
        << out;
    bool boxed = false;
    for (const CellScreen& f : vs.frames())
      for (int row = 1; row <= 50; ++row)
        boxed =
            boxed || test::VirtualScreen::TextOf(f, 1, row, 80)
                             .find(Cp("VARNO läuft und ersetzt die Listen.")) != std::string::npos;
    EXPECT_EQ(boxed, c.screen_open);
    // Nothing was carried out: the lock is the run's.
    EXPECT_FALSE(lock.TryLock("/box/varno.lck"));
  }
}

}  // namespace
}  // namespace vk
