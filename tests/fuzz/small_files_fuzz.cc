// Feeds random bytes to the readers of the operator's and the mailbox's
// small files: the colour file, the mailbox configuration (QZ_CONFIG_FILE)
// with its blocks, the mailbox's area configuration (QZ_BBS) line by line,
// and the description replacement file with list lines looked up in it.
// Run-time errors (RunError) are expected outcomes of the replacement
// file; a crash, a hang or a sanitizer report is a fault anywhere.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/keys.h"
#include "converter/cross_check.h"
#include "converter/replacement.h"
#include "converter/run.h"
#include "manager/colour_file.h"
#include "formats/mailbox_blocks.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vk;
  using fuzz::TempPath;
  static Console console([](std::string_view) {}, false, false);
  static ScriptedKeys keys;

  const std::string col = TempPath("kesta.col");
  fuzz::WriteBytes(col, data, size);
  ColourValues values;
  const bool valid = ReadColourFile(col, values);
  for (int v : values)
    if (valid && v == 0) abort();

  const std::string cfg = TempPath("mailbox.cfg");
  fuzz::WriteBytes(cfg, data, size);
  if (auto blocks = ReadMailboxBlocks(cfg)) {
    if (blocks->size() > kMaxMailboxBlocks) abort();
    FindBlock(*blocks, "2:240/5");
  }

  {
    InFile bbs(cfg);
    std::string line;
    while (bbs.ReadLine(line)) MailboxAreaName(line);
  }

  ConverterRun run(console, keys);
  run.cfg.IniPath = TempPath("varno.ini");
  fuzz::WriteBytes(ReplacementFilePath(run.cfg), data, size);
  run.Setting(REPLACE_DESCRIPTION) = "YES";
  try {
    ReplacementIndex index;
    LoadReplacementIndex(run.console, run.InternalPosition, run.cfg, run.scan, index);
    if (run.Setting(REPLACE_DESCRIPTION) != "YES") return 0;
    index.file.Open(ReplacementFilePath(run.cfg));
    // Lines of the file itself as list lines, then a continuation line.
    InFile lines(ReplacementFilePath(run.cfg));
    std::string line;
    for (int i = 0; i < 64 && lines.ReadLine(line); ++i) {
      ReplaceDescription(run.format, index, line, "2:240/5");
      ReplaceDescription(run.format, index, "\xff continued", "2:240/5");
    }
  } catch (const RunError&) {
  }
  return 0;
}
