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
// appends it to the state's list pieces.
inline void AddListPiece(ManagerState& s, const TempDir& dir, const std::string& name,
                         const std::string& address, const std::string& bytes) {
  WriteFile(dir / name, bytes);
  s.lists.ListPieces.push_back(ListPiece{name, address, dir.path() + "/", dir / name});
}

// Builds the area table anew over the state's list pieces, one entry a
// line, and sets the line count.
inline void IndexListPieces(ManagerState& s) {
  s.lists.Areas.Reset(0);
  for (size_t i = 0; i < s.lists.ListPieces.size(); ++i) {
    const int piece = static_cast<int>(i + 1);
    ScanPieceLines(s.lists.ListPieces[i].HostPath,
                   [&](long long start) { s.lists.Areas.Append(piece, start + 1); });
  }
  s.lists.TotalLines = s.lists.Areas.size();
}

}  // namespace vk::test
