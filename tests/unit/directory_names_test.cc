// Many names of one directory resolved from one look at it, and many
// changes of this program in a directory entered with one look after the
// last, on the in-memory twin of the disk: the names come out as HostPath
// gives them one by one, and a change made by another program after the
// changes is still seen.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/host/file_io.h"
#include "common/host/keys.h"
#include "common/host/paths.h"
#include "converter/list_files.h"
#include "converter/replacement.h"
#include "formats/list_journal.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::CrLf;
using test::Twin;

TEST(NamesInDirectoryTest, EveryNameAsHostPathResolvesIt) {
  const struct {
    const char* label;
    std::vector<const char*> on_disk;  // names in /nd-box/Lists
    const char* asked;
  } cases[] = {
      {"the name as written", {"up1.001"}, "up1.001"},
      {"the name in another case", {"UP1.001"}, "up1.001"},
      {"several cases, one as written", {"UP1.001", "up1.001", "Up1.001"}, "up1.001"},
      {"several cases, none as written", {"UP1.001", "Up1.001"}, "up1.001"},
      {"no such name", {"up1.002"}, "up1.001"},
      {"an aside name", {".UP1.001.tmp"}, ".up1.001.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Twin twin;
    twin.fs.MakeDirectories("/nd-box/Lists");
    for (const char* name : c.on_disk) twin.fs.PutFile(std::string("/nd-box/Lists/") + name, "x");
    twin.clock.Advance(10'000'000'000);
    const NamesInDirectory names("/nd-box/Lists");
    EXPECT_EQ(names.HostPathOf(c.asked), HostPath(std::string("/nd-box/Lists/") + c.asked));
  }
}

// A file this program creates after the names were looked at is found
// under its name, in any case.
TEST(NamesInDirectoryTest, FilesCreatedSinceAreFound) {
  Twin twin;
  twin.fs.MakeDirectories("/nd-box/Lists");
  twin.clock.Advance(10'000'000'000);
  const NamesInDirectory names("/nd-box/Lists");
  OutFile f;
  ASSERT_TRUE(f.OpenHost("/nd-box/Lists/UP1.002", WriteMode::kCreateNew));
  f.Close();
  EXPECT_EQ(names.HostPathOf("up1.002"), "/nd-box/Lists/UP1.002");
  EXPECT_EQ(names.HostPathOf("up1.003"), "/nd-box/Lists/up1.003");
}

// The changes of a batch are in the index at once; the look after the
// batch's last change takes the directory's time then, so that a name
// another program gives later is not taken for one of the batch's.
TEST(DirectoryChangesBatchTest, ChangesOfOthersAfterTheBatchAreSeen) {
  Twin twin;
  twin.fs.PutFile("/nd-box/Lists/Alt.txt", "alt");
  twin.clock.Advance(10'000'000'000);
  ASSERT_EQ(HostPath("/nd-box/lists/ALT.TXT"), "/nd-box/Lists/Alt.txt");
  {
    DirectoryChangesBatch batch;
    for (const char* name : {"/nd-box/Lists/Neu1.txt", "/nd-box/Lists/Neu2.txt"}) {
      OutFile f;
      ASSERT_TRUE(f.OpenHost(name, WriteMode::kCreateNew));
      f.Close();
    }
    ASSERT_TRUE(TryRenameHostFile("/nd-box/Lists/Alt.txt", "/nd-box/Lists/Umbenannt.txt"));
    EXPECT_EQ(HostPath("/nd-box/lists/NEU1.TXT"), "/nd-box/Lists/Neu1.txt");
    twin.clock.Advance(1'000'000'000);
    {
      OutFile f;
      ASSERT_TRUE(f.OpenHost("/nd-box/Lists/Neu3.txt", WriteMode::kCreateNew));
      f.Close();
    }
  }
  twin.clock.Advance(1'000'000'000);
  // Another program, past every note of this one.
  twin.fs.PutFile("/nd-box/Lists/Fremd.txt", "fremd");
  twin.clock.Advance(10'000'000'000);
  const struct {
    const char* path;
    const char* host;
  } lookups[] = {
      {"/nd-box/lists/NEU2.TXT", "/nd-box/Lists/Neu2.txt"},
      {"/nd-box/lists/NEU3.TXT", "/nd-box/Lists/Neu3.txt"},
      {"/nd-box/lists/UMBENANNT.TXT", "/nd-box/Lists/Umbenannt.txt"},
      {"/nd-box/lists/ALT.TXT", "/nd-box/Lists/ALT.TXT"},
      {"/nd-box/lists/FREMD.TXT", "/nd-box/Lists/Fremd.txt"},
  };
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.path);
    EXPECT_EQ(HostPath(l.path), l.host);
  }
}

// A run of one uplink on the twin whose list lies in /box/lists, one
// line a piece.
struct OnePieceALineRun {
  OnePieceALineRun() {
    run.cfg.IniPath = "/box/varno.ini";
    run.Setting(REJECTFILE_PATH) = "/box/reject.txt";
    run.Setting(NETMAIL_PATH) = "/box/net/";
    run.Setting(LINESIZE) = "1";
    run.Setting(REPLACE_DESCRIPTION) = "NO";
    run.cfg.UplinkTable = {UplinkEntry{"2:240/1", "/box/lists/up1", "up.fmt", ""}};
    run.cfg.UplinkCount = 1;
    twin.fs.MakeDirectories("/box/net");
  }
  // Writes the working list into its pieces aside and returns the journal.
  std::string WritePieces() {
    ReplacementIndex index;
    GenerateListPieces(run.console, run.InternalPosition, run.TableRow, run.format, run.cfg,
                       index, run.scan);
    return CommitListPieces(run.scan, run.cfg, "", "");
  }
  Twin twin;
  Console console{[](std::string_view) {}, false, false};
  ScriptedKeys keys;
  ConverterRun run{console, keys};
};

// The new pieces take the names the old pieces have on the disk, in
// whatever case each is written, and the run's own journal moves them
// there: no piece is doubled in another case.
TEST(NamesInDirectoryTest, NewPiecesTakeTheOldPiecesNamesInTheirCase) {
  OnePieceALineRun t;
  Twin& twin = t.twin;
  ConverterRun& run = t.run;
  twin.fs.PutFile("/box/lists/UP1.001", "ALT1\r\n");
  twin.fs.PutFile("/box/lists/Up1.002", "ALT2\r\n");
  twin.fs.PutFile("/box/lists/up1.003", "ALT3\r\n");
  twin.fs.PutFile("/box/lists/UP1.005", "ALT5\r\n");
  twin.fs.PutFile("/box/lists/up1.vrl", CrLf({"NEU1", "NEU2", "NEU3"}));
  twin.clock.Advance(10'000'000'000);
  CarryOutOwnJournal(run.cfg, t.WritePieces());
  EXPECT_EQ(twin.fs.Files("/box/lists"), (std::map<std::string, std::string>{
                                             {"/box/lists/UP1.001", "NEU1\r\n"},
                                             {"/box/lists/Up1.002", "NEU2\r\n"},
                                             {"/box/lists/up1.003", "NEU3\r\n"},
                                             {"/box/lists/up1.004", ""},
                                         }));
}

// A piece that the run's own journal names and that has gone before it is
// put in place was lost: the run stops with the journal kept, as for a
// found journal, and the next run's finishing puts the rest in place.
TEST(NamesInDirectoryTest, AnOwnPieceGoneBeforeItsRenameStopsTheRun) {
  OnePieceALineRun t;
  Twin& twin = t.twin;
  ConverterRun& run = t.run;
  twin.fs.PutFile("/box/lists/up1.001", "ALT1\r\n");
  twin.fs.PutFile("/box/lists/up1.002", "ALT2\r\n");
  twin.fs.PutFile("/box/lists/up1.vrl", CrLf({"NEU1", "NEU2"}));
  const std::string journal = t.WritePieces();
  ASSERT_EQ(run.scan.NewPieces.at(0).size(), 3u);
  twin.fs.Remove(run.scan.NewPieces[0][1].aside);
  try {
    CarryOutOwnJournal(run.cfg, journal);
    FAIL() << "the journal was carried out without its second piece";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrFileNotFound);
  }
  EXPECT_TRUE(twin.fs.Files("/box").contains(JournalPath(run.cfg)));
  EXPECT_EQ(twin.fs.Files("/box/lists").at("/box/lists/up1.002"), "ALT2\r\n");
  // The next start finds the journal: the first piece is in place, the
  // lost one is passed over as one moved before, the rest goes in place.
  EXPECT_TRUE(FinishPendingJournal(run.cfg));
  EXPECT_FALSE(twin.fs.Files("/box").contains(JournalPath(run.cfg)));
  const auto lists = twin.fs.Files("/box/lists");
  EXPECT_EQ(lists.at("/box/lists/up1.001"), "NEU1\r\n");
  EXPECT_EQ(lists.at("/box/lists/up1.003"), "");
}

}  // namespace
}  // namespace vk
