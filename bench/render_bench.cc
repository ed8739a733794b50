// The full screen's cost per key: the manager paints all 80 x 50 cells into
// the cell screen after every key, and the renderer sends only what
// changed. The renderer here is the real one, on an ncurses screen of type
// xterm-256color attached to /dev/null (newterm), so the figures cover the
// diff, the ncurses update and the bytes written. The reference is a plain
// copy of the cell buffer.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/host/terminal.h"
#include "common/video.h"
#include "common/windows.h"

namespace vk {
namespace {

constexpr int kListTop = 8;    // first list row
constexpr int kListRows = 37;  // rows of the main list

// Area lines as the list shows them, in the lengths and mix of real lists.
std::vector<std::string> AreaLines() {
  static const char* kTags[] = {"FIDO.GER",  "R24.TECHNIK", "N.SYSOP", "LINUX.GER",
                                "AMIGA.GER", "PVT.HUMOR",   "BBS.DE",  "MODEM.GER"};
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) {
    std::string tag = std::string(kTags[i % 8]) + "." + std::to_string(i);
    std::string line = " " + tag + std::string(22 - tag.size() % 22, ' ') + "Diskussion Nummer " +
                       std::to_string(i * 7 % 1000) + " des Netzes";
    line.resize(76, ' ');
    lines.push_back(line);
  }
  return lines;
}

// Paints the whole screen as the main list does: frame, status rows, the 37
// list rows from `top` with the cursor row highlighted, the key help.
void PaintMainScreen(ScreenLibrary& lib, const std::vector<std::string>& lines, size_t top,
                     int cursor_row) {
  DrawFrame(lib, 1, 1, 80, 46, 0x1E, 4);
  FastPrint(lib.screen, 3, 2, "Area: FIDO.GER   Uplink: 2:2457/1   Zustand: bestellt", 0x1E);
  for (int r = 0; r < kListRows; ++r) {
    const std::string& line = lines[(top + static_cast<size_t>(r)) % lines.size()];
    FastPrint(lib.screen, 3, kListTop + r, line, r == cursor_row ? 0x75 : 0x18);
  }
  FastPrint(lib.screen, 1, 47,
            "<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color", 3);
  FastPrint(lib.screen, 1, 48, "<Bild up/down> <Home/End> <Cursor>  In obiger Liste bewegen  ", 5);
  FastPrint(lib.screen, 1, 49,
            "<+>-Bestellen <->-Abbestellen <&>-Bestellen,Rescan <.>-Keine <Space>-Rotieren", 6);
  FastPrint(lib.screen, 1, 50, "<Enter>-Mail(s) erstellen <ESC>-Abbruch", 2);
}

struct Rig {
  Rig() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    out = std::fopen("/dev/null", "w");
    in = std::fopen("/dev/null", "r");
    term = Terminal::OpenOn(out, in, "xterm-256color", 50);
    lib = std::make_unique<ScreenLibrary>(keys, term.get());
  }
  ~Rig() {
    lib.reset();
    term.reset();
    std::fclose(out);
    std::fclose(in);
  }
  std::FILE* out;
  std::FILE* in;
  ScriptedKeys keys;
  std::unique_ptr<Terminal> term;
  std::unique_ptr<ScreenLibrary> lib;
};

// Reference: copying the 4000 cells of the screen once.
void BM_CopyCellBuffer(benchmark::State& state) {
  CellScreen a(50), b(50);
  for (auto _ : state) {
    std::memcpy(b.cells().data(), a.cells().data(), a.cells().size_bytes());
    benchmark::DoNotOptimize(b.cells().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyCellBuffer);

// Page down / scrolling: every one of the 37 list rows changes.
void BM_RepaintScrolledList(benchmark::State& state) {
  Rig rig;
  const auto lines = AreaLines();
  size_t top = 0;
  PaintMainScreen(*rig.lib, lines, top, 0);
  rig.lib->Flush();
  for (auto _ : state) {
    top += 1;
    PaintMainScreen(*rig.lib, lines, top, 0);
    rig.lib->Flush();
  }
}
BENCHMARK(BM_RepaintScrolledList);

// Cursor one row down: the full paint again, two rows change colour.
void BM_RepaintCursorMove(benchmark::State& state) {
  Rig rig;
  const auto lines = AreaLines();
  int cursor = 0;
  PaintMainScreen(*rig.lib, lines, 0, cursor);
  rig.lib->Flush();
  for (auto _ : state) {
    cursor = (cursor + 1) % kListRows;
    PaintMainScreen(*rig.lib, lines, 0, cursor);
    rig.lib->Flush();
  }
}
BENCHMARK(BM_RepaintCursorMove);

// A key that changes nothing: the full paint and the diff alone.
void BM_RepaintUnchanged(benchmark::State& state) {
  Rig rig;
  const auto lines = AreaLines();
  PaintMainScreen(*rig.lib, lines, 0, 0);
  rig.lib->Flush();
  for (auto _ : state) {
    PaintMainScreen(*rig.lib, lines, 0, 0);
    rig.lib->Flush();
  }
}
BENCHMARK(BM_RepaintUnchanged);

// For comparison: the scrolled list with every cell sent again (what a
// renderer without the diff would do).
void BM_RepaintScrolledListSendingAll(benchmark::State& state) {
  Rig rig;
  const auto lines = AreaLines();
  size_t top = 0;
  for (auto _ : state) {
    top += 1;
    PaintMainScreen(*rig.lib, lines, top, 0);
    rig.term->Invalidate();
    rig.lib->Flush();
  }
}
BENCHMARK(BM_RepaintScrolledListSendingAll);

}  // namespace
}  // namespace vk

BENCHMARK_MAIN();
