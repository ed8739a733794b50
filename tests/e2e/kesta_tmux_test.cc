// kesta end to end: the real build/kesta in tmux at 80 x 50 (own server
// socket, TERM, LANG and TZ pinned) on a small mailbox of list pieces in
// the converter's list-line format; the picture is read back with
// capture-pane, polled against a deadline: leaving, the README's example
// mailbox, an uplink without a list. Also kesta without a terminal. The
// walks through the screen itself run on a virtual screen
// (tests/unit/kesta_screen_test.cc).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "tests/e2e/kesta_pane.h"
#include "tests/kesta_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::RunIn;
using test::TempDir;

const std::string kKesta = std::string(VK_BUILD_DIR) + "/kesta";

// A list row as the pane shows it: the frame, a blank, the subscribed and
// action marks, the name padded to 36, the description, a blank, the frame.
std::string PaneRow(const std::string& marks, const std::string& name, const std::string& desc) {
  std::string text = marks + name.substr(0, 35);
  text.resize(38, ' ');
  text += desc.substr(0, 36);
  text.resize(74, ' ');
  return "║ " + text + " ║";
}

// The mailbox of tests/kesta_mailbox.h, byte 255 between the words of the
// first list's title.
void WriteMailbox(const TempDir& dir) { test::WriteKestaMailbox(dir, 0, '\xff'); }

// Leaving with a pending action in a real terminal: the question, "j",
// "Beenden...", and the terminal given back without the list screen. The
// walk through the screen before it runs on a virtual screen
// (tests/unit/kesta_screen_test.cc).
TEST(KestaTmux, LeavingGivesTheTerminalBack) {
  TempDir dir;
  WriteMailbox(dir);
  test::KestaPane t(dir.path());
  ASSERT_TRUE(t.WaitFor("KESTA 1.40", 7));
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  t.Keys("Down Down Down Down");
  ASSERT_TRUE(t.StatusShows("FIDO.ECHO", "Verfügbar"));
  t.Type("+");
  ASSERT_TRUE(t.WaitFor("Zeile    6", 1));
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Verwerfen (J/N) ?"));
  EXPECT_TRUE(t.WaitFor("Arealiste wurde geändert!"));
  t.Type("j");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Beenden...", 24));
  EXPECT_EQ(t.WaitForExit(), 0);
  // The terminal is given back: the list screen is gone.
  std::string all;
  for (const auto& r : t.Rows()) all += r + "\n";
  EXPECT_EQ(all.find("KESTA 1.40"), std::string::npos) << all;
}

// The README's main job: build/varno converts the example mailbox, then
// kesta shows its lists; start, move, mark, search, help, files, leave.
TEST(KestaTmux, ExampleMailboxConvertedByVarno) {
  TempDir dir;
  std::filesystem::copy(std::string(VK_SOURCE_DIR) + "/examples", dir.path(),
                        std::filesystem::copy_options::recursive);
  const test::RunResult v = RunIn(
      dir.path(), test::ShellQuote(std::string(VK_BUILD_DIR) + "/varno") + " varno.ini </dev/null");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  test::KestaPane t(dir.path());
  ASSERT_TRUE(t.WaitFor("KESTA 1.40", 7));
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  std::vector<std::string> rows = t.Rows();
  EXPECT_NE(rows[1].find("Hauptlink"), std::string::npos) << rows[1];
  const std::string rule(40, '-');
  // The pieces of an uplink come in number order: haupt.001 first.
  EXPECT_EQ(rows[8], PaneRow("  ", rule, rule));
  EXPECT_NE(rows[9].find("-[Allgemeine\u00a0Areas]"), std::string::npos) << rows[9];
  EXPECT_EQ(rows[11], PaneRow("* ", "FIDO.GER", "Deutsche Fido-Echos"));

  t.Keys("Down Down Down Down");
  ASSERT_TRUE(t.StatusShows("ABLED.GER", "Verfügbar"));
  t.Type("+");
  ASSERT_TRUE(t.WaitFor("Zeile    6", 1));
  EXPECT_EQ(t.Row(13), PaneRow(" +", "ABLED.GER", "Behinderte und Computer"));
  EXPECT_TRUE(t.SearchTo("WETTER.GER", "Bestellt"));
  EXPECT_TRUE(t.WaitFor("Node     2:2432/200", 2));

  t.Type("h");
  ASSERT_TRUE(t.WaitFor("Tasten der Liste:", 3));
  t.Type("x");
  t.Type("f");
  ASSERT_TRUE(t.WaitFor(" Files in use ", 10));
  rows = t.Rows();
  std::string names;
  for (int r = 10; r < 16; ++r) names += rows[static_cast<size_t>(r)];
  for (const char* n : {"HAUPT.001", "HAUPT.002", "NACHBAR.001", "SONDER.001", "BESTELLT.001"})
    EXPECT_NE(names.find(n), std::string::npos) << n << " in " << names;
  t.Type("x");
  t.LeaveDiscarding();
}

TEST(KestaTmux, UplinkWithoutListStartsWithItsLine) {
  TempDir dir;
  WriteMailbox(dir);
  unlink((dir / "lists/UP2.001").c_str());
  test::KestaPane t(dir.path());
  // No stop and no wait: the list comes, and the uplink has its line.
  ASSERT_TRUE(t.WaitFor("<Enter>-Mail(s) erstellen")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("--- ")) << t.Screen();
  EXPECT_NE(t.Screen().find("Keine Liste von "), std::string::npos) << t.Screen();
  t.Keys("Escape");
  EXPECT_EQ(t.WaitForExit(), 0) << t.Screen();
  // The start-up report stands on the terminal given back.
  EXPECT_NE(t.Screen().find("Datei '" + (dir / "lists/UP2") + ".0*' nicht gefunden!"),
            std::string::npos)
      << t.Screen();
}

TEST(KestaNoTerminal, EndsAtOnceWithItsMessage) {
  TempDir dir;
  WriteMailbox(dir);
  const test::RunResult r = RunIn(dir.path(), test::ShellQuote(kKesta) + " varno.ini </dev/null");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(
      r.out.find("KESTA: Die Vollbildanzeige braucht ein Terminal an Standardein- und -ausgabe."),
      std::string::npos)
      << r.out;
  // Nothing was written: the subscribed-areas list was not touched.
  EXPECT_FALSE(test::Exists(dir / "lists/LINKED.001"));
}

TEST(KestaNoTerminal, NoticeAndMissingConfiguration) {
  TempDir dir;
  test::RunResult r = RunIn(dir.path(), test::ShellQuote(kKesta) + " '?' </dev/null");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Bitte letzten Abschnitt der Datei VARNO.INI lesen."), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("KESTA: v1.40, "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vk
