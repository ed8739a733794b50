// The README's example set-ups as an operator copies them: the varno.ini
// of each tosser's example is read out of README.md and put as it stands
// into a temporary mailbox (its /fido/ being the mailbox's directory),
// with the shipped format file, and a real reply of that robot longer
// than 999 lines converts into complete list pieces.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <vector>

#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

const std::string kSource = VK_SOURCE_DIR;

// The varno.ini of the README section headed `heading`: the indented
// lines after "    ; varno.ini" up to the next empty line, without their
// indentation of four blanks.
std::string ReadmeConfiguration(const std::string& heading) {
  const std::string readme = ReadFile(kSource + "/README.md");
  const size_t section = readme.find("\n" + heading + "\n");
  if (section == std::string::npos) return {};
  size_t at = readme.find("\n    ; varno.ini\n", section);
  if (at == std::string::npos) return {};
  at = readme.find('\n', at + 1) + 1;
  std::string ini;
  while (at < readme.size() && readme.compare(at, 4, "    ") == 0) {
    const size_t end = readme.find('\n', at);
    ini += readme.substr(at + 4, end - at - 4) + "\n";
    at = end + 1;
  }
  return ini;
}

// The message text lines of a stored message (ended by CR) and its
// header of 190 bytes.
struct Message {
  std::string header;
  std::vector<std::string> lines;
};
Message Split(const std::string& bytes) {
  Message m;
  m.header = bytes.substr(0, 190);
  std::string text = bytes.substr(190);
  if (!text.empty() && text.back() == '\0') text.pop_back();
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\r', at);
    if (end == std::string::npos) end = text.size();
    m.lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return m;
}
std::string Join(const Message& m) {
  std::string bytes = m.header;
  for (const std::string& l : m.lines) bytes += l + "\r";
  return bytes + '\0';
}

// A real reply grown to a long list: after every area line (`area` finds
// its tag in group 2) `copies` lines of the same layout for the tags
// tag + "_" + n; as many filler characters after the tag (group 3) as the
// suffix takes are dropped, so that the columns stay. The tags of the
// lines found and of their copies go into `tags`.
std::string Grow(const std::string& bytes, const std::regex& area, int copies,
                 std::vector<std::string>& tags) {
  Message m = Split(bytes);
  std::vector<std::string> out;
  for (const std::string& line : m.lines) {
    out.push_back(line);
    std::smatch g;
    if (!std::regex_match(line, g, area)) continue;
    tags.push_back(g[2]);
    for (int n = 1; n <= copies; ++n) {
      const std::string suffix = "_" + std::to_string(n);
      std::string fill = g[3];
      // The filler's first and last characters stay (hpt's blanks around
      // the dots).
      fill.erase(1, std::min(fill.size() > 2 ? fill.size() - 2 : 0, suffix.size()));
      out.push_back(g[1].str() + g[2].str() + suffix + fill + g[4].str());
      tags.push_back(g[2].str() + suffix);
    }
  }
  m.lines = out;
  return Join(m);
}

struct Example {
  const char* heading;
  const char* format;  // in examples/formats/
  std::vector<std::string> replies;
  std::regex area;
};

// Every area name of the list pieces of `base` (lists/up1), in order.
std::vector<std::string> ListedAreas(const std::string& base, int& pieces, int& lines) {
  std::vector<std::string> names;
  pieces = 0;
  lines = 0;
  for (int n = 1; n <= 999; ++n) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03d", n);
    if (!test::Exists(base + ext)) break;
    ++pieces;
    const std::string text = ReadFile(base + ext);
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      const std::string line = text.substr(at, end - at);
      at = end + 2;
      ++lines;
      if (line.empty() || line[0] == '-' || line[0] == '\xff') continue;
      names.push_back(line.substr(0, line.find(' ')));
    }
  }
  return names;
}

TEST(ReadmeExamples, ConvertARealReplyOfMoreThan999Lines) {
  const std::string crashmail = kSource + "/tests/data/crashmail/real/";
  const std::vector<Example> examples = {
      {"### Example: CrashMail II",
       "crashmail.fmt",
       {crashmail + "4.msg", crashmail + "5.msg", crashmail + "6.msg"},
       std::regex("([ *])([^ ]{1,24})( +)(.* \\?)")},
      {"### Example: hpt",
       "hpt.fmt",
       {kSource + "/tests/data/hpt/list.msg"},
       std::regex("([* ][S ][RW ][M ] )([^ ]+)( \\.+ )(\".*\")")},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.heading);
    std::string ini = ReadmeConfiguration(e.heading);
    ASSERT_NE(ini.find("[Node and filename]"), std::string::npos) << ini;
    TempDir box;
    for (size_t p; (p = ini.find("/fido/")) != std::string::npos;) ini.replace(p, 6, box.path() + "/");
    WriteFile(box / "varno.ini", ini);
    test::MakeDirs(box / "formats");
    test::MakeDirs(box / "lists");
    test::MakeDirs(box / "netmail");
    WriteFile(box / "netmail/lastread", "");
    fs::copy_file(kSource + "/examples/formats/" + e.format, box / (std::string("formats/") + e.format));

    // The reply, its area lines repeated under other names: more than 999
    // lines of the robot's layout.
    std::vector<std::string> tags;
    size_t reply_lines = 0;
    int number = 2;
    const int copies = e.replies.size() > 1 ? 5 : 40;
    for (const std::string& r : e.replies) {
      const std::string grown = Grow(ReadFile(r), e.area, copies, tags);
      reply_lines += Split(grown).lines.size();
      WriteFile(box / ("netmail/" + std::to_string(number++) + ".msg"), grown);
    }
    ASSERT_GT(reply_lines, 999u);

    const test::RunResult v = RunIn(box.path(), test::kVarno + " </dev/null");
    ASSERT_EQ(v.status, 0) << v.out << v.err;
    int pieces = 0, lines = 0;
    const std::vector<std::string> listed = ListedAreas(box / "lists/up1", pieces, lines);
    EXPECT_GT(lines, 999);
    EXPECT_LE(pieces, 99) << "kesta reads the pieces .001 to .099";
    // Every area once, the grown ones among them.
    const std::multiset<std::string> once(listed.begin(), listed.end());
    for (const std::string& tag : tags) EXPECT_EQ(once.count(tag), 1u) << tag;
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
    EXPECT_FALSE(test::Exists(box / "lists/up1.vrl"));
    EXPECT_TRUE(test::Exists(box / "varno.scn")) << v.out;
  }
}

}  // namespace
}  // namespace vk
