// The line patterns of the shipped format files on lines of the reader's
// full length: every pattern does work in proportion to the line, so a
// reply of long lines (a robot's garbage, or a hostile one) cannot hold
// the mailbox's lock. The work is counted, not timed: PCRE2's interpreter
// calls back before every item it tries, with the automatic possessive
// repeats off so that every step back through a run of blanks counts too.
#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "common/host/error.h"
#include "converter/format_file.h"
#include "converter/line_patterns.h"
#include "converter/message_reader.h"
#include "converter/parser.h"
#include "converter/run.h"
#include "formats/config.h"
#include "tests/test_util.h"

namespace vk {
namespace {

// Steps a pattern may take per byte of the line. The shipped patterns take
// at most 7; one that walks back over a run of blanks from every position
// of a 64 KiB line takes thousands.
constexpr unsigned long long kStepsPerByte = 32;

struct StepCount {
  unsigned long long steps = 0;
  unsigned long long budget = 0;
};

int CountStep(pcre2_callout_block*, void* data) {
  auto* count = static_cast<StepCount*>(data);
  // Past the budget the match is given up at once.
  return ++count->steps > count->budget ? PCRE2_ERROR_CALLOUT : 0;
}

// Whether `pattern` matches `line` within kStepsPerByte steps per byte.
bool LinearOn(pcre2_code* code, const std::string& line) {
  StepCount count;
  count.budget = kStepsPerByte * line.size();
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_set_callout(context, CountStep, &count);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0,
                             PCRE2_NO_JIT, data, context);
  pcre2_match_data_free(data);
  pcre2_match_context_free(context);
  return rc != PCRE2_ERROR_CALLOUT && count.steps <= count.budget;
}

// The line starts that lead each shipped pattern into its description or
// text part, and the bodies that fill a line to the reader's length.
const char* const kStarts[] = {"",
                               " ",
                               "*",
                               "*    NAME ",
                               "*    NAME \"",
                               "*    NAME .",
                               " S   NAME ... \"",
                               "                    ",
                               "                    x",
                               " Group: ",
                               "Group x",
                               "R    NAME ",
                               "  NAME ",
                               "NAME ",
                               "*NAME ",
                               "+NAME (x) \"",
                               "+NAME (x) "};
const struct {
  const char* label;
  const char* body;  // repeated up to the line's length
  const char* end;
} kShapes[] = {
    {"a run of blanks inside", " ", "y"},     {"words", "x ", "y"},
    {"quotes and blanks", "\" ", "y"},        {"a run of quotes", "\"", " y"},
    {"a run of dots", ".", " x"},             {"dots and blanks", ". ", "y"},
    {"counts", " 1", "y"},                    {"a run of digits", "1", " y"},
    {"trailing blanks", " ", ""},             {"one word", "x", ""},
};

std::string LongLine(const std::string& start, const std::string& body, const std::string& end) {
  std::string line = start + "x";
  const size_t times = (MessageReader::kMaxLineLength - line.size() - end.size()) / body.size();
  line.reserve(MessageReader::kMaxLineLength);
  for (size_t doubled = 0; doubled < times;) {
    const size_t n = std::min(times - doubled, std::max<size_t>(doubled, 1));
    line.append(doubled == 0 ? body : line.substr(line.size() - doubled * body.size()), 0,
                n * body.size());
    doubled += n;
  }
  return line + end;
}

// Every start with every shape, each line once.
const std::vector<std::pair<std::string, std::string>>& LongLines() {
  static const auto lines = [] {
    std::vector<std::pair<std::string, std::string>> l;
    for (const char* start : kStarts)
      for (const auto& shape : kShapes)
        l.emplace_back(std::string("'") + start + "' + " + shape.label,
                       LongLine(start, shape.body, shape.end));
    // Half the line blanks before the shape: a pattern that gives its
    // leading blanks back one by one tries the rest again for each.
    for (const auto& shape : kShapes) {
      std::string line = std::string(MessageReader::kMaxLineLength / 2, ' ') +
                         LongLine("", shape.body, shape.end);
      line.erase(MessageReader::kMaxLineLength / 2,
                 line.size() - MessageReader::kMaxLineLength);
      l.emplace_back(std::string("leading blanks + ") + shape.label, line);
    }
    return l;
  }();
  return lines;
}

std::vector<std::string> ShippedFormatFiles() {
  std::vector<std::string> files;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(VK_SOURCE_DIR) + "/examples/formats"))
    if (e.path().extension() == ".fmt") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ShippedPatternsTest, LongLinesTakeWorkInProportionToTheirLength) {
  const char* const kPatternKeys[] = {"AREA_LINE_PATTERN", "CONTINUATION_LINE_PATTERN",
                                      "HEADER_LINE_PATTERN", "REST_LINE_PATTERN",
                                      "AREAFIX_LIST_START"};
  int patterns = 0;
  for (const std::string& path : ShippedFormatFiles()) {
    std::vector<std::pair<std::string, std::string>> settings;
    ASSERT_TRUE(ReadSectionKeyValues(path, "[Settings]", settings));
    bool linear = true;
    for (const auto& [key, value] : settings) {
      if (std::find(std::begin(kPatternKeys), std::end(kPatternKeys), key) ==
          std::end(kPatternKeys))
        continue;
      ++patterns;
      int error = 0;
      PCRE2_SIZE at = 0;
      pcre2_code* code = pcre2_compile(
          reinterpret_cast<PCRE2_SPTR>(value.data()), value.size(),
          PCRE2_NEVER_UTF | PCRE2_AUTO_CALLOUT | PCRE2_NO_AUTO_POSSESS, &error, &at, nullptr);
      ASSERT_NE(code, nullptr) << path << " " << key;
      for (const auto& [label, line] : LongLines()) {
        if (LinearOn(code, line)) continue;
        ADD_FAILURE() << path << " " << key << ": " << label;
        linear = false;
      }
      pcre2_code_free(code);
    }
    if (!linear) continue;  // the lines below would take minutes

    // The same lines through the format file as a run loads it: every
    // line is handled, none reaches a limit of the matcher.
    SCOPED_TRACE(path);
    test::TempDir dir;
    std::string screen;
    Console console([&screen](std::string_view s) { screen.append(s); }, false, false);
    ScriptedKeys keys;
    ConverterRun run(console, keys);
    run.cfg.UplinkTable = {UplinkEntry{"2:240/1", dir / "up", path, ""}};
    run.cfg.UplinkCount = 1;
    run.format.CurrentUplink = 1;
    run.Setting(REJECTFILE_PATH) = dir / "reject.txt";
    ReadFormatFile(run.format, run.cfg, run.io);
    long long lines_read = 0;
    MessageReader message(lines_read);
    OutFile working(dir / "up.vrl", WriteMode::kCreate);
    for (const auto& [label, line] : LongLines()) {
      SCOPED_TRACE(label);
      for (LinePattern* p : {&run.format.Patterns.area, &run.format.Patterns.continuation,
                             &run.format.Patterns.header, &run.format.Patterns.rest,
                             &run.format.Patterns.list_start})
        EXPECT_NE(p->Match(line), PatternMatch::kLimit);
      ParseAreaLine(run.Parsing(), line, message, working);
    }
    working.Close();
  }
  // Every shipped file with patterns was read.
  EXPECT_GE(patterns, 12);
}

// A pattern of the operator's own that scans a run of blanks again from
// every position (the lazy description before " *$") is given up on a long
// line by the match limit; the line goes to the reject file and the same
// pattern still reads the usual lines.
TEST(ShippedPatternsTest, AUserPatternThatScansAgainIsGivenUpPerLine) {
  LinePattern p;
  std::string message;
  size_t offset = 0;
  ASSERT_TRUE(p.Compile("^(?<mark>[*])?(?<name>[^ ]+)(?: +(?<desc>.*?))? *$", {"name", "mark", "desc"},
                        message, offset));
  EXPECT_EQ(p.Match(LongLine("NAME ", " ", "y")), PatternMatch::kLimit);
  ASSERT_EQ(p.Match("*FIDO.GER  Deutsche Echos   "), PatternMatch::kMatch);
  EXPECT_EQ(p.Group(kGroupDesc), "Deutsche Echos");
  EXPECT_EQ(p.Match(LongLine("NAME ", "x ", "y")), PatternMatch::kMatch);
}

}  // namespace
}  // namespace vk
