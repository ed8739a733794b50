// The area cross-check on a large mailbox: 20,000 areas subscribed in the
// list pieces of two uplinks (12 pieces each) against a mailbox area
// configuration of 20,000 areas, 2,000 of them not subscribed and 2,000
// subscribed areas missing. Measured in the same run, as the reference:
// `sort` and `comm` over the same two name lists (one shell started with
// popen, three programs), and varno "/X" started the same way on the same
// mailbox (start-up, configuration, listing and screen output included).
//   build/crosscheck_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/host/console.h"
#include "common/host/error.h"
#include "common/host/keys.h"
#include "converter/cross_check.h"
#include "converter/run.h"
#include "formats/config.h"
#include "formats/list_line.h"

namespace vk {
namespace {

constexpr int kPerUplink = 10000;  // subscribed areas of each uplink
constexpr int kPieceLines = 1000;
constexpr int kMailboxOnly = 2000;
constexpr int kMissing = 2000;  // subscribed, not in the mailbox

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string AreaName(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "AREA%06d.GER", n);
  return buf;
}

// The mailbox below a temporary directory, with the two name lists that
// `sort` and `comm` get.
struct BigMailbox {
  std::string dir;
  int expected_lines = 0;

  BigMailbox() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vk-crosscheck-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir = tmpl;
    std::filesystem::create_directories(dir + "/lists");
    std::string subscribed_names, mailbox_names, bbs = "; Bereiche der Mailbox\r\n";
    for (int u = 1; u <= 2; ++u) {
      Write(dir + "/up" + std::to_string(u) + ".fmt",
            std::string("[Settings]\r\nAREAFIX_ID Areafix\r\nACTIVE_AREA_MARKER ") +
                (u == 1 ? "*" : "#") + "\r\n");
      // Every sixth line is an area the uplink carries but we did not
      // subscribe; every 250th a group header.
      std::string piece;
      int lines = 0, number = 1, subscribed = 0, other = 0;
      auto flush = [&] {
        char ext[8];
        std::snprintf(ext, sizeof ext, "%03d", number++);
        Write(dir + "/lists/up" + std::to_string(u) + "." + ext, piece);
        piece.clear();
        lines = 0;
      };
      while (subscribed < kPerUplink) {
        std::string line;
        if (lines % 250 == 0) {
          line = "-[Gruppe" + std::to_string(lines) + "] Beschreibung";
        } else if (lines % 6 == 0) {
          line = "OTHER" + std::to_string(u) + "." + std::to_string(other++) + " nicht bestellt";
        } else {
          const int n = (u - 1) * kPerUplink + subscribed++;
          std::string desc = "Beschreibung der Area " + std::to_string(n);
          desc.resize(kDescriptionWidth, ' ');
          line = AreaName(n) + " " + desc + (u == 1 ? "*" : "#");
          subscribed_names += AreaName(n) + "\n";
        }
        piece += line + "\r\n";
        if (++lines == kPieceLines) flush();
      }
      if (!piece.empty()) flush();
    }
    // The mailbox: all subscribed areas but the last kMissing, then areas
    // of its own.
    for (int n = 0; n < 2 * kPerUplink - kMissing; ++n) {
      bbs += std::to_string(n) + " " + AreaName(n) + " /var/spool/msgbase/" + std::to_string(n) +
             "\r\n";
      mailbox_names += AreaName(n) + "\n";
    }
    for (int n = 0; n < kMailboxOnly; ++n) {
      const std::string name = "LOCAL" + std::to_string(n);
      bbs += "x " + name + " /var/spool/local\r\n";
      mailbox_names += name + "\n";
    }
    Write(dir + "/areas.bbs", bbs);
    Write(dir + "/subscribed.txt", subscribed_names);
    Write(dir + "/mailbox.txt", mailbox_names);
    Write(dir + "/varno.ini", "[Node and filename]\r\n2:240/1 " + dir + "/lists/up1 " + dir +
                                  "/up1.fmt x\r\n2:240/2 " + dir + "/lists/up2 " + dir +
                                  "/up2.fmt x\r\n[Summary]\r\nREJECTFILE_PATH " + dir +
                                  "/reject.txt\r\nQZ_BBS " + dir + "/areas.bbs\r\n");
    expected_lines = 6 + kMissing + kMailboxOnly;
  }
  ~BigMailbox() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

BigMailbox& Box() {
  static BigMailbox box;
  return box;
}

int CountRejectLines(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  int n = 0;
  for (std::string line; std::getline(f, line);) ++n;
  return n;
}

void BM_RunAreaChecker(benchmark::State& state) {
  BigMailbox& box = Box();
  Console console([](std::string_view) {}, false, false);
  ScriptedKeys keys;
  for (auto _ : state) {
    state.PauseTiming();
    std::remove((box.dir + "/reject.txt").c_str());
    ConverterRun run(console, keys);
    run.cfg.IniPath = box.dir + "/varno.ini";
    ReadIniFile(run.cfg, run.io);
    state.ResumeTiming();
    try {
      RunAreaChecker(run);
    } catch (const ProgramEnd&) {
    }
  }
  if (CountRejectLines(box.dir + "/reject.txt") != box.expected_lines)
    state.SkipWithError("unexpected cross-check result");
}
BENCHMARK(BM_RunAreaChecker)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void RunShell(benchmark::State& state, const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    state.SkipWithError("popen");
    return;
  }
  char buf[4096];
  while (std::fread(buf, 1, sizeof buf, p) > 0) {
  }
  if (pclose(p) != 0) state.SkipWithError(command.c_str());
}

void BM_SortAndComm(benchmark::State& state) {
  BigMailbox& box = Box();
  const std::string cmd =
      "cd '" + box.dir +
      "' && export LC_ALL=C && sort -o s.sorted subscribed.txt && sort -o m.sorted "
      "mailbox.txt && comm -3 s.sorted m.sorted | wc -l";
  for (auto _ : state) RunShell(state, cmd);
}
BENCHMARK(BM_SortAndComm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VarnoCrossCheckOnly(benchmark::State& state) {
  BigMailbox& box = Box();
  const std::string varno =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/varno";
  const std::string cmd =
      "cd '" + box.dir + "' && rm -f reject.txt && '" + varno + "' /X </dev/null >/dev/null";
  for (auto _ : state) RunShell(state, cmd);
  if (CountRejectLines(box.dir + "/reject.txt") != box.expected_lines)
    state.SkipWithError("unexpected cross-check result");
}
BENCHMARK(BM_VarnoCrossCheckOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vk

BENCHMARK_MAIN();
