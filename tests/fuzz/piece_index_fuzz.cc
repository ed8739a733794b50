// Feeds random list pieces through the start's pass over them, with the
// wider instructions and without: every line must start where the line
// reader finds it, and the lines reported as marked must be exactly those
// whose last character other than a blank is a mark. The same bytes are
// read once more behind a first line that ends them in the middle of a
// read block, so that blocks end anywhere among them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "manager/area_table.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

using Lines = std::vector<std::pair<long long, std::string>>;

void Check(const std::string& path) {
  using namespace vk;
  std::vector<long long> starts;
  Lines marked;
  PieceLineReader lines;
  lines.Scan(path, [&](long long start, std::string_view text) {
    starts.push_back(start);
    if (MayBeMarked(text)) marked.emplace_back(start, std::string(text));
  });
  for (const bool wide : {true, false}) {
    PieceLineReader reader(wide);
    std::vector<long long> got_starts;
    Lines got_marked;
    reader.IndexLines(
        path,
        [&](long long at, uint64_t bits) {
          for (; bits != 0; bits &= bits - 1) got_starts.push_back(at + __builtin_ctzll(bits));
        },
        [&](long long start, std::string_view text) {
          got_marked.emplace_back(start, std::string(text));
        });
    if (got_starts != starts || got_marked != marked) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string piece = vk::fuzz::TempPath("up.001");
  vk::fuzz::WriteBytes(piece, data, size);
  Check(piece);
  // 256 KiB is the reader's block.
  std::string shifted((size_t{1} << 18) - size / 2 - 2, 'x');
  shifted += "\r\n";
  shifted.append(reinterpret_cast<const char*>(data), size);
  vk::fuzz::WriteText(piece, shifted);
  Check(piece);
  return 0;
}
