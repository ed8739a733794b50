// kesta on a mailbox of list pieces totalling 1,000,000 lines (or the
// number in KESTA_BENCH_LINES): the start-up up to the first painted screen
// (on the virtual screen), the memory it keeps, and the time of Page down
// (also with the look for lists rewritten meanwhile, among many other files),
// End and a search, against `wc -l` and `grep -ci` over the same pieces in
// the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/host/keys.h"
#include "common/host/terminal.h"
#include "common/windows.h"
#include "formats/list_line.h"
#include "manager/list_reload.h"
#include "manager/main_screen.h"
#include "manager/startup.h"

namespace vk {
namespace {

constexpr int kUplinks = 4;
constexpr int kPiecesPerUplink = 5;
// 4 x 5 x 50,000 = 1,000,000 lines unless KESTA_BENCH_LINES names another
// total.
const int kLinesPerPiece = [] {
  const char* env = std::getenv("KESTA_BENCH_LINES");
  const long total = env ? std::atol(env) : 1'000'000;
  return static_cast<int>(std::max(1L, total / (kUplinks * kPiecesPerUplink)));
}();

// A directory of its own for the mailbox, removed at the end.
struct BenchDir {
  std::string path;
  BenchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kesta-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// The mailbox, written once: pieces in the converter's list-line format,
// every 500th area marked subscribed.
struct Mailbox {
  BenchDir dir;
  std::string ini;
  std::string pieces;  // the piece paths for wc -l
  Mailbox() {
    std::string nodes = "[Node and filename]\r\n";
    for (int u = 1; u <= kUplinks; ++u) {
      nodes += "2:240/" + std::to_string(u) + " " + (dir / ("up" + std::to_string(u))) +
               " up.fmt Uplink_" + std::to_string(u) + "\r\n";
      for (int p = 1; p <= kPiecesPerUplink; ++p) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".%03d", p);
        const std::string path = dir / ("up" + std::to_string(u) + ext);
        pieces += " '" + path + "'";
        std::string text;
        text.reserve(static_cast<size_t>(kLinesPerPiece) * 80);
        for (int i = 1; i <= kLinesPerPiece; ++i) {
          std::string name =
              "AREA" + std::to_string(u) + "." + std::to_string(p) + "." + std::to_string(i);
          std::string desc = "Beschreibung der Area Nummer " + std::to_string(i);
          desc.resize(kDescriptionWidth, ' ');
          text += name + " " + desc;
          if (i % 500 == 0) text += "*";
          text += "\r\n";
        }
        WriteBytes(path, text);
      }
    }
    nodes += "Linked " + (dir / "linked") + " x Bestellt\r\n";
    ini = dir / "varno.ini";
    WriteBytes(ini, nodes + "[Summary]\r\nNETMAIL_PATH " + dir.path + "/\r\n");
    // The pieces go to disk before anything is measured, so that no
    // writeback runs beside the readers.
    sync();
  }
};

Mailbox& TheMailbox() {
  static Mailbox m;
  return m;
}

// The bytes the heap holds for the program (allocated and in use).
long long HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return static_cast<long long>(mi.uordblks + mi.hblkhd);
}

long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A manager started on the mailbox and showing its first screen.
struct Started {
  std::string out;
  Console console{[this](std::string_view b) { out.append(b); }, false, false};
  ScriptedKeys keys;
  ManagerState s{console, keys};
  ScreenLibrary lib{keys};
  explicit Started(const std::string& ini) {
    s.cfg.IniPath = ini;
    ReadConfiguration(s.cfg, s.io);
    s.SubscribedListPath = CreateSubscribedList(s.cfg);
    LoadLists(s.lists, s.cfg, s.SubscribedListPath, s.io, s.PositionMarker);
    s.screen.lib = &lib;
    IndexLists(s.lists, s.SubscribedListPath);
    WriteSubscribedList(s.lists, s.SubscribedListPath);
    IndexLists(s.lists, s.SubscribedListPath);
    ClearAndRedraw(s.lists, s.cfg, s.screen, s.requests);
  }
};

void BM_WcLines(benchmark::State& state) {
  const std::string cmd = "wc -l" + TheMailbox().pieces + " >/dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("wc failed");
  }
  state.counters["lines"] = kUplinks * kPiecesPerUplink * kLinesPerPiece;
}
BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond);

// The floor of a search without a hit: grep counting the lines that hold
// the text, ignoring case.
void BM_GrepCi(benchmark::State& state) {
  const std::string cmd = "grep -ci NIRGENDWO" + TheMailbox().pieces + " >/dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) > 256) state.SkipWithError("grep failed");
  }
}
BENCHMARK(BM_GrepCi)->Unit(benchmark::kMillisecond);

void BM_StartUpToFirstScreen(benchmark::State& state) {
  const std::string& ini = TheMailbox().ini;
  long long lines = 0, grown = 0, kept = 0;
  { Started warm_up(ini); }  // the first start after writing is not measured
  for (auto _ : state) {
    const long long rss = ResidentBytes();
    const long long heap = HeapInUse();
    Started st(ini);
    grown = ResidentBytes() - rss;
    kept = HeapInUse() - heap;
    lines = st.s.lists.TotalLines;
    benchmark::DoNotOptimize(st.lib.screen.At(3, 9));
  }
  const double n = static_cast<double>(lines);
  state.counters["lines"] = n;
  state.counters["rss_growth_bytes"] = static_cast<double>(grown);
  // What the running manager keeps on its heap, per list line.
  state.counters["heap_bytes_per_line"] = static_cast<double>(kept) / n;
  state.counters["table_bytes_per_line"] = AreaTable::kBytesPerLine;
}
BENCHMARK(BM_StartUpToFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

Started& TheStarted() {
  static Started st(TheMailbox().ini);
  return st;
}

// Back to the top, untimed, once Page down reached the end.
void HomeAtTheEnd(benchmark::State& state, Started& st, ScreenLibrary* flushed = nullptr) {
  if (st.s.screen.Window.CursorLine < st.s.lists.TotalLines) return;
  state.PauseTiming();
  HandleMainKey(st.s.Parts(), 'G');
  PaintList(st.s.lists, st.s.cfg, st.s.screen, st.s.requests);
  if (flushed) flushed->Flush();
  state.ResumeTiming();
}

void BM_PageDown(benchmark::State& state) {
  Started& st = TheStarted();
  for (auto _ : state) {
    HomeAtTheEnd(state, st);
    HandleMainKey(st.s.Parts(), 'Q');
    PaintList(st.s.lists, st.s.cfg, st.s.screen, st.s.requests);
  }
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMicrosecond);

void BM_EndFromHome(benchmark::State& state) {
  Started& st = TheStarted();
  for (auto _ : state) {
    state.PauseTiming();
    HandleMainKey(st.s.Parts(), 'G');
    PaintList(st.s.lists, st.s.cfg, st.s.screen, st.s.requests);
    st.s.lists.Cache.Close();  // the first piece is open after Home: End opens the last
    state.ResumeTiming();
    HandleMainKey(st.s.Parts(), 'O');
    PaintList(st.s.lists, st.s.cfg, st.s.screen, st.s.requests);
  }
}
BENCHMARK(BM_EndFromHome)->Unit(benchmark::kMicrosecond);

// Page down as the operator sees it: the key, the paint and the terminal
// renderer sending the changed cells (to /dev/null).
void BM_PageDownRendered(benchmark::State& state) {
  std::FILE* out = std::fopen("/dev/null", "w");
  std::FILE* in = std::fopen("/dev/null", "r");
  std::unique_ptr<Terminal> term = Terminal::OpenOn(out, in, "xterm-256color", 50);
  Started& st = TheStarted();
  ScriptedKeys keys;
  ScreenLibrary lib(keys, term.get());
  ScreenLibrary* old = st.s.screen.lib;
  st.s.screen.lib = &lib;
  ClearAndRedraw(st.s.lists, st.s.cfg, st.s.screen, st.s.requests);
  lib.Flush();
  for (auto _ : state) {
    HomeAtTheEnd(state, st, &lib);
    HandleMainKey(st.s.Parts(), 'Q');
    PaintList(st.s.lists, st.s.cfg, st.s.screen, st.s.requests);
    lib.Flush();
  }
  st.s.screen.lib = old;
  term->Restore();
  term.reset();
  std::fclose(out);
  std::fclose(in);
}
BENCHMARK(BM_PageDownRendered)->Unit(benchmark::kMicrosecond);

// Page down as the main loop handles it: the check whether varno rewrote
// the lists meanwhile comes first, then the key and the paint.
void BM_PageDownWithListCheck(benchmark::State& state) {
  Started& st = TheStarted();
  for (auto _ : state) {
    HomeAtTheEnd(state, st);
    HandleListKey(st.s.Parts(), 'Q');
  }
}
BENCHMARK(BM_PageDownWithListCheck)->Unit(benchmark::kMicrosecond);

// The same check alone in a lists directory that also holds 20,000 other
// files (the check must not grow with them).
void BM_ListCheckAmongOtherFiles(benchmark::State& state) {
  Started& st = TheStarted();
  if (state.range(0) > 0) {
    for (int i = 0; i < state.range(0); ++i)
      WriteBytes(TheMailbox().dir / ("other" + std::to_string(i) + ".txt"), "");
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(ListsChanged(st.s.lists, st.s.cfg, st.s.SubscribedListPath));
  for (int i = 0; i < state.range(0); ++i)
    std::remove((TheMailbox().dir / ("other" + std::to_string(i) + ".txt")).c_str());
}
BENCHMARK(BM_ListCheckAmongOtherFiles)->Arg(0)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A search without a hit: every line of the list is read.
void BM_SearchWholeList(benchmark::State& state) {
  Started& st = TheStarted();
  for (auto _ : state) {
    long long hit = FindText(st.s.lists, st.s.cfg, "NIRGENDWO", 1);
    benchmark::DoNotOptimize(hit);
    if (hit != 0) state.SkipWithError("found");
  }
}
BENCHMARK(BM_SearchWholeList)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vk

BENCHMARK_MAIN();
