// The new lists written straight into their pieces while the replies are
// converted: whatever bytes come in whatever blocks, the pieces, the
// reject file's line and the lists directory are those that the split of
// the same bytes as a working list file gives; a list begun anew drops
// the pieces of the one before; a list that needs a 1000th piece stops the
// run as the check of a working list file does, with nothing left aside.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "common/host/error.h"
#include "common/host/keys.h"
#include "converter/list_files.h"
#include "converter/replacement.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::CrLf;
using test::Twin;

// One converter run's parts on the twin, with the uplinks 2:240/1 (list
// /box/lists/haupt) and 2:240/2, pieces of `line_size` lines.
struct PieceBox {
  explicit PieceBox(const std::string& line_size)
      : console([this](std::string_view s) { screen.append(s); }, false, false),
        run(console, keys) {
    run.cfg.IniPath = "/box/varno.ini";
    run.Setting(REJECTFILE_PATH) = "/box/logs/reject.txt";
    run.Setting(LINESIZE) = line_size;
    run.cfg.UplinkTable = {UplinkEntry{"2:240/1", "/box/lists/haupt", "haupt.fmt", ""},
                           UplinkEntry{"2:240/2", "/box/lists/nachbar", "haupt.fmt", ""}};
    run.cfg.UplinkCount = 2;
    twin.fs.MakeDirectories("/box/logs");
    twin.fs.PutFile("/box/lists/haupt.001", CrLf({"ALT.001"}));
    twin.fs.PutFile("/box/lists/nachbar.001", CrLf({"NACHBAR.001"}));
  }

  void Generate() {
    ReplacementIndex index;
    GenerateListPieces(run.console, run.InternalPosition, run.TableRow, run.format, run.cfg, index,
                       run.scan);
  }
  // What the generation leaves: the lists directory, the reject file and
  // the screen.
  std::map<std::string, std::string> Outcome() const {
    std::map<std::string, std::string> o = twin.fs.Files("/box/lists");
    o["reject"] = twin.fs.ReadBack("/box/logs/reject.txt").value_or("-");
    o["screen"] = screen;
    return o;
  }

  Twin twin;
  std::string screen;
  Console console;
  ScriptedKeys keys;
  ConverterRun run;
};

// The generation from the working list file `bytes`.
std::map<std::string, std::string> SplitOfWorkingFile(const std::string& bytes,
                                                      const std::string& line_size) {
  PieceBox box(line_size);
  box.twin.fs.PutFile("/box/lists/haupt.vrl", bytes);
  box.Generate();
  return box.Outcome();
}

// The generation of the list written straight into pieces: `bytes` in
// the parts that end at `cuts`, each part handed over on its own.
std::map<std::string, std::string> DirectPieces(const std::string& bytes,
                                                const std::vector<size_t>& cuts,
                                                const std::string& line_size) {
  PieceBox box(line_size);
  DirectListPieces direct(box.run.cfg);
  OutFile out;
  size_t from = 0;
  for (size_t cut : cuts) {
    direct.Open(1, false, out);
    out.Write(std::string_view(bytes).substr(from, cut - from));
    out.Close();
    from = cut;
  }
  direct.Open(1, false, out);
  out.Write(std::string_view(bytes).substr(from));
  out.Close();
  box.run.scan.Direct = &direct;
  box.Generate();
  box.run.scan.Direct = nullptr;
  EXPECT_EQ(box.twin.fs.open_handles(), 0u);
  return box.Outcome();
}

// Lines of 0 to 120 characters ended by CR LF, a bare CR or a bare LF at
// random, the last one without an end.
std::string RandomLines(int lines, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (int i = 0; i < lines; ++i) {
    bytes.append(random() % 121, static_cast<char>('a' + i % 26));
    if (i + 1 < lines) bytes += std::vector<std::string>{"\r\n", "\r", "\n"}[random() % 3];
  }
  return bytes;
}

TEST(DirectListPiecesTest, PiecesEqualTheSplitOfTheWorkingFile) {
  const std::string long_line(70000, 'L');
  const struct {
    const char* label;
    std::string bytes;
  } streams[] = {
      {"nothing", ""},
      {"lines ended by CR LF", CrLf({"AREA1 eins", "AREA2 zwei", "AREA3 drei", "AREA4 vier"})},
      {"every kind of line end, the last line without one", "a\r\nb\rc\nd\r\r\ne\n\n\rf"},
      {"a CR at the very end", "eins\r\nzwei\r"},
      {"empty lines", "\r\n\r\n\r\n"},
      {"a line longer than a block", "kurz\r\n" + long_line + "\r\nkurz\r\n" + long_line},
      {"many lines of random ends", RandomLines(900, 7)},
  };
  for (const auto& s : streams) {
    const size_t n = s.bytes.size();
    std::vector<std::vector<size_t>> cut_sets = {{}};
    // Between every CR and what follows it, and after every LF.
    std::vector<size_t> at_ends;
    for (size_t i = 0; i < n; ++i)
      if (s.bytes[i] == '\r' || s.bytes[i] == '\n') at_ends.push_back(i + 1);
    cut_sets.push_back(at_ends);
    if (n < 64) {
      std::vector<size_t> every;
      for (size_t i = 1; i < n; ++i) every.push_back(i);
      cut_sets.push_back(every);
    } else {
      std::mt19937 random(11);
      std::vector<size_t> some;
      for (int i = 0; i < 40; ++i) some.push_back(random() % n);
      std::sort(some.begin(), some.end());
      cut_sets.push_back(some);
    }
    for (const char* line_size : {"", "0", "1", "3", "1000"}) {
      const auto want = SplitOfWorkingFile(s.bytes, line_size);
      for (size_t k = 0; k < cut_sets.size(); ++k) {
        SCOPED_TRACE(std::string(s.label) + ", LINESIZE '" + line_size + "', cuts " +
                     std::to_string(k));
        EXPECT_EQ(DirectPieces(s.bytes, cut_sets[k], line_size), want);
      }
    }
  }
}

// A new list of the same uplink later in the run replaces the one begun
// before: its pieces are gone, the new list's alone remain.
TEST(DirectListPiecesTest, AListBegunAnewDropsThePiecesOfTheOneBefore) {
  const std::string first =
      CrLf({"ALT1 a", "ALT2 b", "ALT3 c", "ALT4 d", "ALT5 e", "ALT6 f", "ALT7"});
  const std::string second = CrLf({"NEU1 a", "NEU2 b", "NEU3 c"});
  PieceBox box("2");
  DirectListPieces direct(box.run.cfg);
  OutFile out;
  direct.Open(1, false, out);
  out.Write(first + "halbe Zeile");
  out.Close();
  direct.Open(2, false, out);
  out.Write(CrLf({"NACHBAR1 x"}));
  out.Close();
  direct.Open(1, true, out);
  out.Write(second);
  out.Close();
  box.run.scan.Direct = &direct;
  box.Generate();
  box.run.scan.Direct = nullptr;

  PieceBox want("2");
  want.twin.fs.PutFile("/box/lists/haupt.vrl", second);
  want.twin.fs.PutFile("/box/lists/nachbar.vrl", CrLf({"NACHBAR1 x"}));
  want.Generate();
  EXPECT_EQ(box.Outcome(), want.Outcome());
}

// 998 lines in pieces of one line need 999 pieces; 999 lines need a
// 1000th, the last of them without its end too. That list is counted to
// its end, not written past its 999th piece, and stops the run at the
// check of the piece counts as a working list file would: the old pieces
// in place, nothing left aside.
TEST(DirectListPiecesTest, AThousandthPieceStopsTheRunWithNothingLeftAside) {
  const struct {
    int lines;
    bool last_ended;
  } cases[] = {{998, true}, {999, true}, {999, false}, {1200, true}};
  for (const auto& c : cases) {
    const int lines = c.lines;
    SCOPED_TRACE(std::to_string(lines) + (c.last_ended ? "" : ", the last without its end"));
    std::vector<std::string> areas;
    for (int i = 1; i <= lines; ++i) areas.push_back("AREA" + std::to_string(i));
    PieceBox box("1");
    box.twin.fs.PutFile("/box/lists/nachbar.vrl", CrLf({"NACHBAR1 x"}));
    DirectListPieces direct(box.run.cfg);
    OutFile out;
    direct.Open(1, false, out);
    std::string bytes = CrLf(areas);
    if (!c.last_ended) bytes.resize(bytes.size() - 2);
    out.Write(bytes);
    out.Close();
    long long counted = 0;
    EXPECT_EQ(direct.NeedsTooManyPieces(1, counted), lines >= 999);
    ReplacementIndex index;
    int status = -1;
    try {
      CheckPieceCounts(box.run.io, box.run.format, box.run.cfg, index, &direct);
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    if (lines < 999) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(box.twin.fs.ReadBack("/box/lists/.haupt.999.tmp"), "");
      continue;
    }
    EXPECT_EQ(counted, lines);
    EXPECT_EQ(status, kExitSetupStop);
    EXPECT_NE(box.screen.find("Liste /box/lists/haupt (2:240/1): " + std::to_string(lines) +
                              " Zeilen brauchen bei LINESIZE 1 mehr als 999 Teile."),
              std::string::npos)
        << box.screen;
    // The working list of the other uplink goes as it always did.
    EXPECT_EQ(
        box.twin.fs.Files("/box/lists"),
        (std::map<std::string, std::string>{{"/box/lists/haupt.001", CrLf({"ALT.001"})},
                                            {"/box/lists/nachbar.001", CrLf({"NACHBAR.001"})}}));
  }
}

}  // namespace
}  // namespace vk
