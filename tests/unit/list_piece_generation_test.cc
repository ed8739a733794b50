// The generation of the list pieces on the in-memory twin of the disk:
// every working list file split at LINESIZE lines into numbered pieces
// written aside (the old pieces stay in place), the description
// replacement on the way, the line in the reject file, and the working
// file removed.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/host/error.h"
#include "common/host/keys.h"
#include "common/strings.h"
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
  for (int i = 1; i <= n; ++i) lines.push_back("AREA" + std::to_string(i) + " Beschreibung");
  return lines;
}

TEST(GenerateListPiecesTest, PiecesAsideSplitAtTheLineSize) {
  const std::string kMark = "\xFF";
  const struct {
    const char* label;
    std::vector<std::string> working;  // the working list file of 2:240/1
    std::string replace;               // REPLACE_DESCRIPTION
    std::string rep;                   // the replacement file ("": none)
    std::vector<std::vector<std::string>> pieces;
  } cases[] = {
      {"an empty list: one empty piece", {}, "NO", "", {{}}},
      {"fewer lines than the size: one piece", Areas(2), "NO", "", {Areas(2)}},
      {"as many lines as the size: a second piece, empty", Areas(3), "NO", "", {Areas(3), {}}},
      {"more lines: full pieces and the rest",
       Areas(7),
       "NO",
       "",
       {{Areas(3)},
        {"AREA4 Beschreibung", "AREA5 Beschreibung", "AREA6 Beschreibung"},
        {"AREA7 Beschreibung"}}},
      {"the replacement file missing: created empty, nothing replaced",
       Areas(2),
       "YES",
       "",
       {Areas(2)}},
      {"descriptions replaced; a dropped continuation line does not count",
       {"AREA1 alt", kMark + " mehr", "AREA2 alt", kMark + " mehr", "AREA3 alt", "AREA4 alt"},
       "YES",
       CrLf({"2:240/1 AREA1 Neu eins", "2:240/1 AREA4 Neu vier", "2:240/2 AREA2 Fremd"}),
       {{"AREA1  Neu eins", "AREA2 alt", kMark + " mehr"}, {"AREA3 alt", "AREA4  Neu vier"}}},
      {"replacement off: the file's descriptions stay",
       {"AREA1 alt"},
       "NO",
       CrLf({"2:240/1 AREA1 Neu eins"}),
       {{"AREA1 alt"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Twin twin;
    std::string screen;
    Console console([&screen](std::string_view s) { screen.append(s); }, false, false);
    ScriptedKeys keys;
    ConverterRun run(console, keys);
    run.cfg.IniPath = "/box/varno.ini";
    run.Setting(REJECTFILE_PATH) = "/box/logs/reject.txt";
    run.Setting(LINESIZE) = "3";
    run.Setting(REPLACE_DESCRIPTION) = c.replace;
    run.format.Format[kActiveAreaMarker] = "*";
    run.cfg.UplinkTable = {UplinkEntry{"2:240/1", "/box/lists/haupt", "haupt.fmt", ""},
                           UplinkEntry{"2:240/2", "/box/lists/nachbar", "haupt.fmt", ""}};
    run.cfg.UplinkCount = 2;
    run.scan.ConvertedCount = 1;
    MemoryFileSystem& fs = twin.fs;
    fs.MakeDirectories("/box/logs");
    // The lists of an earlier run: 2:240/2 has no new list.
    const std::map<std::string, std::string> old = {
        {"/box/lists/haupt.001", CrLf({"ALT.001"})},
        {"/box/lists/haupt.002", CrLf({"ALT.002"})},
        {"/box/lists/nachbar.001", CrLf({"NACHBAR.001"})},
    };
    for (const auto& [path, bytes] : old) fs.PutFile(path, bytes);
    fs.PutFile("/box/lists/haupt.vrl", CrLf(c.working));
    if (!c.rep.empty()) fs.PutFile("/box/varno.rep", c.rep);
    ReplacementIndex index;
    LoadReplacementIndex(run.console, run.InternalPosition, run.cfg, run.scan, index);
    GenerateListPieces(run.console, run.InternalPosition, run.TableRow, run.format, run.cfg, index,
                       run.scan);

    EXPECT_EQ(run.scan.NewPieceCounts(), (std::vector<int>{static_cast<int>(c.pieces.size()), 0}));
    std::map<std::string, std::string> want = old;
    for (size_t n = 0; n < c.pieces.size(); ++n)
      want[AsidePiece(run.Uplink(1), static_cast<int>(n + 1))] = CrLf(c.pieces[n]);
    std::map<std::string, std::string> lists = fs.Files("/box/lists");
    EXPECT_EQ(lists, want);
    EXPECT_EQ(AsidePiece(run.Uplink(1), 2), "/box/lists/.haupt.002.tmp");
    // A missing replacement file is made, empty.
    EXPECT_EQ(fs.ReadBack("/box/varno.rep"), c.rep);
    EXPECT_EQ(fs.ReadBack("/box/logs/reject.txt"),
              CrLf({"Node 2:240/1 :" + NumberItem(static_cast<long long>(c.pieces.size())) +
                    " File(s) generated."}));
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

// A list that needs a 1000th piece ends the run before it is written; what
// was written aside stays aside, the old pieces in place.
TEST(GenerateListPiecesTest, NoThousandthPiece) {
  Twin twin;
  Console console([](std::string_view) {}, false, false);
  ScriptedKeys keys;
  ConverterRun run(console, keys);
  run.cfg.IniPath = "/box/varno.ini";
  run.Setting(REJECTFILE_PATH) = "/box/reject.txt";
  run.Setting(LINESIZE) = "1";
  run.cfg.UplinkTable = {UplinkEntry{"2:240/1", "/box/haupt", "haupt.fmt", ""}};
  run.cfg.UplinkCount = 1;
  twin.fs.PutFile("/box/haupt.001", "ALT\r\n");
  twin.fs.PutFile("/box/haupt.vrl", CrLf(Areas(999)));
  ReplacementIndex index;
  int error = 0;
  try {
    GenerateListPieces(run.console, run.InternalPosition, run.TableRow, run.format, run.cfg, index,
                       run.scan);
  } catch (const RunError& e) {
    error = e.number();
  }
  EXPECT_EQ(error, kErrIndexOutOfRange);
  EXPECT_EQ(twin.fs.ReadBack("/box/haupt.001"), "ALT\r\n");
  EXPECT_EQ(twin.fs.ReadBack("/box/.haupt.999.tmp"), "AREA999 Beschreibung\r\n");
  EXPECT_FALSE(twin.fs.ReadBack("/box/.haupt.1000.tmp").has_value());
}

// The lists directory is writable by the mailer's group: a link put under
// the name a piece is written aside at, in the middle of the run, is never
// written through. The piece is written under a fresh name, which the
// journal then renames into place.
TEST(GenerateListPiecesTest, AsideNamesTakenByLinksAreNotWrittenThrough) {
  struct Case {
    const char* label;
    bool hard;  // a hard link, else a symbolic one
  } cases[] = {{"a symbolic link", false}, {"a hard link", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir t;
    test::MakeDirs(t / "lists");
    test::WriteFile(t / "victim", "keep");
    Console console([](std::string_view) {}, false, false);
    ScriptedKeys keys;
    ConverterRun run(console, keys);
    run.cfg.IniPath = t / "varno.ini";
    run.Setting(REJECTFILE_PATH) = t / "reject.txt";
    run.Setting(LINESIZE) = "2";
    run.cfg.UplinkTable = {UplinkEntry{"2:240/1", t / "lists/haupt", "haupt.fmt", ""}};
    run.cfg.UplinkCount = 1;
    test::WriteFile(t / "lists/haupt.001", "ALT\r\n");
    test::WriteFile(t / "lists/haupt.vrl", CrLf(Areas(3)));
    for (const char* name : {"lists/.haupt.001.tmp", "lists/.haupt.002.tmp"}) {
      if (c.hard)
        std::filesystem::create_hard_link(t / "victim", t / name);
      else
        std::filesystem::create_symlink(t / "victim", t / name);
    }
    ReplacementIndex index;
    GenerateListPieces(run.console, run.InternalPosition, run.TableRow, run.format, run.cfg, index,
                       run.scan);
    CarryOutJournal(run.cfg, CommitListPieces(run.scan, run.cfg, "", ""));
    EXPECT_EQ(test::ReadFile(t / "victim"), "keep");
    EXPECT_EQ(test::ReadFile(t / "lists/haupt.001"),
              CrLf({"AREA1 Beschreibung", "AREA2 Beschreibung"}));
    EXPECT_EQ(test::ReadFile(t / "lists/haupt.002"), CrLf({"AREA3 Beschreibung"}));
    // The links stay as they were put there.
    EXPECT_EQ(std::filesystem::is_symlink(t / "lists/.haupt.001.tmp"), !c.hard);
  }
}

}  // namespace
}  // namespace vk
