// The fault-injecting file system: which operations it counts, the error
// each injected fault gives the file routines, and the aside file that
// replaces a file only when complete.
#include "common/host/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/host/error.h"
#include "common/host/file_io.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Installs a file system for the scope of a test.
class Installed {
 public:
  explicit Installed(FileSystem* fs) : before_(InstallFileSystem(fs)) {}
  ~Installed() { InstallFileSystem(before_); }

 private:
  FileSystem* before_;
};

TEST(FaultyFileSystemTest, CountsAndInjectedErrors) {
  TempDir t;
  WriteFile(t / "in.txt", "eins\r\nzwei\r\n");
  struct Case {
    const char* label;
    long long fail_write, fail_read;
    int want;  // the error number of the RunError, 0 for none
  } cases[] = {
      {"no fault", 0, 0, 0},
      {"the opening for writing (a full directory)", 1, 0, kErrDiskFull},
      {"the write of the bytes", 2, 0, kErrDiskFull},
      {"the rename into place", 3, 0, kErrDiskFull},
      {"the read", 0, 1, kErrDeviceIo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailWrite(c.fail_write, ENOSPC);
    faulty.FailRead(c.fail_read, EIO);
    Installed in(&faulty);
    int got = 0;
    try {
      InFile f(t / "in.txt");
      std::string line;
      f.ReadLine(line);
      ReplacingFile out(t / "out.txt");
      out.WriteLine(line);
      out.Commit();
    } catch (const RunError& e) {
      got = e.number();
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(faulty.fired(), c.want != 0);
    if (c.want == 0) {
      EXPECT_EQ(ReadFile(t / "out.txt"), "eins\r\n");
      EXPECT_EQ(faulty.writes(), 3);  // open, write, rename
      EXPECT_EQ(faulty.changes(), 3);
      EXPECT_EQ(faulty.reads(), 1);
    } else {
      EXPECT_FALSE(test::Exists(t / "out.txt"));
    }
    // The aside file never stays.
    EXPECT_FALSE(test::Exists(t / ".out.txt.tmp"));
    std::remove((t / "out.txt").c_str());
  }
}

TEST(FaultyFileSystemTest, RemovalsCountAsChangesOnly) {
  TempDir t;
  WriteFile(t / "x", "");
  FaultyFileSystem faulty(HostFileSystem());
  faulty.FailWrite(1, ENOSPC);
  Installed in(&faulty);
  EXPECT_TRUE(RemoveFile(t / "x"));
  EXPECT_EQ(faulty.writes(), 0);
  EXPECT_EQ(faulty.changes(), 1);
  EXPECT_FALSE(faulty.fired());
}

TEST(ReplacingFileTest, TheOldFileStaysUntilCommit) {
  TempDir t;
  WriteFile(t / "list.001", "alt\r\n");
  {
    ReplacingFile f(t / "list.001");
    f.WriteLine("neu");
    EXPECT_EQ(ReadFile(t / "list.001"), "alt\r\n");
    EXPECT_TRUE(test::Exists(t / ".list.001.tmp"));
  }  // given up: the aside file goes, the old file stays
  EXPECT_EQ(ReadFile(t / "list.001"), "alt\r\n");
  EXPECT_FALSE(test::Exists(t / ".list.001.tmp"));
  ReplacingFile f(t / "list.001");
  f.WriteLine("neu");
  f.Commit();
  EXPECT_EQ(ReadFile(t / "list.001"), "neu\r\n");
}

}  // namespace
}  // namespace vk
