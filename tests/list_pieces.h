// List pieces of the manager's tests: piece files in a temporary directory
// entered in the manager's state, and the area table built over them line
// by line, as the start does it.
#pragma once

#include <string>

#include "manager/area_table.h"
#include "manager/state.h"
#include "tests/test_util.h"

namespace vk::test {

// Writes `bytes` as the piece `name` of the uplink `address` into `dir` and
// appends it to the list pieces.
inline void AddListPiece(ManagerLists& lists, const TempDir& dir, const std::string& name,
                         const std::string& address, const std::string& bytes) {
  WriteFile(dir / name, bytes);
  lists.ListPieces.push_back(ListPiece{name, address, dir.path() + "/", dir / name});
}

// Builds the area table anew over the list pieces, one entry a
// line, and sets the line count.
inline void IndexListPieces(ManagerLists& lists) {
  lists.Areas.Reset(0);
  for (size_t i = 0; i < lists.ListPieces.size(); ++i) {
    const int piece = static_cast<int>(i + 1);
    ScanPieceLines(lists.ListPieces[i].HostPath,
                   [&](long long start) { lists.Areas.Append(piece, start + 1); });
  }
  lists.TotalLines = lists.Areas.size();
}

}  // namespace vk::test
