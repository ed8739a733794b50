#include "common/host/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

#include "common/host/console.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_system.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;

TEST(InFileTest, LineEndsOffsetsAndBlockBoundaries) {
  TempDir t;
  // A CR LF pair that straddles the 64 KiB read block, bare CR, bare LF,
  // an empty line and a last line without an end.
  std::string big(65535, 'a');
  test::WriteFile(t / "f.txt", big + "\r\nb\rc\nd\r\n\r\nlast");
  InFile f(t / "F.TXT");
  std::string line;
  std::vector<std::string> got;
  std::vector<long long> offsets;
  for (;;) {
    offsets.push_back(f.Tell());
    if (!f.ReadLine(line)) break;
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{big, "b", "c", "d", "", "last"}));
  EXPECT_EQ(offsets[1], 65537);
  EXPECT_EQ(offsets[2], 65539);
  f.Seek(offsets[3]);
  ASSERT_TRUE(f.ReadLine(line));
  EXPECT_EQ(line, "d");
  char buf[3];
  f.Seek(1);
  EXPECT_EQ(f.Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "aaa");
  EXPECT_FALSE(f.AtEnd());

  EXPECT_THROW(InFile(t / "missing.txt"), RunError);
  EXPECT_THROW(InFile(t.path()), RunError);
}

// Reads of some bytes, small and larger than a block, bring every byte in
// order and then 0.
TEST(InFileTest, ReadSomeBringsEveryByteThenNothing) {
  TempDir t;
  std::string bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += std::to_string(i) + ",";
  test::WriteFile(t / "f.bin", bytes);
  for (const size_t n : {1, 10, 4096, 65536, 70000, 300000}) {
    SCOPED_TRACE(n);
    InFile f;
    f.OpenHost(t / "f.bin");
    std::string got, buf(n, '\0');
    for (size_t r; (r = f.ReadSome(buf.data(), n)) > 0;) {
      ASSERT_LE(r, n);
      got.append(buf.data(), r);
    }
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(f.ReadSome(buf.data(), n), 0u);
  }
}

// A listed file that can no longer be opened answers false and leaves
// nothing open; one that can is read from its first byte.
TEST(InFileTest, TryOpenListedFile) {
  TempDir t;
  test::WriteFile(t / "1.msg", "eins\r\n");
  InFile f;
  EXPECT_FALSE(f.TryOpenListedFile(t / "2.msg"));
  EXPECT_FALSE(f.IsOpen());
  ASSERT_TRUE(f.TryOpenListedFile(t / "1.msg"));
  std::string line;
  ASSERT_TRUE(f.ReadLine(line));
  EXPECT_EQ(line, "eins");
  EXPECT_FALSE(f.TryOpenListedFile(t / "2.msg"));
  EXPECT_FALSE(f.IsOpen());
}

TEST(OutFileTest, ModesAndWriteLineToFile) {
  TempDir t;
  WriteLineToFile(t / "r.txt", WriteMode::kCreate, "one");
  WriteLineToFile(t / "r.txt", WriteMode::kAppend, "two");
  EXPECT_EQ(test::ReadFile(t / "r.txt"), "one\r\ntwo\r\n");
  WriteLineToFile(t / "r.txt", WriteMode::kCreate, "new");
  EXPECT_EQ(test::ReadFile(t / "r.txt"), "new\r\n");
  OutFile f;
  EXPECT_FALSE(f.OpenHost(t / "r.txt", WriteMode::kCreateNew));
  EXPECT_THROW(WriteLineToFile(t / "no/dir/x.txt", WriteMode::kAppend, "x"), RunError);
  try {
    WriteLineToFile("", WriteMode::kAppend, "x");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_NE(e.number(), 0);
  }
  EXPECT_TRUE(RemoveFile(t / "R.TXT"));
  EXPECT_FALSE(PathExists(t / "r.txt"));
}

// A file system whose writes take at most `most` bytes at a time, and
// whose write number `fail_at` (counted from 1) fails with no room on the
// disk.
class ShortWrites : public ForwardingFileSystem {
 public:
  ShortWrites(size_t most, int fail_at)
      : ForwardingFileSystem(HostFileSystem()), most_(most), fail_at_(fail_at) {}
  long long WriteBytes(int h, const char* bytes, size_t n) override {
    if (++writes_ == fail_at_) {
      errno = ENOSPC;
      return -1;
    }
    return ForwardingFileSystem::WriteBytes(h, bytes, std::min(n, most_));
  }

 private:
  size_t most_;
  int fail_at_;
  int writes_ = 0;
};

// Writes through `write` into the file `name` in `t`, once with the system
// taking every byte given and once fewer, each time also with its third
// write refused: the file holds every byte once, in order (`expected`, as
// `write` notes it). `write` hands each call of the file to `noting`,
// which takes the refusal: the bytes are held all the same, and the next
// drain writes them.
using Noting = std::function<void(const std::function<void()>&)>;
void ThroughShortWrites(const TempDir& t, const char* name,
                        const std::function<void(OutFile&, const Noting&, std::string&)>& write) {
  for (const size_t most : {size_t{1} << 20, size_t{4093}}) {
    for (const int fail_at : {0, 3}) {
      SCOPED_TRACE(std::to_string(most) + " bytes a write, failure at " + std::to_string(fail_at));
      ShortWrites fs(most, fail_at);
      FileSystem* old = InstallFileSystem(&fs);
      std::string expected;
      {
        OutFile f(t / name, WriteMode::kCreate);
        int failures = 0;
        const Noting noting = [&](const std::function<void()>& call) {
          try {
            call();
          } catch (const RunError& e) {
            EXPECT_EQ(e.number(), kErrDiskFull);
            ++failures;
          }
        };
        write(f, noting, expected);
        f.Close();
        EXPECT_EQ(failures, fail_at > 0 ? 1 : 0);
      }
      InstallFileSystem(old);
      ASSERT_EQ(test::ReadFile(t / name), expected);
    }
  }
}

// Lines of parts of every size from none to past two words, and bytes
// written between them, through several drains of the buffer, with the
// system taking fewer bytes than given and refusing one write: the file
// holds every byte once, in order.
TEST(OutFileTest, LinesOfPartsOfEverySize) {
  TempDir t;
  ThroughShortWrites(t, "lines.txt", [](OutFile& f, const Noting& noting, std::string& expected) {
    for (int round = 0; round < 400; ++round) {
      for (size_t size = 0; size <= 40; ++size) {
        const std::string a(size, static_cast<char>('a' + size % 26));
        const std::string b = std::to_string(round), half = a.substr(0, size / 2);
        const std::string_view parts[] = {a, " ", b, "", half};
        noting([&] { f.WriteLine(parts); });
        expected += a + " " + b + half + "\r\n";
        if (size % 7 == 0) {
          f.Write(std::string_view(a).substr(0, size / 3));
          expected += a.substr(0, size / 3);
        }
      }
    }
  });
}

// Texts written as parts without a line end, and lines of one text, of
// every size and between them, through several drains of the buffer, with
// the system taking fewer bytes than given and refusing one write: the
// file holds every byte once, in order.
TEST(OutFileTest, PartsAndSingleLinesOfEverySize) {
  TempDir t;
  ThroughShortWrites(t, "parts.txt", [](OutFile& f, const Noting& noting, std::string& expected) {
    for (int round = 0; round < 300; ++round) {
      for (size_t size = 0; size <= 40; ++size) {
        const std::string a(size, static_cast<char>('A' + size % 26));
        const std::string b = std::to_string(round);
        const std::string_view parts[] = {"\xFE", " ", a, b};
        noting([&] { f.Write(parts); });
        expected += "\xFE " + a + b;
        noting([&] { f.WriteLine(a); });
        expected += a + "\r\n";
        if (size % 5 == 0) {
          noting([&] { f.Write(std::span<const std::string_view>()); });
          noting([&] { f.WriteLine(""); });
          expected += "\r\n";
        }
      }
    }
  });
}

// Writes of a block's worth and more, which go to the file as they stand,
// between short ones, with the system taking fewer bytes than given and
// refusing one write (in the middle of a large one, too): the file holds
// every byte once, in order.
TEST(OutFileTest, WritesOfABlockAndMore) {
  TempDir t;
  ThroughShortWrites(t, "blocks.txt", [](OutFile& f, const Noting& noting, std::string& expected) {
    for (int round = 0; round < 3; ++round) {
      for (const size_t size : {size_t{65536}, size_t{10}, size_t{65537}, size_t{150000}}) {
        const std::string a(size, static_cast<char>('a' + (size + round) % 26));
        noting([&] { f.Write(a); });
        expected += a;
      }
    }
  });
}

// Bytes kept in memory up to the limit, and past it in a file created new
// at the spill path: every byte in order, under a fresh name when the
// spill path is taken, never through what stands there.
TEST(OutFileTest, KeptInMemoryUntilTheLimit) {
  const struct {
    const char* label;
    std::vector<std::string> writes;  // "\n": a WriteLine of the text before
    bool taken;                       // a file stands at the spill path
    bool in_memory;
  } cases[] = {
      {"nothing written", {}, false, true},
      {"below the limit", {"abc", "def"}, false, true},
      {"exactly the limit", {"0123456789"}, false, true},
      {"one byte past it", {"0123456789", "x"}, false, false},
      {"lines past it", {"abcd\n", "efgh\n", "ijkl\n"}, false, false},
      {"past it in one write", {std::string(100, 'z')}, false, false},
      {"past it, the spill path taken", {std::string(11, 'y')}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    const std::string spill = t / ".held.tmp";
    if (c.taken) test::WriteFile(spill, "fremd");
    std::string all;
    OutFile f;
    f.OpenInMemory(spill, 10);
    EXPECT_TRUE(f.IsOpen());
    for (const std::string& w : c.writes) {
      if (w.ends_with("\n")) {
        f.WriteLine(w.substr(0, w.size() - 1));
        all += w.substr(0, w.size() - 1) + "\r\n";
      } else {
        f.Write(w);
        all += w;
      }
    }
    ASSERT_EQ(f.InMemory(), c.in_memory);
    if (c.in_memory) {
      EXPECT_FALSE(test::Exists(spill));
      EXPECT_EQ(f.TakeMemory(), all);
      EXPECT_FALSE(f.IsOpen());
      continue;
    }
    const std::string to = f.SpilledTo();
    EXPECT_EQ(to == spill, !c.taken);
    f.Close();
    EXPECT_EQ(test::ReadFile(to), all);
    if (c.taken) {
      EXPECT_EQ(test::ReadFile(spill), "fremd");
    }
  }
}

// Bytes kept in memory that are closed are given up: no file is made, and
// the object takes a file or memory again afterwards.
TEST(OutFileTest, MemoryClosedOrOpenedAgain) {
  TempDir t;
  OutFile f;
  f.OpenInMemory(t / ".held.tmp", 4);
  f.Write("abc");
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(test::Exists(t / ".held.tmp"));
  EXPECT_THROW(f.Write("x"), RunError);
  f.OpenInMemory(t / ".held.tmp", 4);
  f.Write("de");
  ASSERT_TRUE(f.OpenHost(t / "list.vrl", WriteMode::kCreate));
  EXPECT_FALSE(f.InMemory());
  // A file opened writes from 64 KiB on, not from the memory's limit.
  f.Write("fghij");
  EXPECT_EQ(test::ReadFile(t / "list.vrl"), "");
  f.Close();
  EXPECT_EQ(test::ReadFile(t / "list.vrl"), "fghij");
  EXPECT_FALSE(test::Exists(t / ".held.tmp"));
}

TEST(ConsoleTest, PipeOutputHasNoEscapes) {
  std::string out;
  Console c([&](std::string_view s) { out.append(s); }, false, true);
  c.SetColour(12);
  c.Print("VARNO ");
  c.GotoColumn(25);
  c.Print(std::string("x\x1b[2J\x01", 6));
  c.EndLine();
  c.Print("name, ");
  c.MoveBack(2);
  c.Print(" ");
  c.EndLine();
  c.WriteAtRow(75, 1, " 3", 11);  // left out when not a terminal
  c.ClearScreen();
  EXPECT_EQ(out, "VARNO                   x\u2190[2J\u263a\nname  \n");
}

TEST(ConsoleTest, TerminalOutputUsesColoursAndRows) {
  std::string out;
  Console c([&](std::string_view s) { out.append(s); }, true, true, 25);
  c.SetColour(14);
  c.PrintLine("Kopf");
  c.SetColour(7);
  c.PrintLine("row 2");
  c.PrintLine("row 3");
  out.clear();
  c.WriteAtRow(75, 2, " 4", 11);
  EXPECT_EQ(out,
            "\x1b"
            "7\x1b[2A\x1b[75G\x1b[0;1;36;40m 4\x1b[0;37;40m\x1b"
            "8");
  EXPECT_EQ(c.Row(), 4);
}

// A failed host call comes back as a value that says what happened, and
// its report is the one the system's error code gave before: the same
// error number and text.
TEST(IoResultTest, HostFailuresSayWhatHappened) {
  TempDir t;
  test::WriteFile(t / "a", "a");
  test::WriteFile(t / "b", "b");
  struct Case {
    const char* label;
    std::function<IoResult()> call;
    int code;  // the system's error code, 0 when done
    bool not_found, path_not_found, name_taken;
  };
  const Case cases[] = {
      {"remove a missing file", [&] { return RemoveHostFile(t / "missing"); }, ENOENT, true, false,
       false},
      {"remove a missing file by its path text", [&] { return RemoveFile(t / "missing"); }, ENOENT,
       true, false, false},
      {"rename a missing file", [&] { return TryRenameHostFile(t / "missing", t / "c"); }, ENOENT,
       true, false, false},
      {"rename under a file as if a directory",
       [&] { return TryRenameHostFile(t / "a", t / "b/c"); }, ENOTDIR, false, true, false},
      {"link to a taken name", [&] { return LinkHostFile(t / "a", t / "b"); }, EEXIST, false, false,
       true},
      {"sync a missing directory", [&] { return SyncDirectoryOf(t / "none/x"); }, ENOENT, true,
       false, false},
      {"a name created new found taken", [] { return IoResult::NameTakenFailure(); }, EEXIST, false,
       false, true},
      {"sync the directory", [&] { return SyncDirectoryOf(t / "a"); }, 0, false, false, false},
      {"link to a free name", [&] { return LinkHostFile(t / "a", t / "a2"); }, 0, false, false,
       false},
      {"rename", [&] { return TryRenameHostFile(t / "a2", t / "a3"); }, 0, false, false, false},
      {"remove", [&] { return RemoveHostFile(t / "a3"); }, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const IoResult r = c.call();
    EXPECT_EQ(r.ok(), c.code == 0);
    EXPECT_EQ(static_cast<bool>(r), c.code == 0);
    EXPECT_EQ(r.code(), c.code);
    EXPECT_EQ(r.NotFound(), c.not_found);
    EXPECT_EQ(r.PathNotFound(), c.path_not_found);
    EXPECT_EQ(r.NameTaken(), c.name_taken);
    if (r.ok()) continue;
    int number = 0, want_number = 1;
    std::string text, want_text;
    try {
      ThrowIoError(r, "what");
    } catch (const RunError& e) {
      number = e.number();
      text = e.what();
    }
    try {
      ThrowErrno(c.code, "what");
    } catch (const RunError& e) {
      want_number = e.number();
      want_text = e.what();
    }
    EXPECT_EQ(number, want_number);
    EXPECT_EQ(text, want_text);
  }
}

// A failure stays a failure even when the system left no error code.
TEST(IoResultTest, FailureWithoutCodeIsNoSuccess) {
  errno = 0;
  EXPECT_FALSE(IoResult::LastFailure().ok());
  const IoResult short_write = IoResult::ShortWriteFailure();
  EXPECT_FALSE(short_write.ok());
  try {
    ThrowIoError(short_write, "handle");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrDiskFull);
  }
  EXPECT_TRUE(IoResult().ok());
}

// A write the disk does not take reports a full disk.
TEST(IoResultTest, UpdateHandleOnAFullDisk) {
  if (!test::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  int h = -1;
  ASSERT_TRUE(OpenUpdateHandle("/dev/full", false, h));
  const IoResult written = WriteUpdateHandle(h, "abc", 3);
  CloseUpdateHandle(h);
  ASSERT_FALSE(written);
  try {
    ThrowIoError(written, "handle");
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrDiskFull);
  }
  EXPECT_FALSE(OpenUpdateHandle(std::string("/nonexistent-dir-of-test/x"), false, h).ok());
}

}  // namespace
}  // namespace vk
