// The fault-injecting file system: which operations it counts, the error
// each injected fault gives the file routines, and the aside file that
// replaces a file only when complete.
#include "common/host/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/host/disk.h"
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

// The host's access checks as an ordinary user sees them (root may do
// everything, so the checks run in a child that has given up root): a
// directory of another's messages that may only be read is readable, one
// that may only be written is not.
// A name the programs write may have been taken by someone who can write
// the directory: a symbolic link there is never followed, a file with a
// second name never written or emptied, an aside file never opened but
// made under a fresh name, and a lock file never opened through a link.
TEST(HostFileSystemTest, NothingIsWrittenThroughALinkUnderTheName) {
  struct Case {
    const char* label;
    bool hard;       // a hard link to the victim, else a symbolic one
    bool dangling;   // a symbolic link to a file that does not exist
    WriteMode mode;  // how the name is opened for writing
    int err;         // the error of the opening
  } cases[] = {
      {"symbolic link, written anew", false, false, WriteMode::kCreate, ELOOP},
      {"symbolic link, appended to", false, false, WriteMode::kAppend, ELOOP},
      {"symbolic link, created new", false, false, WriteMode::kCreateNew, EEXIST},
      {"link to nothing, written anew", false, true, WriteMode::kCreate, ELOOP},
      {"link to nothing, appended to", false, true, WriteMode::kAppend, ELOOP},
      {"hard link, written anew", true, false, WriteMode::kCreate, EMLINK},
      {"hard link, appended to", true, false, WriteMode::kAppend, EMLINK},
      {"hard link, created new", true, false, WriteMode::kCreateNew, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    const std::string victim = t / "victim";
    if (!c.dangling) WriteFile(victim, "keep");
    const std::string name = t / "name";
    ASSERT_EQ(c.hard ? link(victim.c_str(), name.c_str()) : symlink(victim.c_str(), name.c_str()),
              0);
    errno = 0;
    EXPECT_EQ(HostFileSystem().OpenForWriting(name, c.mode), -1);
    EXPECT_EQ(errno, c.err);
    // An aside file goes under a fresh name of the same directory.
    OutFile f;
    const std::string made = CreateAsideFile(f, name);
    EXPECT_NE(made, name);
    EXPECT_EQ(made.rfind(t.path() + "/.vk-", 0), 0u) << made;
    f.Write("new");
    f.Close();
    EXPECT_EQ(ReadFile(made), "new");
    // The lock of the name: a link is not followed, by the host's own way
    // nor by the look at the entry that a wrapper inherits.
    FaultyFileSystem wrapper(HostFileSystem());
    for (FileSystem* fs : {&HostFileSystem(), static_cast<FileSystem*>(&wrapper)}) {
      const int h = fs->OpenLockFile(name);
      EXPECT_EQ(h >= 0, c.hard);
      if (h >= 0) fs->CloseHandle(h);
    }
    if (c.dangling) {
      EXPECT_FALSE(test::Exists(victim));
      FileLock lock;
      EXPECT_TRUE(lock.TryLock(name));
      EXPECT_FALSE(test::Exists(victim));
      struct stat st;
      ASSERT_EQ(lstat(name.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
    } else {
      EXPECT_EQ(ReadFile(victim), "keep");
    }
  }
}

TEST(HostFileSystemTest, AccessChecksOfAnOrdinaryUser) {
  char tmpl[] = "/tmp/vk-access-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string read_only = dir + "/ro", write_only = dir + "/wo";
  ASSERT_EQ(mkdir(read_only.c_str(), 0555), 0);
  ASSERT_EQ(mkdir(write_only.c_str(), 0333), 0);
  ASSERT_EQ(chmod(read_only.c_str(), 0555), 0);
  ASSERT_EQ(chmod(write_only.c_str(), 0333), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    int wrong = 0;
    if (!IsReadableDirectory(read_only)) wrong |= 1;
    if (IsReadableDirectory(write_only)) wrong |= 2;
    if (HostPathWritable(read_only + "/new.msg")) wrong |= 4;
    if (!HostPathWritable(write_only + "/new.msg")) wrong |= 8;
    _exit(wrong == 0 ? 0 : 10 + wrong);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  rmdir(read_only.c_str());
  rmdir(write_only.c_str());
  rmdir(dir.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read-only directory not readable, 2: write-only "
                                       "directory readable, 4/8: writability";
}

}  // namespace
}  // namespace vk
