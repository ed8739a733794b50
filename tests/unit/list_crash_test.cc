// Lists that survive a crash, on the twin that forgets what was never
// synced: a converter run whose disk goes at any of its changes or syncs,
// followed by a crash that drops every byte and every name not yet synced,
// leaves the previous lists with the previous marker, or, once the
// journal is on the disk, lets the next run put the complete new lists
// and the new marker in place. Nothing in between is ever seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "common/host/error.h"
#include "common/host/file_system.h"
#include "common/host/keys.h"
#include "converter/run.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::Twin;

using Snapshot = std::map<std::string, std::string>;

// The mailbox stands under /box, the twin's current directory.
constexpr const char* kBox = "/box";

// The files of the example mailbox, by their paths below the mailbox.
const Snapshot& ExampleFiles() {
  static const Snapshot files = [] {
    Snapshot s;
    const std::string dir = std::string(VK_SOURCE_DIR) + "/examples";
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file())
        s[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
    return s;
  }();
  return files;
}

// The example mailbox on the twin, with lists of an earlier run (more
// pieces than the new lists need, one of them behind a gap) and an old
// marker; everything on it synced, written an hour before the run.
void MakeMailbox(MemoryFileSystem& disk) {
  const long long written = Twin::kStart - 3600;
  for (const auto& [path, bytes] : ExampleFiles())
    disk.PutFile(std::string(kBox) + "/" + path, bytes, written);
  const std::string lists = std::string(kBox) + "/lists/";
  disk.PutFile(lists + "haupt.001", CrLf({"OLD1.GER alt *"}), written);
  disk.PutFile(lists + "haupt.002", CrLf({"OLD2.GER alt"}), written);
  disk.PutFile(lists + "haupt.003", CrLf({"OLD3.GER alt"}), written);
  disk.PutFile(lists + "haupt.005", CrLf({"OLD5.GER hinter der Luecke"}), written);
  disk.PutFile(lists + "nachbar.001", CrLf({"OLDN.GER alt ~"}), written);
  disk.PutFile(lists + "bestellt.001", CrLf({"OLD1.GER  2:240/5"}), written);
  disk.PutFile(std::string(kBox) + "/varno.scn", "0001010000\r\n", written);
  disk.MakeDirectories(kBox);
  disk.SetCurrentDirectory(kBox);
}

// The same mailbox; without `replace` its descriptions are not replaced,
// and the new lists go straight into their pieces while the replies are
// converted.
void MakeMailboxReplacing(MemoryFileSystem& disk, bool replace) {
  MakeMailbox(disk);
  if (replace) return;
  std::string ini = *disk.ReadBack("/box/varno.ini");
  const size_t at = ini.find("REPLACE_DESCRIPTION yes\r\n");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 23, "REPLACE_DESCRIPTION no");
  disk.PutFile("/box/varno.ini", ini, Twin::kStart - 3600);
}

// What a crash must leave whole: the lists (every piece, without aside
// files), the marker and the netmail directory.
struct Mailbox {
  Snapshot lists, netmail;
  std::string marker;
  bool operator==(const Mailbox&) const = default;
};

void PrintTo(const Mailbox& m, std::ostream* os) {
  *os << "marker " << testing::PrintToString(m.marker) << "\n";
  for (const auto& [name, bytes] : m.lists)
    *os << name << ": " << testing::PrintToString(bytes) << "\n";
  for (const auto& [path, bytes] : m.netmail) *os << path << " (" << bytes.size() << " bytes)\n";
}

Mailbox Look(const MemoryFileSystem& disk) {
  Mailbox m;
  for (const auto& [path, bytes] : disk.Files(std::string(kBox) + "/lists")) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (!name.starts_with(".") && !name.ends_with(".vrl")) m.lists[name] = bytes;
  }
  // An aside file of a crashed run may stay in the netmail directory: the
  // next run leaves it to the process that made it, which is still this
  // one. No message is ever read from it.
  for (const auto& [path, bytes] : disk.Files(std::string(kBox) + "/netmail"))
    if (path.substr(path.rfind('/') + 1)[0] != '.') m.netmail[path] = bytes;
  m.marker = disk.ReadBack(std::string(kBox) + "/varno.scn").value_or("(none)");
  return m;
}

// Runs varno in-process on the twin's mailbox with `command_line` (the
// mailbox's configuration: a conversion), through `fsys` when given; the
// exit status and the screen.
struct Outcome {
  int status = -1;
  std::string screen;
};

Outcome RunVarno(FileSystem* fsys, const std::string& command_line = "/box/varno.ini") {
  Outcome o;
  Console console([&o](std::string_view s) { o.screen.append(s); }, false, true);
  ScriptedKeys keys;
  FileSystem* before = fsys != nullptr ? InstallFileSystem(fsys) : nullptr;
  {
    ConverterRun run(console, keys);
    o.status = RunConverterHandled(run, command_line);
  }
  console.Flush();
  if (fsys != nullptr) InstallFileSystem(before);
  return o;
}

void CrashAtEveryStep(bool replace) {
  // The process stands in an empty directory of the disk, which stays
  // empty: everything the runs do goes to the twin.
  TempDir stand;
  struct StandingIn {
    fs::path before = fs::current_path();
    explicit StandingIn(const std::string& dir) { fs::current_path(dir); }
    ~StandingIn() { fs::current_path(before); }
  } standing_in(stand.path());

  Mailbox before, after;
  long long steps = 0;
  {
    Twin twin;
    MakeMailboxReplacing(twin.fs, replace);
    before = Look(twin.fs);
    FaultyFileSystem counting(twin.fs);
    const Outcome o = RunVarno(&counting);
    ASSERT_EQ(o.status, kExitDone) << o.screen;
    steps = counting.steps();
    after = Look(twin.fs);
    // What the run made is on the disk: a crash after it keeps it all.
    twin.fs.SimulateCrash();
    EXPECT_EQ(Look(twin.fs), after);
  }
  // The clean run replaced every old piece, the one behind the gap too,
  // moved the marker on and posted its report.
  ASSERT_NE(after.lists, before.lists);
  EXPECT_EQ(after.lists.count("haupt.003"), 0u);
  EXPECT_EQ(after.lists.count("haupt.005"), 0u);
  EXPECT_NE(after.marker, before.marker);
  EXPECT_EQ(after.netmail.size(), before.netmail.size() + 1);
  ASSERT_GT(steps, 10);

  int committed = 0;
  for (long long n = 1; n <= steps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    Twin twin;
    MakeMailboxReplacing(twin.fs, replace);
    FaultyFileSystem faulty(twin.fs);
    faulty.CutOffAtStep(n);
    const Outcome cut = RunVarno(&faulty);
    ASSERT_TRUE(faulty.fired());
    EXPECT_EQ(cut.status, kExitError) << cut.screen;
    twin.fs.SimulateCrash();

    // Without a journal on the disk the crash left everything as it was.
    const bool journal = twin.fs.ReadBack("/box/varno.jrn").has_value();
    if (journal)
      ++committed;
    else
      EXPECT_EQ(Look(twin.fs), before);

    // The cross-check carries out a pending journal first and converts
    // nothing: the old lists and marker, or the complete new ones.
    const Outcome check = RunVarno(nullptr, "/X");
    ASSERT_EQ(check.status, kExitDone) << check.screen;
    EXPECT_FALSE(twin.fs.ReadBack("/box/varno.jrn").has_value());
    const Mailbox recovered = Look(twin.fs);
    EXPECT_EQ(recovered.lists, journal ? after.lists : before.lists);
    EXPECT_EQ(recovered.marker, journal ? after.marker : before.marker);
    EXPECT_EQ(recovered.netmail, journal ? after.netmail : before.netmail);

    // The next run ends with what a run without a crash gives.
    const Outcome again = RunVarno(nullptr);
    ASSERT_EQ(again.status, kExitDone) << again.screen;
    twin.fs.SimulateCrash();
    EXPECT_EQ(Look(twin.fs), after);
    // No aside file of the lists stays behind.
    for (const std::string& name : twin.fs.List("/box/lists"))
      EXPECT_FALSE(name.ends_with(".tmp")) << name;
    if (::testing::Test::HasFatalFailure()) break;
  }
  EXPECT_TRUE(fs::is_empty(stand.path()));
  std::cout << "[ crash points ] " << (replace ? "" : "straight into pieces: ") << steps
            << " changes and syncs cut off in turn, " << committed
            << " of them after the journal's point of no return\n";
}

TEST(ListCrashTest, ACrashAtEveryStepLeavesTheOldListsOrTheNewOnes) { CrashAtEveryStep(true); }

// The same for a run that replaces no description: its new lists go
// straight into their pieces while the replies are converted.
TEST(ListCrashTest, ACrashAtEveryStepWithListsStraightIntoPieces) { CrashAtEveryStep(false); }

}  // namespace
}  // namespace vk
