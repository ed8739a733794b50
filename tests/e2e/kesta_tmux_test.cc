// kesta end to end: the real build/kesta in tmux at 80 x 50 (own server
// socket, TERM, LANG and TZ pinned) on a small mailbox of list pieces in
// the converter's list-line format; the picture is read back with
// capture-pane, polled against a deadline. Also kesta without a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "tests/e2e/kesta_pane.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

const std::string kKesta = std::string(VK_BUILD_DIR) + "/kesta";

// An area line as the converter writes it; an active area has its
// description padded to 36 characters and the marker after it.
std::string AreaLine(const std::string& name, const std::string& desc, bool active = false) {
  std::string d = desc;
  if (active) d = d + std::string(36 - d.size(), ' ') + "*";
  return name + " " + d;
}

// A list row as the pane shows it: the frame, a blank, the subscribed and
// action marks, the name padded to 36, the description, a blank, the frame.
std::string PaneRow(const std::string& marks, const std::string& name, const std::string& desc) {
  std::string text = marks + name.substr(0, 35);
  text.resize(38, ' ');
  text += desc.substr(0, 36);
  text.resize(74, ' ');
  return "║ " + text + " ║";
}

// A mailbox with two uplinks and the subscribed-areas entry.
void WriteMailbox(const TempDir& dir, int extra_lines = 0) {
  const std::string rule(40, '-');
  std::vector<std::string> up1 = {rule + " " + rule,
                                  "-[Fido" + std::string(1, '\xff') + "Areas] Beschreibung",
                                  rule + " " + rule,
                                  AreaLine("ABC.GERMAN", "Deutsche Echos", true),
                                  AreaLine("FIDO.ECHO", "Die Echo-Area"),
                                  AreaLine("XYZ.TEST", "Test"),
                                  AreaLine("MORE.ECHOES", "Noch mehr Echos")};
  for (int i = 1; i <= extra_lines; ++i)
    up1.push_back(AreaLine("EXTRA." + std::to_string(i), "Mehr"));
  WriteFile(dir / "lists/UP1.001", CrLf(up1));
  WriteFile(dir / "lists/UP2.001",
            CrLf({AreaLine("BBB.ONE", "Zweiter Link", true), AreaLine("BBB.TWO", "Noch eins")}));
  WriteFile(dir / "varno.ini",
            CrLf({"[Node and filename]", "2:240/5 " + (dir / "lists/UP1") + " up1.fmt Mein_Uplink",
                  "2:240/6 " + (dir / "lists/UP2") + " up2.fmt Zweiter",
                  "Linked " + (dir / "lists/LINKED") + " x Bestellt", "[Summary]",
                  "NETMAIL_PATH " + (dir / "net") + "/"}));
}

TEST(KestaTmux, BrowseMarkSearchHelpFilesAndLeave) {
  TempDir dir;
  WriteMailbox(dir);
  test::KestaPane t(dir.path());

  // The first screen: status area, title, frame, rows and key help.
  ASSERT_TRUE(t.WaitFor("KESTA 1.40", 7));
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  std::vector<std::string> rows = t.Rows();
  EXPECT_EQ(rows[1].rfind("Node     2:240/5", 0), 0u) << rows[1];
  EXPECT_NE(rows[1].find("Mein Uplink"), std::string::npos) << rows[1];
  EXPECT_EQ(rows[3], "Status   Nicht verfügbar, keine Area");
  EXPECT_EQ(
      rows[7], "╔" + [] {
        std::string s;
        for (int i = 0; i < 76; ++i) s += "═";
        return s;
      }() + "╗");
  EXPECT_EQ(rows[45].substr(0, 3), "╚");
  const std::string rule(40, '-');
  EXPECT_EQ(rows[8], PaneRow("  ", rule, rule));
  EXPECT_EQ(rows[11], PaneRow("* ", "ABC.GERMAN", "Deutsche Echos"));
  EXPECT_EQ(rows[12], PaneRow("  ", "FIDO.ECHO", "Die Echo-Area"));
  // Byte 255 of the header line is shown through the glyph table.
  EXPECT_NE(rows[9].find("-[Fido\u00a0Areas]"), std::string::npos) << rows[9];
  EXPECT_EQ(rows[46], "<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color");
  EXPECT_EQ(rows[49], "<Enter>-Mail(s) erstellen <ESC>-Abbruch");
  // The subscribed-areas list at the end: heading and the two areas.
  EXPECT_EQ(rows[18], PaneRow("  ", "Bestellte_Areas", "Node"));
  EXPECT_EQ(rows[20], PaneRow("  ", "ABC.GERMAN", "2:240/5"));
  EXPECT_EQ(rows[21], PaneRow("  ", "BBB.ONE", "2:240/6"));

  // Moving and marking.
  t.Keys("Down Down Down Down");
  ASSERT_TRUE(t.WaitFor("Zeile    5", 1));
  ASSERT_TRUE(t.WaitFor("Area     FIDO.ECHO", 3));
  ASSERT_TRUE(t.WaitFor("Status   Verfügbar", 4));
  t.Type("+");
  ASSERT_TRUE(t.WaitFor("Zeile    6", 1));
  EXPECT_EQ(t.Row(13), PaneRow(" +", "FIDO.ECHO", "Die Echo-Area"));

  // A search from the cursor: the next name with ECHO in it.
  t.Type("s");
  ASSERT_TRUE(t.WaitFor("Suche nach:"));
  t.Type("echo");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Zeile    7", 1));
  ASSERT_TRUE(t.WaitFor("Suche    echo", 6));
  // A list this short keeps its window top at 0.
  EXPECT_EQ(t.Row(15), PaneRow("  ", "MORE.ECHOES", "Noch mehr Echos"));
  // ... and a miss.
  t.Type("s");
  ASSERT_TRUE(t.WaitFor("Suche nach:"));
  t.Type("nirgendwo");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Text nicht gefunden.", 24));
  t.Type("x");
  ASSERT_TRUE(t.WaitFor("Suche    nirgendwo", 6));
  EXPECT_TRUE(t.WaitFor("Zeile    7", 1));

  // Help pages and the files box come and go.
  t.Type("h");
  ASSERT_TRUE(t.WaitFor("little Helpscreen :)", 1));
  ASSERT_TRUE(t.WaitFor("Tasten der Liste:", 3));
  t.Type("x");
  ASSERT_TRUE(t.WaitFor("Zeile    7", 1));
  t.Type("f");
  ASSERT_TRUE(t.WaitFor(" Files in use ", 10));
  rows = t.Rows();
  std::string names = rows[10] + rows[11] + rows[12];
  EXPECT_NE(names.find("UP1.001"), std::string::npos) << names;
  EXPECT_NE(names.find("UP2.001"), std::string::npos) << names;
  EXPECT_NE(names.find("LINKED.001"), std::string::npos) << names;
  t.Type("x");
  ASSERT_TRUE(t.WaitFor(PaneRow("  ", rule, rule), 9));

  // Leaving with a pending action asks first; "j" leaves.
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

TEST(KestaTmux, PieceGoneWhileRunningIsReadAnew) {
  TempDir dir;
  WriteMailbox(dir, 60);
  test::KestaPane t(dir.path());
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  // The second uplink's piece lies beyond the window: paging would read it.
  ASSERT_EQ(unlink((dir / "lists/UP2.001").c_str()), 0);
  t.Keys("PageDown");
  // The lists are read anew before the key: no error report, no end.
  ASSERT_TRUE(t.WaitFor("Listen wurden geändert und neu eingelesen.")) << t.Screen();
  EXPECT_EQ(t.Screen().find("Unbekannter Fehler"), std::string::npos) << t.Screen();
  t.Type("x");
  t.Keys("End");
  ASSERT_TRUE(t.WaitFor("Keine Liste von 2:240/6")) << t.Screen();
  t.Keys("Escape");
  EXPECT_EQ(t.WaitForExit(), 0) << t.Screen();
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
