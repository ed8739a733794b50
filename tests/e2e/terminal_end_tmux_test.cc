// The terminal after the programs: varno and kesta give it back with its
// own attributes (their last bytes reset them, no colour of theirs stays
// set for the shell), and kesta's passing message boxes are gone when the
// next screen comes.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/example_mailbox.h"
#include "tests/test_util.h"
#include "tests/tmux_pane.h"

namespace vk {
namespace {

using test::ReadFile;
using test::RunIn;
using test::ShellQuote;
using test::TempDir;

const std::string kBuild = VK_BUILD_DIR;
const std::string kReset = "\x1b[0m";

// The last SGR sequence ("ESC [ ... m") in `bytes`, or empty.
std::string LastSgr(const std::string& bytes) {
  for (size_t at = bytes.rfind("\x1b["); at != std::string::npos;
       at = at == 0 ? std::string::npos : bytes.rfind("\x1b[", at - 1)) {
    size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
      ++end;
    if (end < bytes.size() && bytes[end] == 'm') return bytes.substr(at, end - at + 1);
  }
  return {};
}

// varno with a terminal on its output (a pseudo terminal of script(1)):
// after its report in colours, its last bytes give the terminal its own
// attributes back, after a completed run and after a set-up stop alike.
TEST(TerminalEnd, VarnoResetsTheAttributesAtItsEnd) {
  struct Case {
    const char* label;
    const char* config;
    int status;
  } cases[] = {{"a completed run", "varno.ini", 0}, {"a set-up stop", "missing.ini", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    std::filesystem::copy(test::kExamples, t.path(), std::filesystem::copy_options::recursive);
    const std::string varno = "LC_ALL=C.UTF-8 " + ShellQuote(kBuild + "/varno") + " " + c.config;
    const test::RunResult r = RunIn(t.path(), "script -qec " + ShellQuote(varno) + " /dev/null");
    ASSERT_EQ(r.status, c.status) << r.out << r.err;
    ASSERT_NE(r.out.find("\x1b[0;"), std::string::npos) << "no colours on a terminal:\n" << r.out;
    EXPECT_EQ(LastSgr(r.out), kReset) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
    const size_t reset = r.out.rfind(kReset);
    ASSERT_NE(reset, std::string::npos);
    EXPECT_EQ(r.out.find("\x1b[", reset + kReset.size()), std::string::npos)
        << "escape sequences after the reset";
  }
}

// kesta in a real terminal: the box "Erstelle Mail(s)..." is gone when the
// question of the requests comes and when the list is back; the terminal's
// last bytes (recorded by script(1) inside the pane) reset the attributes.
TEST(TerminalEnd, KestaRemovesItsMessageBoxAndResetsTheAttributes) {
  TempDir t;
  ASSERT_NO_FATAL_FAILURE(test::ConvertExampleMailbox(t.path()));
  test::TmuxPane pane;
  const std::string log = t / "kesta.log";
  const std::string kesta = ShellQuote(kBuild + "/kesta") + " varno.ini";
  ASSERT_TRUE(pane.Start(t.path(), "script -qfec " + ShellQuote(kesta) + " " + ShellQuote(log)))
      << pane.start_error();
  ASSERT_TRUE(pane.WaitFor("<Enter>-Mail(s) erstellen")) << pane.Screen();
  pane.Type("s");
  ASSERT_TRUE(pane.WaitFor("Suche nach:")) << pane.Screen();
  pane.Type("ABLED.GER");
  pane.Keys("Enter");
  ASSERT_TRUE(pane.WaitFor("Area     ABLED.GER", 3)) << pane.Screen();
  pane.Type("+");
  pane.Keys("Enter");
  ASSERT_TRUE(pane.WaitFor("Erstelle Mail(s)...")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("Echolistupdate (J/N) ?")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("Erstelle Mail(s)"), std::string::npos) << pane.Screen();
  pane.Keys("Enter");  // no %LIST
  ASSERT_TRUE(test::TmuxPane::Poll(10, [&] {
    return pane.Screen().find("Echolistupdate") == std::string::npos &&
           pane.Screen().find("<Enter>-Mail(s) erstellen") != std::string::npos;
  })) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("Erstelle Mail(s)"), std::string::npos) << pane.Screen();
  pane.Keys("Escape");
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Screen();

  const std::string bytes = ReadFile(log);
  ASSERT_NE(bytes.find("Beenden..."), std::string::npos);
  EXPECT_EQ(LastSgr(bytes), kReset) << bytes.substr(bytes.size() > 300 ? bytes.size() - 300 : 0);
}

}  // namespace
}  // namespace vk
