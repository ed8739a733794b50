// A whole converter run on the in-memory twin of the disk gives the lists,
// the reject file's lines and the screen of the same run on the disk: every
// file operation of the run goes through the file system layer, and the run
// touches nothing of the disk's mailbox.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "common/host/keys.h"
#include "converter/run.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

using Snapshot = std::map<std::string, std::string>;

// The files of the example mailbox below `dir` that do not hold the time
// of the run (the marker, the report netmail, the reject file's stamp), by
// their relative paths.
Snapshot Lists(const Snapshot& files, const std::string& dir) {
  Snapshot s;
  for (const auto& [path, bytes] : files) {
    const std::string rel = path.substr(dir.size() + 1);
    if (rel.starts_with("lists/") || rel == "areas.bbs" || rel == "mailbox.cfg") s[rel] = bytes;
  }
  return s;
}

// `text` with every digit written as "#": the run's time and the
// seconds it took are left out of a comparison.
std::string WithoutTime(std::string text) {
  for (char& c : text)
    if (c >= '0' && c <= '9') c = '#';
  return text;
}

// The number of stored messages in the netmail directory below `dir`.
int Messages(const Snapshot& files, const std::string& dir) {
  int n = 0;
  for (const auto& [path, bytes] : files)
    if (path.starts_with(dir + "/netmail/") && path.ends_with(".msg")) ++n;
  return n;
}

Snapshot DiskFiles(const std::string& dir) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) s[e.path().string()] = ReadFile(e.path().string());
  return s;
}

struct Outcome {
  int status = -1;
  std::string screen;
};

// Runs varno in-process on the configuration `ini`, standing in `dir`.
Outcome RunVarno(const std::string& dir, const std::string& ini) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  Outcome o;
  Console console([&o](std::string_view s) { o.screen.append(s); }, false, true);
  ScriptedKeys keys;
  {
    ConverterRun run(console, keys);
    o.status = RunConverterHandled(run, ini);
  }
  console.Flush();
  fs::current_path(before);
  return o;
}

TEST(TwinRunTest, AConversionOnTheTwinAsOnTheDisk) {
  TempDir disk;
  fs::copy(std::string(VK_SOURCE_DIR) + "/examples", disk.path(), fs::copy_options::recursive);
  const Snapshot example = DiskFiles(disk.path());
  const Outcome on_disk = RunVarno(disk.path(), disk / "varno.ini");
  ASSERT_EQ(on_disk.status, 0) << on_disk.screen;
  const Snapshot after_disk = DiskFiles(disk.path());

  // The same mailbox in memory under /box, the twin's current directory.
  // The process stands in an empty directory of the disk, which stays
  // empty, and the disk's mailbox stays as the run on the disk left it.
  TempDir stand;
  Outcome on_twin;
  Snapshot after_twin;
  {
    test::Twin twin;
    for (const auto& [path, bytes] : example)
      twin.fs.PutFile("/box" + path.substr(disk.path().size()), bytes);
    twin.fs.SetCurrentDirectory("/box");
    on_twin = RunVarno(stand.path(), "/box/varno.ini");
    after_twin = twin.fs.Files("/box");
  }
  ASSERT_EQ(on_twin.status, 0) << on_twin.screen;
  EXPECT_EQ(Lists(after_twin, "/box"), Lists(after_disk, disk.path()));
  EXPECT_EQ(DiskFiles(disk.path()), after_disk);
  EXPECT_TRUE(fs::is_empty(stand.path()));
  // The screens differ in the run's time only; the reject files in the
  // stamp of the run; both runs posted their report.
  EXPECT_EQ(WithoutTime(on_twin.screen), WithoutTime(on_disk.screen));
  EXPECT_EQ(WithoutTime(after_twin.at("/box/reject.txt")),
            WithoutTime(after_disk.at(disk / "reject.txt")));
  EXPECT_EQ(Messages(after_twin, "/box"), Messages(after_disk, disk.path()));
  EXPECT_EQ(Messages(after_twin, "/box"), Messages(example, disk.path()) + 1);
}

// The trial conversion of a reply ("/T", with one format file and with a
// directory of them) shows on the twin what it shows on the disk, and its
// scratch directories are made and removed on the twin: nothing of them
// is left there, and the mailbox stays as it was.
TEST(TwinRunTest, ATrialConversionOnTheTwinAsOnTheDisk) {
  TempDir disk;
  fs::copy(std::string(VK_SOURCE_DIR) + "/examples", disk.path(), fs::copy_options::recursive);
  const Snapshot example = DiskFiles(disk.path());
  for (const char* command : {"/T formats/haupt.fmt netmail/2.msg", "/T formats netmail/2.msg"}) {
    SCOPED_TRACE(command);
    const Outcome on_disk = RunVarno(disk.path(), command);
    ASSERT_EQ(on_disk.status, 0) << on_disk.screen;
    EXPECT_EQ(DiskFiles(disk.path()), example);

    TempDir stand;
    Outcome on_twin;
    Snapshot after_twin;
    std::vector<std::string> scratch_left;
    {
      test::Twin twin;
      for (const auto& [path, bytes] : example)
        twin.fs.PutFile("/box" + path.substr(disk.path().size()), bytes);
      twin.fs.SetCurrentDirectory("/box");
      twin.fs.MakeDirectories("/scratch");
      const char* before = std::getenv("TMPDIR");
      const std::string kept = before ? before : "";
      ::setenv("TMPDIR", "/scratch", 1);
      on_twin = RunVarno(stand.path(), command);
      if (before)
        ::setenv("TMPDIR", kept.c_str(), 1);
      else
        ::unsetenv("TMPDIR");
      after_twin = twin.fs.Files("/box");
      scratch_left = twin.fs.List("/scratch");
    }
    ASSERT_EQ(on_twin.status, 0) << on_twin.screen;
    EXPECT_EQ(on_twin.screen, on_disk.screen);
    EXPECT_TRUE(scratch_left.empty());
    EXPECT_EQ(after_twin.size(), example.size());
    for (const auto& [path, bytes] : example)
      EXPECT_EQ(after_twin["/box" + path.substr(disk.path().size())], bytes) << path;
    EXPECT_TRUE(fs::is_empty(stand.path()));
  }
}

// A configuration without REJECTFILE_PATH stops the run before it touches
// anything, and no lock file is made in the root directory, where every
// mailbox without one would share it.
TEST(TwinRunTest, NoRejectFileNoLockInTheRoot) {
  TempDir stand;
  test::Twin twin;
  for (const auto& e : fs::recursive_directory_iterator(std::string(VK_SOURCE_DIR) + "/examples"))
    if (e.is_regular_file())
      twin.fs.PutFile("/box" + e.path().string().substr(std::string(VK_SOURCE_DIR).size() + 9),
                      ReadFile(e.path().string()));
  std::string ini = twin.fs.Files("/box").at("/box/varno.ini");
  const size_t at = ini.find("REJECTFILE_PATH .\\reject.txt\r\n");
  ASSERT_NE(at, std::string::npos);
  ini.erase(at, std::string("REJECTFILE_PATH .\\reject.txt\r\n").size());
  twin.fs.PutFile("/box/varno.ini", ini);
  twin.fs.SetCurrentDirectory("/box");
  const Snapshot before = twin.fs.Files("/");
  const Outcome o = RunVarno(stand.path(), "/box/varno.ini");
  EXPECT_EQ(o.status, 2) << o.screen;
  EXPECT_EQ(twin.fs.Files("/"), before);
}

}  // namespace
}  // namespace vk
