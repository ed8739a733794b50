// Throughput of the area-line parser on a generated Areafix reply of a few
// megabytes, against two references over the same bytes in the same run:
// the message reader alone (reading and splitting the file) and a plain
// memchr split of the bytes in memory. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "common/host/keys.h"
#include "common/strings.h"
#include "converter/message_reader.h"
#include "converter/parser.h"
#include "converter/run.h"
#include "tests/parser_fixture.h"

namespace {

using namespace vk;

struct Workspace {
  std::string dir;
  std::string message;  // path of the generated reply
  std::string working;
  std::string bytes;  // the reply's bytes
};

// A reply in the usual layout (description from column 30, "+" for active
// areas): group headers, plain and active area lines, long descriptions
// with continuation lines, counters, kludges and blank lines.
std::string GenerateReply(size_t target) {
  std::string out;
  out.reserve(target + 256);
  const char* words[] = {"Fido",  "Echo",       "Technik",  "Deutsch",  "Programmierung", "und",
                         "Hobby", "Diskussion", "Support,", "Regional", "Amiga",          "Pascal"};
  uint32_t seed = 4711;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  for (int n = 0; out.size() < target; ++n) {
    const unsigned kind = next() % 100;
    std::string line;
    if (kind < 3) {
      line = "Gruppe " + std::to_string(n);
    } else if (kind < 5) {
      line = std::to_string(n) + " Areas gefunden";
    } else if (kind < 7) {
      line = std::string("\x01MSGID: 2:240/1 ") + std::to_string(n);
    } else if (kind < 9) {
      line.clear();
    } else if (kind < 14) {
      line = std::string(29, ' ') + "weitere Beschreibung " + std::to_string(n);
    } else {
      std::string name = (kind < 30 ? "+" : "") + std::string("FIDO.AREA.") + std::to_string(n);
      std::string desc;
      const unsigned count = 2 + next() % (kind < 40 ? 12 : 5);
      for (unsigned w = 0; w < count; ++w) {
        if (w) desc += ' ';
        desc += words[next() % 12];
      }
      line = PadRight(name, 29) + desc;
    }
    out += line + "\r\n";
  }
  out.push_back('\0');
  return out;
}

Workspace& Space() {
  static Workspace* w = [] {
    auto* s = new Workspace;
    std::string tmpl = (std::filesystem::temp_directory_path() / "parser-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    s->dir = tmpl;
    s->message = s->dir + "/1.msg";
    s->working = s->dir + "/list.vrl";
    s->bytes = GenerateReply(4u << 20);
    FILE* f = std::fopen(s->message.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(s->bytes.data(), 1, s->bytes.size(), f);
    std::fclose(f);
    return s;
  }();
  return *w;
}

// The tests' standard layout with the fill-up on and no separator, one
// [Ignore] and one [Truncate] entry.
void BenchFormat(ConverterRun& run) {
  test::StandardFormat(run);
  test::ApplyFormat(run, {{kAreaDefFillup, "YES"}, {kDescriptionFilterChar, ""}}, {"---"}, {"(?:"});
}

// Converts the generated reply with `run`'s format once per iteration.
void ConvertReply(benchmark::State& state, ConverterRun& run) {
  Workspace& w = Space();
  run.Setting(REJECTFILE_PATH) = w.dir + "/reject.txt";
  for (auto _ : state) {
    ::unlink(run.Setting(REJECTFILE_PATH).c_str());
    long long lines = 0;
    MessageReader message(lines);
    message.OpenHost(w.message);
    OutFile working(w.working, WriteMode::kCreate);
    // As a run converts a reply: the format's values read once, the lines
    // where they stand in the reader's buffer.
    const FormatValues values = FormatValuesOf(run.format, run.cfg);
    std::string_view line;
    while (message.HasMore()) {
      message.ReadLineView(line);
      ParseAreaLine(run.Parsing(), values, line, message, working);
    }
    run.parser.PendingContinuation = 0;
    working.Close();
    message.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(w.bytes.size()));
}

void BM_ParseAreaLine(benchmark::State& state) {
  Console console([](std::string_view) {}, false, false);
  ScriptedKeys keys;
  ConverterRun run(console, keys);
  BenchFormat(run);
  ConvertReply(state, run);
}
BENCHMARK(BM_ParseAreaLine)->Unit(benchmark::kMillisecond);

// The same layout read by line patterns.
void BM_PatternParseAreaLine(benchmark::State& state) {
  Console console([](std::string_view) {}, false, false);
  ScriptedKeys keys;
  ConverterRun run(console, keys);
  BenchFormat(run);
  std::string message;
  size_t offset = 0;
  if (!run.format.Patterns.area.Compile(R"p(^(?<mark>\+)?(?<name>[^ 0-9][^ ]*) +(?<desc>.*?) *$)p",
                                        {"name", "mark", "desc"}, message, offset) ||
      !run.format.Patterns.continuation.Compile(R"p(^ {2,}(?<text>.*?) *$)p", {"text"}, message,
                                                offset) ||
      !run.format.Patterns.header.Compile(R"p(^(?<text>Gruppe .*)$)p", {"text"}, message, offset))
    std::abort();
  ConvertReply(state, run);
}
BENCHMARK(BM_PatternParseAreaLine)->Unit(benchmark::kMillisecond);

void BM_MessageReaderOnly(benchmark::State& state) {
  Workspace& w = Space();
  for (auto _ : state) {
    long long lines = 0;
    MessageReader message(lines);
    message.OpenHost(w.message);
    size_t total = 0;
    while (message.HasMore()) total += message.ReadLine().size();
    benchmark::DoNotOptimize(total);
    message.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(w.bytes.size()));
}
BENCHMARK(BM_MessageReaderOnly)->Unit(benchmark::kMillisecond);

void BM_MemchrLineSplit(benchmark::State& state) {
  Workspace& w = Space();
  for (auto _ : state) {
    const char* p = w.bytes.data();
    const char* end = p + w.bytes.size();
    size_t lines = 0, longest = 0;
    while (p < end) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
      const char* stop = cr ? cr : end;
      longest = std::max(longest, static_cast<size_t>(stop - p));
      ++lines;
      p = stop + 1;
    }
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(longest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(w.bytes.size()));
}
BENCHMARK(BM_MemchrLineSplit)->Unit(benchmark::kMillisecond);

// The console report, and the ratios of the parser's throughput to the
// references measured in this run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end() && r.run_type == Run::RT_Iteration)
        rates_[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double parse = Rate("BM_ParseAreaLine");
    if (parse <= 0) return;
    std::printf("\nParseAreaLine: %.1f MB/s\n", parse / 1e6);
    for (const char* ref : {"BM_MessageReaderOnly", "BM_MemchrLineSplit"}) {
      const double r = Rate(ref);
      if (r > 0) std::printf("ParseAreaLine / %s = %.4f\n", ref + 3, parse / r);
    }
    const double patterns = Rate("BM_PatternParseAreaLine");
    if (patterns > 0) std::printf("by line patterns / by columns = %.4f\n", patterns / parse);
  }

 private:
  double Rate(const std::string& name) const {
    for (const auto& [n, v] : rates_)
      if (n.rfind(name, 0) == 0) return v;
    return 0;
  }
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Space().dir, ec);
  return 0;
}
