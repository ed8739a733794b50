// The per-uplink list files: the working list file ListBase + ".vrl" that
// the parser appends to, and the numbered list pieces ListBase + ".001" and
// following that the manager reads.
#include <chrono>
#include <cstdio>

#include "common/files.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/strings.h"
#include "converter/phases.h"

namespace vk {

std::string WorkingListFile(const UplinkEntry& u) { return Trim(u.ListBase) + ".vrl"; }

std::string ListPiece(const UplinkEntry& u, int n) {
  char num[8];
  std::snprintf(num, sizeof num, "%03d", n);
  return Trim(u.ListBase) + "." + num;
}

void DeleteWorkingFiles(ConverterRun& run) {
  run.InternalPosition = "2.0.3";
  for (int i = 1; i <= run.cfg.UplinkCount; ++i) {
    run.InternalPosition = "2.0.4";
    const std::string w = WorkingListFile(run.Uplink(i));
    if (FileExists(w)) RemoveFile(w);
  }
}

void DeleteOldPieces(ConverterRun& run) {
  run.InternalPosition = "5.0.0";
  for (int i = 1; i <= run.cfg.UplinkCount; ++i) {
    const UplinkEntry& u = run.Uplink(i);
    if (!FileExists(WorkingListFile(u))) continue;
    for (int n = 1; n <= 999; ++n) {
      const std::string piece = ListPiece(u, n);
      if (!FileExists(piece)) break;
      RemoveFile(piece);
    }
  }
}

void GenerateListPieces(ConverterRun& run, ReplacementIndex& index) {
  Console& c = run.console;
  run.InternalPosition = "5.0.1.1";
  // The pass writes only into the table's rows; at its end the cursor
  // goes to the start of the row below the one it stood on.
  c.SetColour(13);
  int display_row = run.TableRow;
  const long long line_size = NumberValue(run.Setting(LINESIZE));
  for (int i = 1; i <= run.cfg.UplinkCount; ++i, ++display_row) {
    const UplinkEntry& u = run.Uplink(i);
    const std::string working = WorkingListFile(u);
    if (!FileExists(working)) continue;
    int p = 1;
    long long count = 0;
    InFile in(working);
    run.InternalPosition = "5.0.2";
    OutFile piece(ListPiece(u, p), WriteMode::kCreate);
    run.InternalPosition = "5.0.3";
    // The replacement file is opened whether or not replacement is on;
    // opening a missing one creates it empty.
    const std::string rep = ReplacementFilePath(run);
    if (!FileExists(rep)) {
      OutFile create(rep, WriteMode::kAppend);
      create.Close();
    }
    index.file.Open(rep);
    index.replaced_flag = false;
    std::string line;
    auto last_shown = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    while (in.ReadLine(line)) {
      if (run.Setting(REPLACE_DESCRIPTION) == "YES") {
        std::string replaced = ReplaceDescription(run, index, line, u.Address);
        if (!replaced.empty()) {
          piece.WriteLine(replaced);
          ++count;
        }
      } else {
        ++count;
        piece.WriteLine(line);
      }
      if (count >= line_size) {
        piece.Close();
        ++p;
        count = 0;
        run.InternalPosition = "5.0.4";
        if (p > 999)
          throw RunError(kErrIndexOutOfRange, "list needs a 1000th piece: " + u.ListBase);
        piece.Open(ListPiece(u, p), WriteMode::kCreate);
      }
      // The count in the table's last column follows the lines; on a
      // terminal it is redrawn at most every 50 ms so that a long list is
      // not slowed down by its own progress display.
      if (c.terminal()) {
        auto now = std::chrono::steady_clock::now();
        if (now - last_shown > std::chrono::milliseconds(50)) {
          c.WriteAtRow(75, display_row, NumberItem(count), 11);
          last_shown = now;
        }
      }
    }
    if (c.terminal()) c.WriteAtRow(75, display_row, NumberItem(count), 11);
    index.file.Close();
    run.InternalPosition = "5.0.5";
    in.Close();
    piece.Close();
    RemoveFile(working);
    WriteLineToFile(run.Setting(REJECTFILE_PATH), 1,
                    "Node " + u.Address + " :" + NumberItem(p) + " File(s) generated.");
    c.WriteAtRow(75, display_row, "    ", c.colour());
    c.WriteAtRow(77, display_row, NumberItem(p), c.colour());
  }
  c.SetColour(7);
  c.EndLine();
}

}  // namespace vk
