// The pieces split from a working list without replacement, copied in
// blocks: the lines as a line-by-line split writes them, CR LF after each,
// LINESIZE lines to a piece, wherever the lines and their ends fall in the
// blocks read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/host/keys.h"
#include "converter/list_files.h"
#include "converter/replacement.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::Twin;

// The pieces a line-by-line split makes of `bytes`: a CR LF, a bare CR or
// a bare LF ends a line, every line is written with CR LF, a full piece
// begins the next (which may stay empty).
std::vector<std::string> SplitByLines(const std::string& bytes, long long line_size) {
  std::vector<std::string> pieces(1);
  long long count = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t e = i;
    while (e < bytes.size() && bytes[e] != '\r' && bytes[e] != '\n') ++e;
    pieces.back() += bytes.substr(i, e - i) + "\r\n";
    i = e;
    if (i < bytes.size()) i += bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
    if (++count >= line_size) {
      pieces.emplace_back();
      count = 0;
    }
  }
  return pieces;
}

TEST(PieceBlocks, PiecesAsALineByLineSplitWritesThem) {
  const size_t block = 64 * 1024;
  std::string list;
  for (int i = 0; list.size() < 3 * block; ++i)
    list += "AREA" + std::to_string(i) + " Beschreibung der Area\r\n";
  const std::vector<std::pair<const char*, std::string>> workings = {
      {"empty", ""},
      {"CR LF lines", list},
      {"no line end at the end", list + "LAST"},
      {"bare LF and bare CR", "one\ntwo\rthree\r\n\n\r\rfour\r\n"},
      {"CR at a block's last byte", std::string(block - 1, 'a') + "\r\nb\r\n"},
      {"CR LF across two blocks", std::string(2 * block - 1, 'a') + "\r\n\r\nnext\r"},
      {"a line of more than two blocks", "x\r\n" + std::string(3 * block, 'y') + "\r\nz"},
      {"LF after a block of CR LF lines", list + "\nend\n"},
  };
  for (const auto& [label, bytes] : workings) {
    for (const char* line_size : {"0", "1", "3", "1000", "100000"}) {
      SCOPED_TRACE(std::string(label) + ", LINESIZE " + line_size);
      Twin twin;
      Console console([](std::string_view) {}, false, false);
      ScriptedKeys keys;
      ConverterRun run(console, keys);
      run.cfg.IniPath = "/box/varno.ini";
      run.Setting(REJECTFILE_PATH) = "/box/reject.txt";
      run.Setting(LINESIZE) = line_size;
      run.Setting(REPLACE_DESCRIPTION) = "NO";
      run.cfg.UplinkTable = {UplinkEntry{"2:240/1", "/box/haupt", "haupt.fmt", ""}};
      run.cfg.UplinkCount = 1;
      twin.fs.MakeDirectories("/box");
      twin.fs.PutFile("/box/haupt.vrl", bytes);
      const std::vector<std::string> want = SplitByLines(bytes, std::stoll(line_size));
      if (want.size() > 999) continue;
      ReplacementIndex index;
      GenerateListPieces(run.console, run.InternalPosition, run.TableRow, run.format, run.cfg,
                         index, run.scan);
      ASSERT_EQ(run.scan.NewPieceCounts(), std::vector<int>{static_cast<int>(want.size())});
      for (size_t n = 0; n < want.size(); ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(twin.fs.ReadBack(AsidePiece(run.Uplink(1), static_cast<int>(n + 1))), want[n]);
      }
      EXPECT_EQ(twin.fs.open_handles(), 0u);
    }
  }
}

}  // namespace
}  // namespace vk
