// The parser on lines read where they stand in the message reader's
// buffer, and the steps it takes on every line: each against the copying
// way or against the rule done the slow way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/keys.h"
#include "common/strings.h"
#include "converter/format_file.h"
#include "converter/message_reader.h"
#include "converter/parser.h"
#include "converter/run.h"
#include "tests/parser_fixture.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::ApplyFormat;
using test::FormatValue;
using test::ReadFile;
using test::StandardFormat;
using test::TempDir;
using test::WriteFile;

// A converter run with a temporary mailbox; the patterns, when given, are
// compiled as a format file load does.
class Conversion {
 public:
  Conversion(const std::vector<FormatValue>& format, const std::vector<std::string>& ignore)
      : console_([](std::string_view) {}, false, false), run_(console_, keys_) {
    StandardFormat(run_);
    ApplyFormat(run_, format, ignore, {});
    run_.Setting(REJECTFILE_PATH) = dir_ / "reject.txt";
  }
  void UsePatterns(const std::string& area, const std::string& rest) {
    std::string message;
    size_t offset = 0;
    LinePatterns& p = run_.format.Patterns;
    ASSERT_TRUE(p.area.Compile(area, {"name", "mark", "desc", "open"}, message, offset)) << message;
    ASSERT_TRUE(p.rest.Compile(rest, {"text"}, message, offset)) << message;
  }

  // Converts the message `text` as the scan does, every line read where it
  // stands (`views`) or copied first; the working list file and the reject
  // file afterwards. Once per object.
  std::string Convert(const std::string& text, bool views) {
    WriteFile(dir_ / "1.msg", text);
    long long lines = 0;
    MessageReader message(lines);
    message.OpenHost(dir_ / "1.msg");
    OutFile working(dir_ / "list.vrl", WriteMode::kCreate);
    const FormatValues v = FormatValuesOf(run_.format, run_.cfg);
    while (message.HasMore()) {
      if (views) {
        std::string_view line;
        message.ReadLineView(line);
        ParseAreaLine(run_.Parsing(), v, line, message, working);
      } else {
        ParseAreaLine(run_.Parsing(), message.ReadLine(), message, working);
      }
    }
    CloseContinuation(run_.parser, working);
    working.Close();
    message.Close();
    const std::string rejects =
        test::Exists(dir_ / "reject.txt") ? ReadFile(dir_ / "reject.txt") : "";
    return ReadFile(dir_ / "list.vrl") + "\n--- rejects\n" + rejects;
  }

  ConverterRun& run() { return run_; }

 private:
  TempDir dir_;
  Console console_;
  ScriptedKeys keys_;
  ConverterRun run_;
};

// The layout "*S   NAME .... "description"": a quote that the area line
// does not close leaves the description open, and the next line is its
// rest.
const char* const kAreaPattern =
    "^(?<mark>[* ])[S ]   (?<name>[^ ]+)(?: \\.+ \"(?<desc>.*?)(?:\"|(?<open>)))? *$";
const char* const kRestPattern = "^(?![* ][S ]   [^ ]) *\"?(?<text>.*)\" *$";

// A reply of some 200 KB whose lines put every kind of line (an area line
// whose description is open, one without a description, the rest line
// below either) across the reader's 64 KB blocks: `shift` bytes of a first
// line move them all.
std::string Reply(size_t shift, bool columns) {
  std::string text = std::string(shift + 1, 'H') + "\r";
  for (int n = 1; text.size() < 200 * 1024; ++n) {
    const std::string name = "AREA" + std::to_string(n) + ".GER";
    const std::string mark = n % 5 == 0 ? "*" : " ";
    if (columns) {
      text += PadRight((n % 5 == 0 ? "+" : " ") + name + "....", 29) + "Beschreibung  der Area " +
              std::to_string(n) + "\r";
      if (n % 3 == 0) text += "                             und mehr\r";
      continue;
    }
    switch (n % 4) {
      case 0:
        text += mark + "S   " + name + " ...... \"Eine lange Beschreibung,\r";
        text += "          die hier weitergeht " + std::to_string(n) + "\"\r";
        break;
      case 1:
        text += mark + "S   " + name + "\r";
        text += "       \"Beschreibung von unten " + std::to_string(n) + "\"\r";
        break;
      case 2:
        text += mark + "S   " + name + " ... \"Beschreibung   " + std::to_string(n) + "\"\r";
        break;
      default:
        text += "Gruppe " + std::to_string(n) + "\r";
    }
  }
  return text;
}

TEST(ParserViews, LinesWhereTheyStandGiveTheListOfLinesCopiedFirst) {
  const struct {
    const char* label;
    bool patterns;
    std::vector<FormatValue> format;
  } layouts[] = {
      {"line patterns", true, {}},
      {"columns", false, {{kAreaDefFillup, "YES"}}},
      {"columns, description in the next line",
       false,
       {{kAreaDefFillup, "YES"}, {kDescriptionInNextLine, "YES"}}},
  };
  for (const auto& layout : layouts) {
    for (const size_t shift : {0, 1, 2, 5, 17, 40, 63, 79, 101}) {
      SCOPED_TRACE(std::string(layout.label) + ", shift " + std::to_string(shift));
      const std::string reply = Reply(shift, !layout.patterns);
      Conversion copied(layout.format, {"Gruppe 1"}), viewed(layout.format, {"Gruppe 1"});
      if (layout.patterns) {
        copied.UsePatterns(kAreaPattern, kRestPattern);
        viewed.UsePatterns(kAreaPattern, kRestPattern);
      }
      const std::string expected = copied.Convert(reply, false);
      ASSERT_GT(expected.size(), 100000u);
      ASSERT_EQ(viewed.Convert(reply, true), expected);
    }
  }
}

// The same rules the slow way, one pair of blanks at a time.
std::string CollapseBlanksByPairs(std::string s) {
  for (size_t at; (at = s.find("  ")) != std::string::npos;) s.erase(at, 1);
  return s;
}

TEST(ParserViews, ARunOfBlanksAnywhereInALongText) {
  // Words and single blanks, one run of two or three blanks at every place
  // of texts of up to 70 bytes (several blocks of sixteen), or none.
  for (size_t size = 0; size <= 70; ++size) {
    std::string words;
    for (size_t i = 0; i < size; ++i)
      words.push_back(i % 4 == 3 ? ' ' : static_cast<char>('a' + i % 26));
    SCOPED_TRACE(words);
    ASSERT_EQ(CollapseBlanks(words), CollapseBlanksByPairs(words));
    for (size_t at = 0; at < size; ++at) {
      for (const char* run : {"  ", "   "}) {
        std::string s = words;
        s.insert(at, run);
        SCOPED_TRACE(at);
        ASSERT_EQ(CollapseBlanks(s), CollapseBlanksByPairs(s));
      }
    }
  }
  EXPECT_EQ(CollapseBlanks(std::string(33, ' ')), " ");
  EXPECT_EQ(CollapseBlanks("0123456789abcde  0123456789abcdef"),
            "0123456789abcde 0123456789abcdef");
}

TEST(ParserViews, IgnoreEntriesWhateverTheirOrder) {
  const struct {
    const char* label;
    std::vector<std::string> ignore;
    std::vector<std::string> dropped;  // lines the entries reject
    std::vector<std::string> kept;     // lines they leave
  } cases[] = {
      {"entries of other first characters before and after",
       {"Active", "---", " * Origin", "'", " * Hinweis", "%"},
       {" * Origin: x", " * Hinweis", "'", "%LIST", "--- hpt"},
       {" * Orig", " *Origin", " S   ECHO", "Activ"}},
      {"one character entries", {" ", "A"}, {" S   ECHO", "ANY"}, {"BNY"}},
      {"an entry longer than the line, one equal to it",
       {"Gruppe 1 und mehr", "Gruppe 2"},
       {"Gruppe 2", "Gruppe 2 und mehr"},
       {"Gruppe 1", "Gruppe"}},
      {"the same first character, another second", {"Ab", "Ac"}, {"Ab", "Acht"}, {"Ad", "A"}},
      {"an empty entry behind others ignores every line",
       {"X", ""},
       {"Gruppe", " S   ECHO", "X"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Conversion conversion({}, c.ignore);
    // The lines one after the other through the parser: the dropped ones,
    // and only they, in the reject file.
    std::string reply, rejects;
    for (size_t i = 0; i < std::max(c.dropped.size(), c.kept.size()); ++i) {
      if (i < c.dropped.size()) reply += c.dropped[i] + "\r", rejects += c.dropped[i] + "\r\n";
      if (i < c.kept.size()) reply += c.kept[i] + "\r";
    }
    const std::string out = conversion.Convert(reply, true);
    EXPECT_EQ(out.substr(out.find("--- rejects\n") + 12), rejects);
  }
}

// The fill characters at the end of a name the slow way: the last
// character goes while it, or the one before it, is a fill character.
std::string WithoutFill(std::string name, char fill) {
  while (!name.empty() &&
         (name.back() == fill || (name.size() >= 2 && name[name.size() - 2] == fill)))
    name.pop_back();
  return name;
}

TEST(ParserViews, FillCharactersAtTheEndOfTheName) {
  Conversion conversion({{kAreaDefFillup, "YES"}}, {});
  std::string reply, expected;
  uint32_t seed = 4711;
  for (int i = 0; i < 3000; ++i) {
    // Names of up to 28 characters from "a" and the fill character ".",
    // beginning with "a".
    std::string name = "a";
    const int len = static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 28;
    for (int k = 0; k < len; ++k)
      name.push_back("a.."[((seed = seed * 1103515245 + 12345) >> 16) % 3]);
    reply += " " + PadRight(name, 28) + "Text\r";
    expected += WithoutFill(name, '.') + " Text\r\n";
  }
  EXPECT_EQ(conversion.Convert(reply, true), expected + "\n--- rejects\n");
}

}  // namespace
}  // namespace vk
