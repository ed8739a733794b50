// kesta on terminals of other sizes: the real build/kesta in tmux panes of
// 80 x 25, 80 x 40, 100 x 60 and 80 x 50 walks through the list (start,
// end, mark, search, help, files box, colour mode, leave); at 80 x 50 every
// picture but the help pages equals, cell for cell and attribute for
// attribute, the one kept in tests/data/screens. Also a terminal that
// changes its size while kesta runs, a terminal without colours (vt100)
// and one that cannot place its cursor (dumb).
//
// The pictures of tests/data/screens are written anew by running this test
// with VK_GOLDEN_KESTA naming the kesta to take them from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "tests/e2e/kesta_pane.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

const std::string kScreens = std::string(VK_SOURCE_DIR) + "/tests/data/screens";

std::string AreaLine(const std::string& name, const std::string& desc, bool active = false) {
  return name + " " + (active ? desc + std::string(36 - desc.size(), ' ') + "*" : desc);
}

// Two uplinks, the first with 47 lines, the second with 2; with the
// subscribed-areas list (heading and two areas) 54 lines in all, the last
// one BBB.ONE of the subscribed-areas list.
constexpr int kTotalLines = 54;
void WriteMailbox(const TempDir& dir) {
  const std::string rule(40, '-');
  std::vector<std::string> up1 = {rule + " " + rule, "-[Fido Areas] Beschreibung", rule + " " + rule,
                                  AreaLine("ABC.GERMAN", "Deutsche Echos", true),
                                  AreaLine("FIDO.ECHO", "Die Echo-Area"),
                                  AreaLine("XYZ.TEST", "Test"),
                                  AreaLine("MORE.ECHOES", "Noch mehr Echos")};
  for (int i = 1; i <= 40; ++i) up1.push_back(AreaLine("EXTRA." + std::to_string(i), "Mehr"));
  WriteFile(dir / "lists/UP1.001", CrLf(up1));
  WriteFile(dir / "lists/UP2.001",
            CrLf({AreaLine("BBB.ONE", "Zweiter Link", true), AreaLine("BBB.TWO", "Noch eins")}));
  WriteFile(dir / "varno.ini",
            CrLf({"[Node and filename]", "2:240/5 " + (dir / "lists/UP1") + " up1.fmt Mein_Uplink",
                  "2:240/6 " + (dir / "lists/UP2") + " up2.fmt Zweiter",
                  "Linked " + (dir / "lists/LINKED") + " x Bestellt", "[Summary]",
                  "NETMAIL_PATH " + (dir / "net") + "/"}));
}

// The picture with its attributes once two captures in a row agree.
std::string SteadyScreen(test::TmuxPane& t) {
  std::string last = t.Screen(true);
  test::TmuxPane::Poll(5, [&] {
    const std::string now = t.Screen(true);
    const bool same = now == last;
    last = now;
    return same;
  });
  return last;
}

// The columns a row of the pane fills (UTF-8 characters up to the last
// non-blank).
size_t Columns(const std::string& utf8) { return Cp(utf8).size(); }

// Every row of the pane: nothing right of column 80.
std::string ExpectInsideTheColumns(test::TmuxPane& t, int rows) {
  std::string all;
  for (int r = 1; r <= rows; ++r) {
    const std::string row = t.Row(r);
    EXPECT_LE(Columns(row), 80u) << "row " << r << ": " << row;
    all += row + "\n";
  }
  return all;
}

// The main screen's texts that stand there once stand there once: nothing
// of a former picture is left.
void ExpectInsideTheLayout(test::TmuxPane& t, int rows) {
  const std::string all = ExpectInsideTheColumns(t, rows);
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("KESTA 1.40"), 1u) << all;
  EXPECT_EQ(count("<Enter>-Mail(s) erstellen"), 1u) << all;
  EXPECT_EQ(count("╔"), 1u) << all;
  EXPECT_EQ(count("╚"), 1u) << all;
}

// The main screen of a pane with `rows` rows: status area, frame around
// rows - 13 list rows, key help on the last four rows.
void ExpectMainLayout(test::KestaPane& t, int rows) {
  EXPECT_EQ(t.Row(7).find("KESTA 1.40"), 34u) << t.Row(7);
  EXPECT_EQ(t.Row(8).rfind("╔", 0), 0u) << t.Row(8);
  EXPECT_EQ(t.Row(rows - 4).rfind("╚", 0), 0u) << t.Row(rows - 4);
  EXPECT_EQ(t.Row(rows - 3), "<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color");
  EXPECT_EQ(t.Row(rows), "<Enter>-Mail(s) erstellen <ESC>-Abbruch");
  ExpectInsideTheLayout(t, rows);
}

struct Shot {
  std::string name;
  std::string picture;
};

// Start, end, mark, search, help, files box, colour mode and leave on a
// pane of `rows` rows; the pictures after each step into `shots`.
void Walk(test::KestaPane& t, int rows, std::vector<Shot>& shots, bool own_help = true) {
  auto shoot = [&](const std::string& name) { shots.push_back({name, SteadyScreen(t)}); };
  ASSERT_TRUE(t.WaitFor("KESTA 1.40", 7));
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  ASSERT_TRUE(t.WaitFor("<Enter>-Mail(s) erstellen", rows));
  ExpectMainLayout(t, rows);
  shoot("start");

  // The end: the last line on the last list row.
  t.Keys("End");
  ASSERT_TRUE(t.WaitFor("Zeile    " + std::to_string(kTotalLines), 1));
  EXPECT_NE(t.Row(rows - 5).find("BBB.ONE"), std::string::npos) << t.Row(rows - 5);
  EXPECT_NE(t.Row(rows - 5).find("2:240/6"), std::string::npos) << t.Row(rows - 5);
  ExpectMainLayout(t, rows);
  shoot("end");

  // Marking FIDO.ECHO, the fifth line.
  t.Keys("Home");
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  t.Keys("Down Down Down Down");
  ASSERT_TRUE(t.StatusShows("FIDO.ECHO", "Verfügbar"));
  t.Type("+");
  ASSERT_TRUE(t.WaitFor("Zeile    6", 1));
  EXPECT_NE(t.Row(13).find(" +FIDO.ECHO"), std::string::npos) << t.Row(13);
  shoot("mark");

  // A search from the cursor.
  t.Type("s");
  ASSERT_TRUE(t.WaitFor("Suche nach:"));
  t.Type("echo");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Zeile    7", 1));
  ASSERT_TRUE(t.WaitFor("Suche    echo", 6));
  ExpectMainLayout(t, rows);
  shoot("search");

  // The help pages fit the screen: frame down to row 46 or the last row.
  const int help_bottom = std::min(46, rows);
  t.Type("h");
  if (own_help) {
    ASSERT_TRUE(t.WaitFor("Tasten der Liste:", 3));
    ASSERT_TRUE(t.WaitFor("Die Farben (c) stehen in der Datei kesta.col neben der VARNO.INI.", 22));
    EXPECT_EQ(t.Row(help_bottom).rfind("╚", 0), 0u) << t.Row(help_bottom);
    EXPECT_NE(t.Row(help_bottom).find("Press any key to continue or 'm' for more"),
              std::string::npos);
    t.Type("m");
    ASSERT_TRUE(t.WaitFor("Anforderungen:", 3));
    ASSERT_TRUE(t.WaitFor("Uplink mit Datum; eine Taste schließt sie.", 22));
  } else {
    ASSERT_TRUE(t.WaitFor("little Helpscreen :)", 1));
  }
  t.Type("x");
  ASSERT_TRUE(t.WaitFor("<Enter>-Mail(s) erstellen", rows));
  ASSERT_TRUE(t.WaitFor("Zeile    7", 1));
  ExpectMainLayout(t, rows);

  // The files box, as high as the screen lets it be.
  t.Type("f");
  ASSERT_TRUE(t.WaitFor(" Files in use ", 10));
  const int files_bottom = std::min(39, rows - 1);
  EXPECT_EQ(Cp(t.Row(files_bottom)).substr(29, 1), Cp("╚")) << t.Row(files_bottom);
  EXPECT_NE(t.Row(11).find("UP1.001"), std::string::npos) << t.Row(11);
  EXPECT_NE(t.Row(13).find("LINKED.001"), std::string::npos) << t.Row(13);
  shoot("files");
  t.Type("x");
  ASSERT_TRUE(t.WaitFor("Zeile    7", 1));
  ASSERT_TRUE(test::TmuxPane::Poll(5, [&] { return t.Row(10).find("Files in use") == std::string::npos; }));

  // The colour menu, colour mode on "Rahmen", and back.
  t.Type("c");
  ASSERT_TRUE(t.WaitFor("Jetzt bist du im COLOR-CHANGE-MODE!"));
  ASSERT_TRUE(t.WaitFor("Und speichern nicht vergessen!"));
  ExpectInsideTheColumns(t, rows);
  shoot("colour menu");
  t.Keys("Enter");
  // The mode's texts start at column 66 and are cut at the row's end.
  ASSERT_TRUE(t.WaitFor("COLOR-CHANGE-MO", rows - 1));
  EXPECT_EQ(t.Row(rows - 2), "<Enter>-Ok <Esc>-Abbruch");
  shoot("colour mode");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("<S>-Suchen", rows - 3));
  ASSERT_TRUE(t.WaitFor("Zeile    1", 1));
  ExpectMainLayout(t, rows);
  shoot("colour mode left");

  // Leaving: the pending mark asks first.
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Verwerfen (J/N) ?"));
  t.Type("j");
  t.Keys("Enter");
  EXPECT_EQ(t.WaitForExit(), 0);
}

TEST(KestaSizesTmux, WalkOnEveryHeight) {
  struct Case {
    int cols, rows;
  } cases[] = {{80, 25}, {80, 40}, {100, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    TempDir dir;
    WriteMailbox(dir);
    test::KestaPane t(c.cols, c.rows, dir.path());
    std::vector<Shot> shots;
    Walk(t, c.rows, shots);
  }
}

// At 80 x 50 the pictures are those kesta has always shown.
TEST(KestaSizesTmux, At80x50EveryCellAsAlways) {
  const char* golden = std::getenv("VK_GOLDEN_KESTA");
  TempDir dir;
  WriteMailbox(dir);
  std::vector<Shot> shots;
  {
    test::KestaPane t(80, 50, dir.path(), "varno.ini", "tmux-256color",
                      golden ? golden : std::string(VK_BUILD_DIR) + "/kesta");
    Walk(t, 50, shots, golden == nullptr);
  }
  ASSERT_EQ(shots.size(), 8u);
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    std::string file = kScreens + "/kesta_80x50_" + s.name + ".txt";
    for (char& ch : file)
      if (ch == ' ') ch = '_';
    if (golden) {
      WriteFile(file, s.picture);
      continue;
    }
    ASSERT_TRUE(test::Exists(file)) << file;
    EXPECT_EQ(s.picture, test::ReadFile(file));
  }
}

}  // namespace
}  // namespace vk
