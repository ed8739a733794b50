/*
 * Checks the file helpers that take DOS-style names (backslashes, drive letters, any letter case)
 * and must find the matching entries of a case-sensitive host directory. Apart from the mask
 * table, the tests build a small tree in a TempDir, call the helpers, often with another spelling
 * than the one on disk, and compare the path, count or listing that comes back. Relative names
 * need a changed current directory, which the whole process shares, so a scoped object sets it and
 * puts it back.
 */
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <ctime>

#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;
using test::WriteFile;

// Runs the body with the current directory set to `dir`.
class InDir {
 public:
  explicit InDir(const std::string& dir) {
    char buf[4096];
    // getcwd returns null when it fails; "/" then gives the destructor a directory to go back to.
    old_ = getcwd(buf, sizeof buf) ? buf : "/";
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  // An InDir declared after its TempDir is destroyed first, so the process has left the directory
  // before the TempDir's destructor runs.
  ~InDir() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

TEST(DosMaskTest, WildcardRules) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "ANYTHING", true},      {"*.*", "a.b", true},          {"*.msg", "1.MSG", true},
      {"*.msg", "1.msgx", false},     {"*.MSG", "readme.msg", true}, {"UP1.0*", "up1.001", true},
      {"UP1.0*", "UP1.100", false},   {"UP1.0*", "UP1.VRL", false},  {"UP1.0*", "UP12.001", false},
      {"?.MSG", "1.MSG", true},       {"??.MSG", "1.MSG", true},     {"?.MSG", "12.MSG", false},
      {"*", "noext", true},           {"*", "a.txt", false},         {"A?B", "AB", false},
      {"lastread", "LASTREAD", true}, {"*.0*", "x.tar.001", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " ~ " + c.name);
    EXPECT_EQ(MatchesDosMask(c.mask, c.name), c.match);
  }
}

// A component found ignoring case takes its spelling on disk; one not found stays as the caller
// wrote it, so fido/NEW.MSG becomes Fido/NEW.MSG. The drive prefix is dropped and a trailing
// separator is kept.
TEST(HostPathTest, DosAndHostForms) {
  TempDir t;
  test::MakeDirs(t / "Fido/NetMail");
  WriteFile(t / "Fido/NetMail/LastRead", "");
  struct Case {
    std::string in, want;
  } cases[] = {
      {t.path() + "\\FIDO\\NETMAIL\\lastread", t / "Fido/NetMail/LastRead"},
      {"C:" + t.path() + "/fido/netmail/", t / "Fido/NetMail/"},
      {t.path() + "/fido/NEW.MSG", t / "Fido/NEW.MSG"},
      {t.path() + "/nothere/x", t / "nothere/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(HostPath(c.in), c.want);
  }
  InDir in(t.path());
  EXPECT_EQ(HostPath("FIDO\\netmail\\LASTREAD"), "Fido/NetMail/LastRead");
  EXPECT_EQ(HostPath("C:"), ".");
  EXPECT_EQ(HostPath(""), ".");
  EXPECT_EQ(SeparatorFor("C:"), '\\');
  EXPECT_EQ(SeparatorFor("lists/up"), '/');
  EXPECT_EQ(WithTrailingSeparator("NET\\MAIL"), "NET\\MAIL\\");
  EXPECT_EQ(WithTrailingSeparator("/var/net"), "/var/net/");
}

TEST(HostPathTest, DirectoryChangesAreSeen) {
  TempDir t;
  test::MakeDirs(t / "Lists");
  // Each step looks a name up ignoring case, after the directory changed:
  // by another program (written beside this one), or by this program.
  const std::string dos = t.path() + "\\LISTS\\";
  // There is no such file yet, so the name comes back as asked for. A listing remembered from this
  // lookup would make the next one miss Up1.001.
  EXPECT_EQ(HostPath(dos + "up1.001"), t / "Lists/up1.001");
  WriteFile(t / "Lists/Up1.001", "a");
  EXPECT_EQ(HostPath(dos + "UP1.001"), t / "Lists/Up1.001");
  {
    OutFile f(dos + "NEU.002", WriteMode::kCreate);
    f.Close();
  }
  EXPECT_EQ(HostPath(dos + "neu.002"), t / "Lists/NEU.002");
  EXPECT_TRUE(RemoveFile(dos + "neu.002"));
  EXPECT_EQ(HostPath(dos + "neu.002"), t / "Lists/neu.002");
  EXPECT_EQ(FileExists(dos + "neu.002"), 0);
  // This goes through std::remove and not RemoveFile, so the helpers have to notice the change by
  // themselves.
  ASSERT_EQ(std::remove((t / "Lists/Up1.001").c_str()), 0);
  EXPECT_EQ(FileExists(dos + "up1.001"), 0);
  // Long after the directory was read, a change by another program gives
  // it a new time.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "Later" + std::to_string(round) + ".TXT";
    EXPECT_EQ(FileExists(dos + name), 0);
    // The pause sets the write 60 ms apart from the lookup that found nothing, so that the
    // directory's time can tell the two states apart.
    usleep(60'000);
    WriteFile(t / ("Lists/" + name), "x");
    EXPECT_EQ(HostPath(dos + UpperAscii(name)), t / ("Lists/" + name));
    EXPECT_EQ(CanCreateFile(dos + "probe" + std::to_string(round)), 1);
  }
  // Many new files, each looked up before it is created.
  for (int n = 1; n <= 300; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "P.%03d", n);
    // A miss remembered from this lookup would make FileExists below return 0 for the file just
    // created.
    ASSERT_EQ(HostPath(dos + name), t / ("Lists/" + std::string(name)));
    OutFile f(dos + name, WriteMode::kCreate);
    f.Close();
    ASSERT_EQ(FileExists(dos + "p." + std::string(name).substr(2)), 1) << name;
  }
}

TEST(DirectorySearchTest, CountListAndAttributes) {
  TempDir t;
  test::MakeDirs(t / "Lists/sub");
  WriteFile(t / "Lists/up1.001", "a");
  WriteFile(t / "Lists/UP1.002", "b");
  WriteFile(t / "Lists/up1.vrl", "c");
  WriteFile(t / "Lists/.hidden", "d");
  WriteFile(t / "Lists/ro.txt", "e");
  chmod((t / "Lists/ro.txt").c_str(), 0444);

  const std::string dos = t.path() + "\\LISTS\\";
  EXPECT_EQ(CountFiles(dos, 0), 4);  // ordinary files only
  EXPECT_EQ(CountFiles(dos, 16), 7);  // with sub, "." and ".."
  EXPECT_EQ(CountFiles(dos, 2), 5);   // with the hidden file
  EXPECT_EQ(CountFiles(dos + "UP1.0*", 0), 2);
  EXPECT_EQ(CountFiles(t.path() + "/nothere/*.*", 0), 0);

  auto entries = ListFiles(dos + "*.*", 16);
  // Gives entries.end() for a missing name, so each dereference below needs an ASSERT_NE before
  // it, which leaves the test on failure.
  auto find = [&](const std::string& n) {
    return std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.name == n; });
  };
  ASSERT_NE(find("SUB"), entries.end());
  EXPECT_EQ(find("SUB")->attr & kAttrDirectory, kAttrDirectory);
  ASSERT_NE(find("RO.TXT"), entries.end());
  EXPECT_EQ(find("RO.TXT")->attr, kAttrArchive | kAttrReadOnly);
  // The upper-cased name comes with the host path that opens that entry.
  ASSERT_NE(find("UP1.001"), entries.end());
  EXPECT_EQ(test::ReadFile(find("UP1.001")->host_path), "a");
  EXPECT_EQ(ListFiles(dos, 0, 2).size(), 2u);

  InDir in(t / "Lists");
  EXPECT_EQ(CountFiles("", 0), 4);
  EXPECT_EQ(CountFiles("C:", 0), 4);
  EXPECT_EQ(CountFiles("SUB\\", 16), 2);
}

TEST(DirectorySearchTest, StampedListing) {
  TempDir t;
  WriteFile(t / "1.msg", "x");
  WriteFile(t / "2.msg", "y");
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 98 and 2 mean March 1998; tm_isdst -1 leaves
  // daylight saving to mktime.
  tm.tm_year = 98;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 9;
  tm.tm_min = 7;
  tm.tm_isdst = -1;
  utimbuf ut{std::mktime(&tm), std::mktime(&tm)};
  utime((t / "1.msg").c_str(), &ut);
  std::vector<std::string> stamps;
  auto v = ListStampedFiles(t.path() + "/*.msg", 0, stamps);
  ASSERT_EQ(v.size(), 2u);
  // stamps runs parallel to v. No order of the two files is assumed, so 1.MSG is looked up by
  // name.
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].name == "1.MSG") {
      EXPECT_EQ(stamps[i], "05.03.98 09.07");
    }
  EXPECT_EQ(StampText(std::mktime(&tm)), "05.03.98 09.07");
}

TEST(PathHelpersTest, ExistenceCreationAndCutting) {
  TempDir t;
  test::MakeDirs(t / "Sub");
  WriteFile(t / "old.txt", "keep me");
  EXPECT_EQ(FileExists(t / "sub"), 1);
  EXPECT_EQ(FileExists(t / "SUB\\"), 1);
  EXPECT_EQ(FileExists(t / "*.TXT"), 1);
  EXPECT_EQ(FileExists(t / "none.txt"), 0);

  EXPECT_EQ(CanCreateFile(t / "new.txt"), 1);
  EXPECT_FALSE(test::Exists(t / "new.txt"));
  // An existing file cannot be created new, and is left as it was.
  EXPECT_EQ(CanCreateFile(t / "old.txt"), 0);
  EXPECT_EQ(test::ReadFile(t / "old.txt"), "keep me");
  EXPECT_EQ(CanCreateFile(t / "missing/dir.txt"), 0);
  EXPECT_EQ(CanCreateFile(""), 0);

  // CutAtLast also cuts at a slash when asked for a backslash, and gives an empty string when the
  // separator is missing. ShortenMiddle keeps a head and a tail of equal length around "~"; the
  // lengths expected here fit (limit - 2) / 2 with halves rounded to even: 25 gives 11.5, so 12;
  // 27 gives 12.5, also 12; 30 gives 14. The result may thus be shorter than the limit.
  struct Case {
    std::string got, want;
  } cases[] = {
      {CutAtLast("C:\\FIDO\\LISTS\\NODE1", "\\"), "C:\\FIDO\\LISTS"},
      {CutAtLast("/fido/lists/node1", "\\"), "/fido/lists"},
      {CutAtLast("LIST.FMT", "."), "LIST"},
      {CutAtLast("LIST", "."), ""},
      {CutAtLast("", "."), ""},
      {ShortenMiddle(std::string(25, 'a'), 25), std::string(25, 'a')},
      {ShortenMiddle("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", 25), "ABCDEFGHIJKL~23456789abcd"},
      {ShortenMiddle(std::string(20, 'a') + std::string(20, 'b'), 30),
       std::string(14, 'a') + "~" + std::string(14, 'b')},
      {ShortenMiddle(std::string(28, 'x'), 27), std::string(12, 'x') + "~" + std::string(12, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(ShortenMiddle(std::string(40, 'q'), 25).size(), 25u);
}

TEST(PathHelpersTest, CurrentDirectoryAndDefaultPath) {
  TempDir t;
  {
    InDir in(t.path());
    char buf[4096];
    // getcwd resolves symbolic links, so its answer may differ from t.path() and is the one to
    // compare with.
    std::string real = getcwd(buf, sizeof buf);
    EXPECT_EQ("/" + CurrentDirectory(), real);
    EXPECT_EQ(DefaultConfigPath("varno.ini"), real + "/varno.ini");
  }
  InDir root("/");
  EXPECT_EQ(CurrentDirectory(), "");
  EXPECT_EQ(DefaultConfigPath("varno.ini"), "/varno.ini");
  EXPECT_EQ(CurrentDrive(), "C");
}

TEST(LowLevelTest, HandlesInfoRenameAndSectors) {
  TempDir t;
  int h = -1;
  CreateFileHandle(t / "h.bin", h);
  const char data[] = "abcdef";
  WriteFileHandle(h, data, 6);
  CloseFileHandle(h);
  OpenFileHandle(t / "H.BIN", h);
  char back[7] = {};
  ReadFileHandle(h, back, 6);
  CloseFileHandle(h);
  EXPECT_STREQ(back, "abcdef");

  std::string date, time;
  long size = 0;
  EXPECT_EQ(FileInfo(t / "h.bin", date, time, size), 1);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(date.size(), 8u);
  EXPECT_EQ(time.size(), 5u);
  EXPECT_EQ(FileInfo(t / "nope", date, time, size), 0);

  std::string mask = t / "*.bin";
  // The name found replaces the mask in the argument, upper-cased and at the front of 13
  // characters.
  EXPECT_EQ(FindFirstName(mask), 1);
  EXPECT_EQ(mask.substr(0, 5), "H.BIN");
  EXPECT_EQ(mask.size(), 13u);

  EXPECT_EQ(RenameFile(t / "h.bin", t / "g.bin"), 0);
  EXPECT_EQ(RenameFile(t / "h.bin", t / "f.bin"), 2);

  std::string dir, name;
  SplitPath("C:\\DIR\\X.TXT", dir, name);
  EXPECT_EQ(dir, "C:\\DIR");
  EXPECT_EQ(name, "X.TXT");
  SplitPath("C:\\X.TXT", dir, name);
  EXPECT_EQ(dir, "C:");
  EXPECT_EQ(name, "X.TXT");

  double total = 0, free_bytes = 0;
  DiskSize("C", total);
  DiskFree("C", free_bytes);
  EXPECT_GT(total, 0);
  EXPECT_LE(free_bytes, total);
  std::string sector;
  EXPECT_EQ(ReadSector(0, 0, sector), 1);  // no absolute sector access here
  EXPECT_EQ(WriteSector(0, 0, sector), 1);
  EXPECT_EQ(DriveReady("C"), 0);
}

}  // namespace
}  // namespace vk
