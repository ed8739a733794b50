// The journal of the run's end, written from the scan's new pieces and the
// configuration alone: every piece goes from the path it was written aside
// at to the name it takes, the old pieces above a new list's last go, an
// uplink without a new list keeps its pieces, and the marker and the
// report are placed with them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "converter/list_files.h"
#include "converter/run.h"
#include "formats/list_journal.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::Twin;

struct Step {
  char op;
  std::initializer_list<std::string> paths;
};

std::string Journal(std::initializer_list<Step> steps) {
  std::string text;
  for (const Step& s : steps) AddJournalStep(text, s.op, s.paths);
  return text.empty() ? text : std::string(kJournalHead) + text;
}

TEST(CommitListPiecesTest, JournalFromTheScansNewPieces) {
  using Pieces = std::vector<std::vector<ScanResults::NewPiece>>;
  struct Case {
    const char* label;
    Pieces pieces;
    std::string marker, report;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"nothing new: no journal", {}, "", "", ""},
      {"uplinks without pieces: no journal", Pieces{{}, {}}, "", "", ""},
      {"pieces under fresh aside names, old pieces above the last removed",
       Pieces{{{"/box/lists/.vk-1.tmp", "/box/lists/haupt.001"},
               {"/box/lists/.haupt.002.tmp", "/box/lists/haupt.002"}},
              {}},
       "", "",
       Journal({{'R', {"/box/lists/.vk-1.tmp", "/box/lists/haupt.001"}},
                {'R', {"/box/lists/.haupt.002.tmp", "/box/lists/haupt.002"}},
                {'D', {"/box/lists/haupt.003"}}})},
      {"the second uplink's list alone",
       Pieces{{}, {{"/box/other/.nachbar.001.tmp", "/box/other/nachbar.001"}}}, "", "",
       Journal({{'R', {"/box/other/.nachbar.001.tmp", "/box/other/nachbar.001"}},
                {'D', {"/box/other/nachbar.002"}}})},
      {"marker first, report last",
       Pieces{{{"/box/lists/.haupt.001.tmp", "/box/lists/haupt.001"}}, {}},
       "/box/logs/varno.scn.new", "/box/net/.vk-2.tmp",
       Journal({{'R', {"/box/logs/varno.scn.new", "/box/logs/varno.scn"}},
                {'R', {"/box/lists/.haupt.001.tmp", "/box/lists/haupt.001"}},
                {'D', {"/box/lists/haupt.002"}},
                {'D', {"/box/lists/haupt.003"}},
                {'M', {"/box/net/.vk-2.tmp", "/box/net/"}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Twin twin;
    MemoryFileSystem& fs = twin.fs;
    fs.MakeDirectories("/box/logs");
    fs.MakeDirectories("/box/net");
    fs.PutFile("/box/lists/haupt.001", "ALT.001\r\n");
    fs.PutFile("/box/lists/haupt.002", "ALT.002\r\n");
    fs.PutFile("/box/lists/haupt.003", "ALT.003\r\n");
    fs.PutFile("/box/other/nachbar.001", "NACHBAR.001\r\n");
    fs.PutFile("/box/other/nachbar.002", "NACHBAR.002\r\n");
    Configuration cfg;
    cfg.IniPath = "/box/varno.ini";
    cfg.Setting(REJECTFILE_PATH) = "/box/logs/reject.txt";
    cfg.Setting(NETMAIL_PATH) = "/box/net/";
    cfg.UplinkTable = {UplinkEntry{"2:240/1", "/box/lists/haupt", "haupt.fmt", ""},
                       UplinkEntry{"2:240/2", "/box/other/nachbar", "haupt.fmt", ""}};
    cfg.UplinkCount = 2;
    ScanResults scan;
    scan.NewPieces = c.pieces;
    const std::string journal = CommitListPieces(scan, cfg, c.marker, c.report);
    EXPECT_EQ(journal, c.want);
    EXPECT_EQ(fs.ReadBack("/box/logs/varno.jrn"),
              c.want.empty() ? std::nullopt : std::optional<std::string>(c.want));
    // Nothing is put in place before the journal is carried out.
    EXPECT_EQ(fs.ReadBack("/box/lists/haupt.003"), "ALT.003\r\n");
    EXPECT_EQ(fs.ReadBack("/box/other/nachbar.002"), "NACHBAR.002\r\n");
  }
}

}  // namespace
}  // namespace vk
