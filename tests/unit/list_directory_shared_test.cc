// Uplinks whose lists share one directory, on the in-memory twin of the
// disk: the old pieces each new list leaves over, and the aside pieces a
// run ended early left, are found for every uplink, and only its own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/host/keys.h"
#include "converter/list_files.h"
#include "converter/replacement.h"
#include "formats/list_journal.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::CrLf;
using test::Twin;

// The lines "AREA1 Beschreibung" to "AREA<n> Beschreibung".
std::vector<std::string> Areas(int n) {
  std::vector<std::string> lines;
  // The number tells where a line must land: with pieces of three lines, AREA4 opens the second
  // piece. An n of 0 gives an empty list.
  for (int i = 1; i <= n; ++i) lines.push_back("AREA" + std::to_string(i) + " Beschreibung");
  return lines;
}

// A run of four uplinks: three with their lists in /box/lists (one base
// the start of another's), one in /box/other; pieces of three lines.
struct SharedRun {
  SharedRun() : console([](std::string_view) {}, false, false), run(console, keys) {
    run.cfg.IniPath = "/box/varno.ini";
    run.Setting(REJECTFILE_PATH) = "/box/reject.txt";
    run.Setting(NETMAIL_PATH) = "/box/net/";
    run.Setting(LINESIZE) = "3";
    run.Setting(REPLACE_DESCRIPTION) = "NO";
    run.cfg.UplinkTable = {UplinkEntry{"2:240/1", "/box/lists/up1", "up.fmt", ""},
                           UplinkEntry{"2:240/11", "/box/lists/up11", "up.fmt", ""},
                           UplinkEntry{"2:240/2", "/box/lists/up2", "up.fmt", ""},
                           UplinkEntry{"2:240/3", "/box/other/up3", "up.fmt", ""}};
    // The count is set apart from the table, so an entry added above has to be counted here too.
    run.cfg.UplinkCount = 4;
    twin.fs.MakeDirectories("/box/net");
  }
  // Members are built in this order and destroyed in reverse: run is constructed from console and
  // keys, so it has to stay below them.
  Twin twin;
  Console console;
  ScriptedKeys keys;
  ConverterRun run;
};

// Drives the steps in the order of a run: pieces are written aside, the commit yields a journal,
// and carrying that out puts them in place. Both directories are then compared whole, so a stray
// file fails the test as surely as a missing one.
TEST(SharedListDirectoryTest, EachNewListRemovesItsOwnOldPiecesAboveItsLast) {
  SharedRun s;
  MemoryFileSystem& fs = s.twin.fs;
  // UP1.005 differs in case and leaves a gap after .002, yet counts as an old piece of up1. The
  // "andere" files must survive: an extension that is not three digits, or the base up12, which
  // belongs to no uplink here.
  const std::map<std::string, std::string> old = {
      {"/box/lists/up1.001", "ALT1.001\r\n"},   {"/box/lists/up1.002", "ALT1.002\r\n"},
      {"/box/lists/UP1.005", "ALT1.005\r\n"},   {"/box/lists/up11.001", "ALT11.001\r\n"},
      {"/box/lists/up11.002", "ALT11.002\r\n"}, {"/box/lists/up11.003", "ALT11.003\r\n"},
      {"/box/lists/up11.004", "ALT11.004\r\n"}, {"/box/lists/up2.001", "ALT2.001\r\n"},
      {"/box/lists/up2.002", "ALT2.002\r\n"},   {"/box/lists/up1.txt", "andere\r\n"},
      {"/box/lists/up1.0a2", "andere\r\n"},     {"/box/lists/up12.002", "andere\r\n"},
      {"/box/other/up3.001", "ALT3.001\r\n"},   {"/box/other/up3.002", "ALT3.002\r\n"},
  };
  for (const auto& [path, bytes] : old) fs.PutFile(path, bytes);
  // New lists: up1 in one piece, up11 in two, up3 in one; up2 has none.
  fs.PutFile("/box/lists/up1.vrl", CrLf(Areas(2)));
  // Four lines at three a piece make 3 + 1, so .001 and .002 are new and the old .003 and .004 are
  // left over.
  fs.PutFile("/box/lists/up11.vrl", CrLf(Areas(4)));
  fs.PutFile("/box/other/up3.vrl", CrLf(Areas(1)));
  // The index stays empty, which suffices because REPLACE_DESCRIPTION is NO.
  ReplacementIndex index;
  GenerateListPieces(s.run.console, s.run.InternalPosition, s.run.TableRow, s.run.format, s.run.cfg,
                     index, s.run.scan);
  CarryOutJournal(s.run.cfg, CommitListPieces(s.run.scan, s.run.cfg, "", ""));

  // up2 keeps both old pieces because it had no new list. The working .vrl files and the aside
  // pieces are absent from the expected map, so they must be gone as well.
  EXPECT_EQ(fs.Files("/box/lists"), (std::map<std::string, std::string>{
                                        {"/box/lists/up1.001", CrLf(Areas(2))},
                                        {"/box/lists/up11.001", CrLf(Areas(3))},
                                        {"/box/lists/up11.002", "AREA4 Beschreibung\r\n"},
                                        {"/box/lists/up2.001", "ALT2.001\r\n"},
                                        {"/box/lists/up2.002", "ALT2.002\r\n"},
                                        {"/box/lists/up1.txt", "andere\r\n"},
                                        {"/box/lists/up1.0a2", "andere\r\n"},
                                        {"/box/lists/up12.002", "andere\r\n"},
                                    }));
  EXPECT_EQ(fs.Files("/box/other"), (std::map<std::string, std::string>{
                                        {"/box/other/up3.001", "AREA1 Beschreibung\r\n"},
                                    }));
}

TEST(SharedListDirectoryTest, TheStartOfARunRemovesTheAsidePiecesOfEveryUplink) {
  SharedRun s;
  MemoryFileSystem& fs = s.twin.fs;
  const std::vector<std::string> left = {"/box/lists/.up1.001.tmp", "/box/lists/.UP11.002.tmp",
                                         "/box/lists/.up2.003.tmp", "/box/other/.up3.001.tmp"};
  // Near misses of an aside name: one or four digits instead of three, a base without an uplink,
  // no leading dot, text after .tmp, a finished piece, and up1's aside name in the directory where
  // only up3 has its lists.
  const std::vector<std::string> others = {
      "/box/lists/.up1.1.tmp",   "/box/lists/.up1.0001.tmp", "/box/lists/.up12.001.tmp",
      "/box/lists/up1.001.tmp",  "/box/lists/.up1.001.tmp2", "/box/lists/up1.001",
      "/box/other/.up1.001.tmp",
  };
  for (const std::string& path : left) fs.PutFile(path, "halb\r\n");
  for (const std::string& path : others) fs.PutFile(path, "andere\r\n");
  // A working list left over is absent from the expected files below, so DeleteWorkingFiles must
  // remove it too.
  fs.PutFile("/box/lists/up11.vrl", CrLf(Areas(1)));
  DeleteWorkingFiles(s.run.InternalPosition, s.run.cfg);

  std::map<std::string, std::string> want;
  for (const std::string& path : others) want[path] = "andere\r\n";
  std::map<std::string, std::string> files = fs.Files("/box/lists");
  // The keys are full paths, so entries of the two directories cannot collide in the merge, which
  // would otherwise drop one silently.
  files.merge(fs.Files("/box/other"));
  EXPECT_EQ(files, want);
}

}  // namespace
}  // namespace vk
