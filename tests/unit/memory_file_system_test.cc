// The in-memory twin of the disk: the errors of the host's file system
// where the programs look at them, names and identities through renames and
// links, times from the installed clock, the path resolution and the
// directory search on it, the fault wrapper over it, and what a crash
// leaves of what was and was not synced.
#include "common/host/memory_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/files.h"
#include "common/host/dir_search.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::Twin;

// The error number of an operation that fails (0 when it succeeds).
int ErrorOf(int result) { return result < 0 ? errno : 0; }

TEST(MemoryFileSystemTest, ErrorsWhereTheProgramsLookAtThem) {
  struct Case {
    const char* label;
    std::function<int(MemoryFileSystem&)> op;
    int want;
  };
  const Case cases[] = {
      {"a missing file", [](MemoryFileSystem& fs) { return fs.OpenForReading("/box/none"); },
       ENOENT},
      {"a missing directory on the way",
       [](MemoryFileSystem& fs) { return fs.OpenForWriting("/none/x", WriteMode::kCreate); },
       ENOENT},
      {"a file on the way", [](MemoryFileSystem& fs) { return fs.OpenForReading("/box/a.txt/x"); },
       ENOTDIR},
      {"a file named as a directory",
       [](MemoryFileSystem& fs) {
         EntryInfo i;
         return fs.LookUpEntry("/box/a.txt/", true, i);
       },
       ENOTDIR},
      {"a directory written",
       [](MemoryFileSystem& fs) { return fs.OpenForWriting("/box/sub", WriteMode::kAppend); },
       EISDIR},
      {"a directory removed", [](MemoryFileSystem& fs) { return fs.Remove("/box/sub"); }, EISDIR},
      {"a file renamed over a directory",
       [](MemoryFileSystem& fs) { return fs.Rename("/box/a.txt", "/box/sub"); }, EISDIR},
      {"a directory renamed over a file",
       [](MemoryFileSystem& fs) { return fs.Rename("/box/sub", "/box/a.txt"); }, ENOTDIR},
      {"a directory renamed below itself",
       [](MemoryFileSystem& fs) { return fs.Rename("/box", "/box/sub/box"); }, EINVAL},
      {"a missing file renamed",
       [](MemoryFileSystem& fs) { return fs.Rename("/box/none", "/box/b.txt"); }, ENOENT},
      {"a new file created new",
       [](MemoryFileSystem& fs) { return fs.OpenForWriting("/box/c.txt", WriteMode::kCreateNew); },
       0},
      {"a taken name created new",
       [](MemoryFileSystem& fs) { return fs.OpenForWriting("/box/a.txt", WriteMode::kCreateNew); },
       EEXIST},
      {"a link to a taken name",
       [](MemoryFileSystem& fs) { return fs.Link("/box/a.txt", "/box/b.txt"); }, EEXIST},
      {"a link of a directory", [](MemoryFileSystem& fs) { return fs.Link("/box/sub", "/box/d"); },
       EPERM},
      {"an unreadable file read",
       [](MemoryFileSystem& fs) {
         fs.SetPermissions("/box/a.txt", 0200);
         return fs.OpenForReading("/box/a.txt");
       },
       EACCES},
      {"a read-only file written",
       [](MemoryFileSystem& fs) {
         fs.SetPermissions("/box/a.txt", 0444);
         return fs.OpenForWriting("/box/a.txt", WriteMode::kAppend);
       },
       EACCES},
      {"a new file in a read-only directory",
       [](MemoryFileSystem& fs) {
         fs.SetPermissions("/box", 0555);
         return fs.OpenForWriting("/box/c.txt", WriteMode::kCreate);
       },
       EACCES},
      {"a directory read",
       [](MemoryFileSystem& fs) {
         char c;
         return static_cast<int>(fs.ReadBytes(fs.OpenForReading("/box/sub"), &c, 1));
       },
       EISDIR},
      {"a file listed",
       [](MemoryFileSystem& fs) {
         std::vector<std::string> names;
         return fs.ListDirectory("/box/a.txt", names);
       },
       ENOTDIR},
      {"a closed handle",
       [](MemoryFileSystem& fs) {
         const int h = fs.OpenForReading("/box/a.txt");
         fs.CloseHandle(h);
         return fs.CloseHandle(h);
       },
       EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Twin t;
    t.fs.PutFile("/box/a.txt", "A");
    t.fs.PutFile("/box/b.txt", "B");
    t.fs.MakeDirectories("/box/sub");
    errno = 0;
    EXPECT_EQ(ErrorOf(c.op(t.fs)), c.want);
  }
}

TEST(MemoryFileSystemTest, NamesIdentitiesAndTimes) {
  Twin t;
  t.fs.PutFile("/box/a.txt", "alt", 1000, 5);
  t.fs.PutFile("/box/b.txt", "neu");
  EntryInfo a, b, dir_before, dir_after;
  ASSERT_EQ(t.fs.LookUpEntry("/box/a.txt", true, a), 0);
  ASSERT_EQ(t.fs.LookUpEntry("/box/b.txt", true, b), 0);
  EXPECT_EQ(a.kind, EntryKind::kRegular);
  EXPECT_EQ(a.size, 3);
  EXPECT_EQ(a.mtime, 1000);
  EXPECT_EQ(a.mtime_nsec, 5);
  EXPECT_EQ(b.mtime, Twin::kStart);
  EXPECT_NE(a.inode, b.inode);
  ASSERT_EQ(t.fs.LookUpEntry("/box", true, dir_before), 0);
  EXPECT_EQ(dir_before.kind, EntryKind::kDirectory);

  // A rename replaces the file in one step: the name then leads to the
  // renamed file, and the directory's time moves on with the clock.
  t.clock.Advance(1'500'000'000);
  ASSERT_EQ(t.fs.Rename("/box/b.txt", "/box/a.txt"), 0);
  EntryInfo renamed;
  ASSERT_EQ(t.fs.LookUpEntry("/box/a.txt", true, renamed), 0);
  EXPECT_EQ(renamed.inode, b.inode);
  EXPECT_EQ(t.fs.ReadBack("/box/a.txt"), "neu");
  EXPECT_FALSE(t.fs.ReadBack("/box/b.txt").has_value());
  ASSERT_EQ(t.fs.LookUpEntry("/box", true, dir_after), 0);
  EXPECT_EQ(dir_after.mtime, Twin::kStart + 1);
  EXPECT_EQ(dir_after.mtime_nsec, 500'000'000);

  // A second name: both lead to the same bytes until one is removed.
  ASSERT_EQ(t.fs.Link("/box/a.txt", "/box/c.txt"), 0);
  EXPECT_EQ(t.fs.NameCount("/box/a.txt"), 2);
  ASSERT_EQ(t.fs.Remove("/box/a.txt"), 0);
  EXPECT_EQ(t.fs.NameCount("/box/c.txt"), 1);
  EXPECT_EQ(t.fs.ReadBack("/box/c.txt"), "neu");

  // Written bytes: appending, from the start, and beyond the end.
  const int h = t.fs.OpenForWriting("/box/c.txt", WriteMode::kAppend);
  ASSERT_GE(h, 0);
  EXPECT_EQ(t.fs.WriteBytes(h, "er", 2), 2);
  EXPECT_EQ(t.fs.CloseHandle(h), 0);
  EXPECT_EQ(t.fs.ReadBack("/box/c.txt"), "neuer");
  const int w = t.fs.OpenForWriting("/box/c.txt", WriteMode::kCreate);
  ASSERT_EQ(t.fs.SeekTo(w, 2), 0);
  EXPECT_EQ(t.fs.WriteBytes(w, "x", 1), 1);
  t.fs.CloseHandle(w);
  EXPECT_EQ(t.fs.ReadBack("/box/c.txt"), std::string("\0\0x", 3));

  std::vector<std::string> names;
  ASSERT_EQ(t.fs.ListDirectory("/box", names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "c.txt"}));
  EXPECT_EQ(t.fs.List("/box"), (std::vector<std::string>{"c.txt"}));
  EXPECT_EQ(t.fs.open_handles(), 0u);
}

TEST(MemoryFileSystemTest, TheLockOfAFileGoesWithTheHandle) {
  Twin t;
  t.fs.PutFile("/box/varno.lck", "");
  const int first = t.fs.OpenForReading("/box/varno.lck");
  const int second = t.fs.OpenForReading("/box/varno.lck");
  EXPECT_EQ(t.fs.LockHandle(first, false), 0);
  EXPECT_EQ(ErrorOf(t.fs.LockHandle(second, false)), EWOULDBLOCK);
  t.fs.CloseHandle(first);
  EXPECT_EQ(t.fs.LockHandle(second, false), 0);
  // Through the file routines: one holder at a time.
  FileLock a, b;
  EXPECT_FALSE(a.TryLock("/box/varno.lck"));
  t.fs.CloseHandle(second);
  EXPECT_TRUE(a.TryLock("/box/varno.lck"));
  EXPECT_FALSE(b.TryLock("/box/varno.lck"));
}

// The path texts of the operator resolve on the twin as on the disk:
// components ignoring case, a new file keeping its spelling, and the
// directory's kept index following the changes made there.
TEST(MemoryFileSystemTest, PathResolutionAndSearch) {
  Twin t;
  t.fs.PutFile("/Box/Net/1.MSG", "eins", 1000);
  t.fs.PutFile("/Box/Net/2.msg", "zwei", 2000);
  t.fs.PutFile("/Box/Net/.hidden.msg", "");
  t.fs.MakeDirectories("/Box/Net/sub.msg");
  // The index of a directory is trusted once its time lies behind.
  t.clock.Advance(10'000'000'000);
  struct Case {
    const char* label;
    std::string text, host;
  } cases[] = {
      {"as written", "/Box/Net/1.MSG", "/Box/Net/1.MSG"},
      {"every component ignoring case", "C:\\BOX\\NET\\1.msg", "/Box/Net/1.MSG"},
      {"a new file keeps its spelling", "c:\\box\\net\\3.Msg", "/Box/Net/3.Msg"},
      {"below a missing directory", "/box/none/x", "/Box/none/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(HostPath(c.text), c.host);
  }
  WriteLineToFile("c:\\box\\net\\3.msg", WriteMode::kCreate, "drei");
  EXPECT_EQ(t.fs.ReadBack("/Box/Net/3.msg"), "drei\r\n");
  EXPECT_EQ(HostPath("/BOX/NET/3.MSG"), "/Box/Net/3.msg");
  t.clock.Advance(1'000'000);
  t.fs.PutFile("/Box/Net/4.msg", "vier");  // by another program
  EXPECT_EQ(HostPath("/BOX/NET/4.MSG"), "/Box/Net/4.msg");

  std::vector<std::string> found;
  for (const DirEntry& e : SearchDirectory("c:\\box\\net\\*.msg", 0))
    found.push_back(e.name + " " + e.host_path + " " + std::to_string(e.size));
  EXPECT_EQ(found, (std::vector<std::string>{"1.MSG /Box/Net/1.MSG 4", "2.MSG /Box/Net/2.msg 4",
                                             "3.MSG /Box/Net/3.msg 6", "4.MSG /Box/Net/4.msg 4"}));
  const std::vector<DirEntry> all = SearchDirectory("/box/net/*.*", kAttrHidden | kAttrDirectory);
  EXPECT_EQ(all.size(), 8u);  // with ".", "..", the hidden file and the directory
  const std::vector<DirEntry> one = SearchDirectory("/box/net/2.MSG", 0);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].mtime, 2000);
  EXPECT_TRUE(one[0].regular);
  EXPECT_TRUE(PathExists("/BOX/NET/1.MSG"));
  EXPECT_TRUE(HostPathWritable("/Box/Net/5.msg"));
  t.fs.SetPermissions("/Box/Net", 0555);
  EXPECT_FALSE(HostPathWritable("/Box/Net/5.msg"));
  // A directory of another's messages that we may only read is readable.
  EXPECT_TRUE(IsReadableDirectory("/Box/Net"));
  t.fs.SetPermissions("/Box/Net", 0333);
  EXPECT_FALSE(IsReadableDirectory("/Box/Net"));
  t.fs.SetPermissions("/Box/Net", 0555);
  t.fs.SetPermissions("/Box/Net/1.MSG", 0);
  EXPECT_FALSE(IsReadableFile("/Box/Net/1.MSG"));
  EXPECT_TRUE(IsReadableFile("/Box/Net/2.msg"));
}

// Where the program stands on the twin: the configuration's default path
// and relative names count from the twin's directory, not the host's.
TEST(MemoryFileSystemTest, TheWorkingDirectory) {
  Twin t;
  t.fs.PutFile("/Home/Op/Fido/varno.ini", "x");
  EXPECT_EQ(WorkingDirectory(), "/");
  EXPECT_TRUE(ChangeWorkingDirectory("/Home/Op/Fido"));
  EXPECT_EQ(WorkingDirectory(), "/Home/Op/Fido");
  EXPECT_EQ(DefaultConfigPath("varno.ini"), "/Home/Op/Fido/varno.ini");
  EXPECT_TRUE(PathExists("VARNO.INI"));
  EXPECT_FALSE(ChangeWorkingDirectory("/Home/Op/Fido/varno.ini"));
  EXPECT_FALSE(ChangeWorkingDirectory("/none"));
  EXPECT_TRUE(ChangeWorkingDirectory(".."));
  EXPECT_EQ(CurrentDirectory(), "Home/Op");
}

// The fault wrapper gives the same fault over the twin as over the disk:
// the same error of the file routines, the same counts, nothing left.
TEST(MemoryFileSystemTest, FaultsOverTheTwinAsOverTheHost) {
  struct Outcome {
    int error = 0;
    long long writes = 0, reads = 0, changes = 0;
    std::string out;
    bool operator==(const Outcome&) const = default;
  };
  // Reads a line and writes it through a replacing file, with the Nth
  // write or read failing.
  auto run = [](FileSystem& base, const std::string& dir, long long fail_write,
                long long fail_read) {
    FaultyFileSystem faulty(base);
    faulty.FailWrite(fail_write, ENOSPC);
    faulty.FailRead(fail_read, EIO);
    test::InstalledFileSystem in(&faulty);
    Outcome o;
    try {
      InFile f(dir + "/in.txt");
      std::string line;
      f.ReadLine(line);
      ReplacingFile out(dir + "/out.txt");
      out.WriteLine(line);
      out.Commit();
    } catch (const RunError& e) {
      o.error = e.number();
    }
    o.writes = faulty.writes();
    o.reads = faulty.reads();
    o.changes = faulty.changes();
    InFile back;
    if (PathExists(dir + "/.out.txt.tmp")) o.out = "aside left";
    if (PathExists(dir + "/out.txt")) {
      back.Open(dir + "/out.txt");
      back.ReadLine(o.out);
    }
    return o;
  };
  const struct {
    const char* label;
    long long fail_write, fail_read;
    int want;
  } cases[] = {
      {"no fault", 0, 0, 0},
      {"the opening for writing", 1, 0, kErrDiskFull},
      {"the write", 2, 0, kErrDiskFull},
      {"the rename", 3, 0, kErrDiskFull},
      {"the read", 0, 1, kErrDeviceIo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir host_dir;
    test::WriteFile(host_dir / "in.txt", "eins\r\n");
    const Outcome host = run(HostFileSystem(), host_dir.path(), c.fail_write, c.fail_read);
    Twin t;
    t.fs.PutFile("/box/in.txt", "eins\r\n");
    const Outcome twin = run(t.fs, "/box", c.fail_write, c.fail_read);
    EXPECT_EQ(twin.error, c.want);
    EXPECT_EQ(twin.out, c.want == 0 ? "eins" : "");
    EXPECT_TRUE(twin == host) << "host: " << host.error << " " << host.writes << " " << host.reads
                              << " " << host.changes << " " << host.out;
    EXPECT_EQ(t.fs.open_handles(), 0u);
  }
}

// Directories made and removed on the twin fail as on the disk, and a
// scratch directory with files and a directory in it goes again without a
// trace.
TEST(MemoryFileSystemTest, DirectoriesMadeAndRemovedAsOnTheHost) {
  struct Step {
    const char* label;
    bool make;  // else remove
    const char* path;
    int want;  // the error, 0 when done
  };
  const Step steps[] = {
      {"make", true, "d", 0},
      {"make a taken name", true, "d", EEXIST},
      {"make over a file", true, "f", EEXIST},
      {"make below a missing directory", true, "none/d", ENOENT},
      {"make below a file", true, "f/d", ENOTDIR},
      {"make below the new directory", true, "d/e", 0},
      {"remove a directory not empty", false, "d", ENOTEMPTY},
      {"remove a file", false, "f", ENOTDIR},
      {"remove a missing directory", false, "none", ENOENT},
      {"remove the inner directory", false, "d/e", 0},
      {"remove the emptied directory", false, "d", 0},
  };
  test::TempDir host_dir;
  test::WriteFile(host_dir / "f", "x");
  Twin t;
  t.fs.PutFile("/box/f", "x");
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    const auto apply = [&s](FileSystem& fs, const std::string& dir) {
      const std::string path = dir + "/" + s.path;
      return ErrorOf(s.make ? fs.MakeDirectory(path) : fs.RemoveDirectory(path));
    };
    EXPECT_EQ(apply(HostFileSystem(), host_dir.path()), s.want);
    EXPECT_EQ(apply(t.fs, "/box"), s.want);
    if (s.make && s.want == 0) {
      EntryInfo info;
      ASSERT_EQ(t.fs.LookUpEntry(std::string("/box/") + s.path, false, info), 0);
      EXPECT_EQ(info.kind, EntryKind::kDirectory);
      EXPECT_EQ(t.fs.CheckAccess(std::string("/box/") + s.path, Access::kWriteDirectory), 0);
    }
  }
  EXPECT_EQ(t.fs.List("/box"), std::vector<std::string>{"f"});

  const char* before = std::getenv("TMPDIR");
  const std::string kept = before ? before : "";
  ::setenv("TMPDIR", "/scratch", 1);
  t.fs.MakeDirectories("/scratch");
  const std::string made = MakeScratchDirectory("varno-test");
  const std::string other = MakeScratchDirectory("varno-test");
  if (before)
    ::setenv("TMPDIR", kept.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_TRUE(made.starts_with("/scratch/varno-test-")) << made;
  EXPECT_EQ(made.size(), std::string("/scratch/varno-test-XXXXXX").size());
  EXPECT_NE(made, other);
  t.fs.PutFile(made + "/list.vrl", "eins\r\n");
  t.fs.PutFile(made + "/inner/reply.txt", "zwei\r\n");
  RemoveTree(made);
  RemoveTree(other);
  EXPECT_TRUE(t.fs.List("/scratch").empty());
}

// Writes `bytes` to `path` (kCreate) through a handle, synced or not, and
// closes it.
void Write(MemoryFileSystem& fs, const std::string& path, const std::string& bytes, bool sync,
           WriteMode mode = WriteMode::kCreate) {
  const int h = fs.OpenForWriting(path, mode);
  ASSERT_GE(h, 0) << path;
  ASSERT_EQ(fs.WriteBytes(h, bytes.data(), bytes.size()), static_cast<long long>(bytes.size()));
  if (sync) {
    ASSERT_EQ(fs.SyncHandle(h), 0);
  }
  ASSERT_EQ(fs.CloseHandle(h), 0);
}

TEST(MemoryFileSystemTest, ACrashForgetsWhatWasNeverSynced) {
  struct Case {
    const char* label;
    std::function<void(MemoryFileSystem&)> before_crash;
    // After the crash: the files of /box.
    std::map<std::string, std::string> files;
  };
  const Case cases[] = {
      {"nothing changed",
       [](MemoryFileSystem&) {},
       {{"/box/a.txt", "alt a"}, {"/box/sub/b.txt", "alt b"}}},
      {"a new file, neither synced nor its name",
       [](MemoryFileSystem& fs) { Write(fs, "/box/c.txt", "neu", false); },
       {{"/box/a.txt", "alt a"}, {"/box/sub/b.txt", "alt b"}}},
      {"a new file synced, its name not",
       [](MemoryFileSystem& fs) { Write(fs, "/box/c.txt", "neu", true); },
       {{"/box/a.txt", "alt a"}, {"/box/sub/b.txt", "alt b"}}},
      {"a new name synced, its bytes not",
       [](MemoryFileSystem& fs) {
         Write(fs, "/box/c.txt", "neu", false);
         ASSERT_EQ(fs.SyncDirectory("/box"), 0);
       },
       {{"/box/a.txt", "alt a"}, {"/box/c.txt", ""}, {"/box/sub/b.txt", "alt b"}}},
      {"a new file and its name synced",
       [](MemoryFileSystem& fs) {
         Write(fs, "/box/c.txt", "neu", true);
         ASSERT_EQ(fs.SyncDirectory("/box"), 0);
       },
       {{"/box/a.txt", "alt a"}, {"/box/c.txt", "neu"}, {"/box/sub/b.txt", "alt b"}}},
      {"a name synced into another directory than its own",
       [](MemoryFileSystem& fs) {
         Write(fs, "/box/c.txt", "neu", true);
         ASSERT_EQ(fs.SyncDirectory("/box/sub"), 0);
       },
       {{"/box/a.txt", "alt a"}, {"/box/sub/b.txt", "alt b"}}},
      {"an append synced up to its sync",
       [](MemoryFileSystem& fs) {
         const int h = fs.OpenForWriting("/box/a.txt", WriteMode::kAppend);
         ASSERT_EQ(fs.WriteBytes(h, " eins", 5), 5);
         ASSERT_EQ(fs.SyncHandle(h), 0);
         ASSERT_EQ(fs.WriteBytes(h, " zwei", 5), 5);
         ASSERT_EQ(fs.StartWriteback(h), 0);
         ASSERT_EQ(fs.CloseHandle(h), 0);
       },
       {{"/box/a.txt", "alt a eins"}, {"/box/sub/b.txt", "alt b"}}},
      {"a file rewritten without a sync",
       [](MemoryFileSystem& fs) { Write(fs, "/box/a.txt", "neu", false); },
       {{"/box/a.txt", "alt a"}, {"/box/sub/b.txt", "alt b"}}},
      {"a removal not synced",
       [](MemoryFileSystem& fs) { ASSERT_EQ(fs.Remove("/box/a.txt"), 0); },
       {{"/box/a.txt", "alt a"}, {"/box/sub/b.txt", "alt b"}}},
      {"a removal synced",
       [](MemoryFileSystem& fs) {
         ASSERT_EQ(fs.Remove("/box/a.txt"), 0);
         ASSERT_EQ(fs.SyncDirectory("/box"), 0);
       },
       {{"/box/sub/b.txt", "alt b"}}},
      {"a file put in place by a rename not synced",
       [](MemoryFileSystem& fs) {
         Write(fs, "/box/.a.tmp", "neu", true);
         ASSERT_EQ(fs.Rename("/box/.a.tmp", "/box/a.txt"), 0);
       },
       {{"/box/a.txt", "alt a"}, {"/box/sub/b.txt", "alt b"}}},
      {"a file put in place by a rename synced",
       [](MemoryFileSystem& fs) {
         Write(fs, "/box/.a.tmp", "neu", true);
         ASSERT_EQ(fs.Rename("/box/.a.tmp", "/box/a.txt"), 0);
         ASSERT_EQ(fs.SyncDirectory("/box"), 0);
       },
       {{"/box/a.txt", "neu"}, {"/box/sub/b.txt", "alt b"}}},
      {"a rename into another directory, the target's synced",
       [](MemoryFileSystem& fs) {
         ASSERT_EQ(fs.Rename("/box/sub/b.txt", "/box/b.txt"), 0);
         ASSERT_EQ(fs.SyncDirectory("/box"), 0);
       },
       {{"/box/a.txt", "alt a"}, {"/box/b.txt", "alt b"}, {"/box/sub/b.txt", "alt b"}}},
      {"a second name synced",
       [](MemoryFileSystem& fs) {
         ASSERT_EQ(fs.Link("/box/a.txt", "/box/c.txt"), 0);
         ASSERT_EQ(fs.SyncDirectory("/box"), 0);
       },
       {{"/box/a.txt", "alt a"}, {"/box/c.txt", "alt a"}, {"/box/sub/b.txt", "alt b"}}},
      {"a directory made, its name not synced",
       [](MemoryFileSystem& fs) {
         ASSERT_EQ(fs.MakeDirectory("/box/neu"), 0);
         Write(fs, "/box/neu/c.txt", "neu", true);
         ASSERT_EQ(fs.SyncDirectory("/box/neu"), 0);
       },
       {{"/box/a.txt", "alt a"}, {"/box/sub/b.txt", "alt b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Twin twin;
    twin.fs.PutFile("/box/a.txt", "alt a");
    twin.fs.PutFile("/box/sub/b.txt", "alt b");
    c.before_crash(twin.fs);
    twin.fs.SimulateCrash();
    EXPECT_EQ(twin.fs.Files("/box"), c.files);
    EXPECT_EQ(twin.fs.open_handles(), 0u);
  }
}

TEST(MemoryFileSystemTest, AfterACrashTheFileSystemWorksOn) {
  Twin twin;
  twin.fs.PutFile("/box/a.txt", "alt a");
  const int locked = twin.fs.OpenLockFile("/box/a.txt");
  ASSERT_GE(locked, 0);
  ASSERT_EQ(twin.fs.LockHandle(locked, false), 0);
  // A second name given and the first removed, both synced: one name.
  ASSERT_EQ(twin.fs.Link("/box/a.txt", "/box/b.txt"), 0);
  ASSERT_EQ(twin.fs.SyncDirectory("/box"), 0);
  ASSERT_EQ(twin.fs.Remove("/box/a.txt"), 0);
  twin.fs.SimulateCrash();
  // The removal was not synced: the file has its two names again.
  EXPECT_EQ(twin.fs.NameCount("/box/a.txt"), 2);
  ASSERT_EQ(twin.fs.Remove("/box/b.txt"), 0);
  EXPECT_EQ(twin.fs.NameCount("/box/a.txt"), 1);
  // The lock went with the crash; the file is written and synced again.
  const int again = twin.fs.OpenLockFile("/box/a.txt");
  ASSERT_GE(again, 0);
  EXPECT_EQ(twin.fs.LockHandle(again, false), 0);
  Write(twin.fs, "/box/a.txt", "neu", true);
  twin.fs.SimulateCrash();
  EXPECT_EQ(twin.fs.ReadBack("/box/a.txt"), std::optional<std::string>("neu"));
}

// A file replaced through its aside file, with the disk cut off at every
// step in turn and a crash after: the old file or the whole new one, and
// no aside file.
TEST(MemoryFileSystemTest, ACrashAtEveryStepOfAReplacingFile) {
  const auto replace = [] {
    try {
      ReplacingFile out("/box/a.txt");
      out.WriteLine("neu");
      out.CommitSynced();
    } catch (const RunError&) {
    }
  };
  long long steps = 0;
  {
    Twin twin;
    twin.fs.PutFile("/box/a.txt", "alt\r\n");
    FaultyFileSystem counting(twin.fs);
    test::InstalledFileSystem in(&counting);
    replace();
    steps = counting.steps();
  }
  // The opening, the write, the sync, the rename, the directory's sync.
  ASSERT_EQ(steps, 5);
  for (long long n = 1; n <= steps + 1; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    Twin twin;
    twin.fs.PutFile("/box/a.txt", "alt\r\n");
    FaultyFileSystem faulty(twin.fs);
    faulty.CutOffAtStep(n);
    {
      test::InstalledFileSystem in(&faulty);
      replace();
    }
    EXPECT_EQ(faulty.fired(), n <= steps);
    // The rename (step 4) reached the file system only before the cut;
    // a rename whose directory was not synced is undone by the crash.
    EXPECT_EQ(twin.fs.ReadBack("/box/a.txt"), n <= 4 ? "alt\r\n" : "neu\r\n");
    twin.fs.SimulateCrash();
    const std::map<std::string, std::string> old_file{{"/box/a.txt", "alt\r\n"}};
    const std::map<std::string, std::string> new_file{{"/box/a.txt", "neu\r\n"}};
    EXPECT_EQ(twin.fs.Files("/box"), n <= steps ? old_file : new_file);
  }
}

}  // namespace
}  // namespace vk
