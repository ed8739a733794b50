// Feeds random stored messages (header, kludge lines, text) through the
// netmail scan of a mailbox with one uplink, and the converted list through
// the piece generation: once through the working list files, once straight
// into the pieces, which must come out the same (pieces, reject file and
// the error, if any). Run-time errors (RunError) are expected outcomes; a
// crash, a hang, a sanitizer report or a difference is not. The seeds are
// Areafix replies that pass the origin and reply tests.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/host/error.h"
#include "common/host/keys.h"
#include "converter/list_files.h"
#include "converter/run.h"
#include "converter/scan.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vk;
  using fuzz::TempPath;
  static const bool made = [] {
    mkdir(TempPath("net").c_str(), 0700);
    mkdir(TempPath("lists").c_str(), 0700);
    fuzz::WriteText(TempPath("net/lastread"), "");
    fuzz::WriteText(TempPath("up.fmt"),
                    "[Settings]\r\nAREAFIX_ID Areafix\r\nAREAFIX_LIST_NEW list\r\n"
                    "AREA_DEF_DESCRIPTION_COLUMN 30\r\nAREA_DEF_AREA_COLUMN 2\r\n"
                    "AREA_DEF_AREA_MARKED_COLUMN 1\r\nAREA_DEF_AREA_MARKED_CHAR +\r\n"
                    "ACTIVE_AREA_MARKER *\r\n");
    return true;
  }();
  (void)made;
  static Console console([](std::string_view) {}, false, false);
  static ScriptedKeys keys;
  fuzz::WriteBytes(TempPath("net/2.msg"), data, size);

  // What a scan and generation leave: the error number (0 for none), the
  // reject file, and the bytes of every piece written aside, which are
  // removed then.
  const auto convert = [](bool direct) {
    std::remove(TempPath("reject.txt").c_str());
    ConverterRun run(console, keys);
    run.cfg.IniPath = TempPath("varno.ini");
    run.cfg.UplinkTable = {{"2:240/5", TempPath("lists/up1"), TempPath("up.fmt"), "x"},
                           {"2:240/10", TempPath("lists/up2"), TempPath("up.fmt"), "x"},
                           {"2:2432/200", TempPath("lists/up3"), TempPath("up.fmt"), "x"},
                           {"Linked", TempPath("lists/linked"), TempPath("up.fmt"), "x"}};
    run.cfg.UplinkCount = 4;
    run.Setting(NETMAIL_PATH) = TempPath("net/");
    run.Setting(REJECTFILE_PATH) = TempPath("reject.txt");
    run.Setting(LASTSCAN) = "NO";
    run.Setting(LINESIZE) = "7";
    std::vector<std::string> outcome = {"0"};
    try {
      DeleteWorkingFiles(run.InternalPosition, run.cfg);
      DirectListPieces pieces(run.cfg);
      if (direct) run.scan.Direct = &pieces;
      ScanNetmail(run);
      ReplacementIndex index;
      GenerateListPieces(run.console, run.InternalPosition, run.TableRow, run.format, run.cfg,
                         index, run.scan);
      run.scan.Direct = nullptr;
    } catch (const RunError& e) {
      run.scan.Direct = nullptr;
      outcome[0] = std::to_string(e.number());
    }
    // The run summary's time is left out.
    std::string reject = fuzz::ReadText(TempPath("reject.txt"));
    const size_t stamp = reject.find("--------\r\n");
    if (stamp != std::string::npos) reject.erase(stamp, reject.find('\n', stamp + 10) - stamp);
    outcome.push_back(reject);
    for (const auto& uplink : run.scan.NewPieces)
      for (const ScanResults::NewPiece& p : uplink) {
        outcome.push_back(fuzz::ReadText(p.aside));
        std::remove(p.aside.c_str());
      }
    return outcome;
  };
  if (convert(false) != convert(true)) abort();
  return 0;
}
