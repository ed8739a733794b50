// Feeds random list pieces (as a hand-edited or broken one may be) through
// the manager's loader: the line count, the index pass and the record
// reader for every line, and the subscribed-areas list written from them.
// A crash, a hang or a sanitizer report is a fault; every line must read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/host/error.h"
#include "common/host/keys.h"
#include "manager/area_table.h"
#include "manager/startup.h"
#include "manager/state.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vk;
  static Console console([](std::string_view) {}, false, false);
  static ScriptedKeys keys;
  const std::string piece = fuzz::TempPath("up.001");
  fuzz::WriteBytes(piece, data, size);

  ManagerState s(console, keys);
  s.lists.ListPieces.push_back(ListPiece{"UP.001", "2:240/5", fuzz::TempPath(""), piece});
  const long long counted = CountPieceLines(piece);
  s.lists.Areas.Reset(counted);
  ScanPieceLines(piece, [&s](long long start) { s.lists.Areas.Append(1, start + 1); });
  s.lists.TotalLines = s.lists.Areas.size();
  if (s.lists.TotalLines != counted) abort();
  for (long long n = 1; n <= s.lists.TotalLines; ++n) {
    const AreaRecord r = ReadAreaRecord(s.lists, s.cfg, n);
    std::string joined;
    JoinedAreaRecord(s.lists, s.cfg, n, joined);
    if (joined != r.Joined()) abort();
    SplitListLine(ReadAreaLine(s.lists, n));
  }
  s.SubscribedListPath = fuzz::TempPath("linked.001");
  s.cfg.UplinkTable = {{"2:240/5", fuzz::TempPath("up"), "", ""},
                       {"Linked", fuzz::TempPath("linked"), "", ""}};
  WriteSubscribedList(s.lists, s.SubscribedListPath);
  return 0;
}
