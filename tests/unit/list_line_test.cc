// The list line as both programs see it: what the converter writes for an
// uplink's reply, the manager splits back into area name, description and
// mark of a subscribed area.
#include "formats/list_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/host/keys.h"
#include "common/strings.h"
#include "converter/parser.h"
#include "converter/run.h"
#include "tests/parser_fixture.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;

// The working list file's lines that the converter makes of the reply
// lines `reply` with the standard layout and the active marker `marker`.
std::vector<std::string> ConvertedLines(const std::vector<std::string>& reply,
                                        const std::string& marker) {
  // Declared first and so destroyed last, after the reader and the output file that work inside
  // it.
  TempDir dir;
  std::string screen;
  Console console([&screen](std::string_view s) { screen.append(s); }, false, false);
  ScriptedKeys keys;
  ConverterRun run(console, keys);
  test::StandardFormat(run);
  // Set after StandardFormat, so that the case's marker is the one in force while parsing.
  run.format.Format[kActiveAreaMarker] = marker;
  run.Setting(REJECTFILE_PATH) = dir / "reject.txt";
  std::string text;
  for (const std::string& l : reply) text += l + "\r\n";
  test::WriteFile(dir / "1.msg", text);
  long long count = 0;
  MessageReader message(count);
  message.OpenHost(dir / "1.msg");
  OutFile working(dir / "list.vrl", WriteMode::kAppend);
  while (message.HasMore()) ParseAreaLine(run.Parsing(), message.ReadLine(), message, working);
  // This step still receives the working file, so it has to come before the Close; the Close in
  // turn comes before the file is read back.
  CloseContinuation(run.parser, working);
  working.Close();
  message.Close();
  const std::string bytes = test::ReadFile(dir / "list.vrl");
  std::vector<std::string> lines;
  // Cuts at CR LF: for "AB\r\nC\r\n" e is 2, "AB" is stored and p moves to 4, then "C" is stored
  // and p reaches the size, 7. An empty file gives no lines.
  for (size_t p = 0; p < bytes.size();) {
    const size_t e = bytes.find("\r\n", p);
    if (e == std::string::npos) {
      // A fatal assertion cannot be used in a function that returns a value, hence the break.
      // Going on with npos would wrap p round to 1 and read the same bytes again.
      ADD_FAILURE() << "a list line without CR LF";
      break;
    }
    lines.push_back(bytes.substr(p, e - p));
    p = e + 2;
  }
  return lines;
}

// What the manager is expected to get back from one written line.
struct Split {
  std::string name, description;
  bool marked;
};

TEST(ListLine, TheManagerReadsWhatTheConverterWrites) {
  const std::string mark(1, kContinuationMark);
  const std::string rule(40, '-');
  // Fifty characters, expected to break after "fuer" at 29; the next word would bring the line to
  // 42.
  const std::string long_desc = "Technik und Wissenschaft fuer Modellbauer, Bastler";
  struct Case {
    const char* label;
    std::string marker;  // the format's active area marker
    std::vector<std::string> reply;
    std::vector<Split> lines;
  };
  // The "+" of an active area takes the first column, so its name is padded to 28 instead of 29
  // and the description starts in the same column either way. In the group header the blank inside
  // the title comes back as the continuation mark, which keeps the title together as one name, and
  // the rule lines give 40 dashes as both name and description.
  const std::vector<Case> cases = {
      {"an area line",
       "*",
       {PadRight("FIDO.GERMAN", 29) + "Deutsche Fido-Echos"},
       {{"FIDO.GERMAN", "Deutsche Fido-Echos", false}}},
      {"an active area",
       "*",
       {"+" + PadRight("FIDO.GERMAN", 28) + "Deutsche Fido-Echos"},
       {{"FIDO.GERMAN", "Deutsche Fido-Echos", true}}},
      {"every marker the manager knows",
       "~",
       {"+" + PadRight("A.ONE", 28) + "Eins"},
       {{"A.ONE", "Eins", true}}},
      {"the hash", "#", {"+" + PadRight("A.TWO", 28) + "Zwei"}, {{"A.TWO", "Zwei", true}}},
      {"the bar", "|", {"+" + PadRight("A.THREE", 28) + "Drei"}, {{"A.THREE", "Drei", true}}},
      {"an active area with a description of the full width",
       "*",
       {"+" + PadRight("A.FULL", 28) + std::string(kDescriptionWidth, 'x')},
       {{"A.FULL", std::string(kDescriptionWidth, 'x'), true}}},
      {"a description on a continuation line",
       "*",
       {PadRight("A.LONG", 29) + long_desc},
       {{"A.LONG", "Technik und Wissenschaft fuer", false}, {mark, "Modellbauer, Bastler", false}}},
      {"a group header",
       "*",
       {"Allgemeine Areas"},
       {{rule, rule, false},
        {"-[Allgemeine" + mark + "Areas]", "Beschreibung", false},
        {rule, rule, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::string> lines = ConvertedLines(c.reply, c.marker);
    // Has to be fatal, as the loop indexes c.lines by the position in lines. A mismatch ends the
    // whole test, so later cases do not run.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      // The manager's side gets the bare line and is not told which marker the format used, so it
      // must recognise "*", "~", "#" and "|" by itself.
      const ListLineParts p = SplitListLine(lines[i]);
      EXPECT_EQ(p.Name, c.lines[i].name);
      EXPECT_EQ(p.Description, c.lines[i].description);
      EXPECT_EQ(p.Marked, c.lines[i].marked);
    }
  }
}

}  // namespace
}  // namespace vk
