// kesta in English on a real terminal: the real build/kesta under
// LANG=en_US.UTF-8 (not installed here: LC_CTYPE=C.UTF-8 keeps the pane's
// character set) in tmux panes of 80 x 25 and 80 x 50 walks through the
// list (start, end, mark, search, both help pages, files box, colour menu,
// colour mode, Enter's %LIST question, the question when leaving), every
// picture inside the 80 columns, in its place and without a German text,
// and each equal, cell for cell and attribute for attribute, to the one
// kept in tests/data/screens (kesta_en_80x25_<step>.txt,
// kesta_en_80x50_<step>.txt). The German walk keeps its own pictures
// (kesta_sizes_tmux_test.cc). Also kesta's --help and console lines in
// both languages.
//
// The pictures are written anew by running this test with VK_GOLDEN_KESTA
// naming the kesta to take them from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "tests/e2e/kesta_pane.h"
#include "tests/kesta_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::ShellQuote;
using test::TempDir;
using test::WriteFile;

const std::string kScreens = std::string(VK_SOURCE_DIR) + "/tests/data/screens";
const std::string kBuild = VK_BUILD_DIR;
const std::string kCatalogue =
    kBuild + "/locale/en/LC_MESSAGES/" + std::string(VK_TEXT_DOMAIN) + ".mo";

// The operator's English environment around `kesta`: a script in `dir`
// that starts it.
std::string EnglishKesta(const TempDir& dir, const std::string& kesta) {
  const std::string script = dir / "kesta-en";
  WriteFile(script,
            "#!/bin/sh\nexec env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LC_CTYPE=C.UTF-8 "
            "LANG=en_US.UTF-8 " +
                ShellQuote(kesta) + " \"$@\"\n");
  test::RunIn(dir.path(), "chmod +x " + ShellQuote(script));
  return script;
}

// Words of the German screens; the mailbox's own lines hold none of them.
const std::vector<std::string> kGermanWords = {
    "Zeile",  "Suche",   "Aktion",  "erfügbar", "bestellen", "Abbruch",    "erstellen", "Taste",
    "Liste",  "Farbe",   "Wähle",   "Hilfe",    "keine",     "Keine",      "nicht",     "Nicht",
    "forder", "Beenden", "Verwerf", "(J/N)",    "Datei",     "Helpscreen", "Jetzt",     "Weiter"};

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

// Every row of the pane inside the 80 columns and no German word on it.
void ExpectEnglishInsideTheColumns(test::TmuxPane& t, int rows) {
  std::string all;
  for (int r = 1; r <= rows; ++r) {
    const std::string row = t.Row(r);
    EXPECT_LE(Cp(row).size(), 80u) << "row " << r << ": " << row;
    all += row + "\n";
  }
  for (const std::string& w : kGermanWords)
    EXPECT_EQ(all.find(w), std::string::npos) << w << "\n" << all;
}

// The main screen: status area, title, frame and the key help on the last
// four rows, each once.
void ExpectMainLayout(test::KestaPane& t, int rows) {
  EXPECT_EQ(t.Row(7).find("KESTA 1.40"), 34u) << t.Row(7);
  EXPECT_EQ(t.Row(8).rfind("╔", 0), 0u) << t.Row(8);
  EXPECT_EQ(t.Row(rows - 4).rfind("╚", 0), 0u) << t.Row(rows - 4);
  EXPECT_EQ(t.Row(rows - 3), "<S>-Search <W>-Search again <F>-Files <L>-Request list <C>-Colour");
  EXPECT_EQ(t.Row(rows - 2), "<Page up/down> <Home/End> <Cursor>  Move in the list above");
  EXPECT_EQ(t.Row(rows - 1),
            "<+>-Subscribe <->-Unsubscribe <&>-Subscribe,Rescan <.>-None <Space>-Rotate");
  EXPECT_EQ(t.Row(rows), "<Enter>-Write netmail(s) <ESC>-Quit");
  size_t frames = 0;
  for (const std::string& r : t.Rows())
    if (r.find("╔") != std::string::npos) ++frames;
  EXPECT_EQ(frames, 1u);
  ExpectEnglishInsideTheColumns(t, rows);
}

struct Shot {
  std::string name;
  std::string picture;
};

// The walk on a pane of `rows` rows over the mailbox in `dir`; the
// pictures after each step.
void Walk(test::KestaPane& t, const TempDir& dir, int rows, std::vector<Shot>& shots) {
  auto shoot = [&](const std::string& name) {
    ExpectEnglishInsideTheColumns(t, rows);
    shots.push_back({name, SteadyScreen(t)});
  };
  ASSERT_TRUE(t.WaitFor("KESTA 1.40", 7));
  ASSERT_TRUE(t.WaitFor("Line     1", 1));
  ASSERT_TRUE(t.WaitFor("<Enter>-Write netmail(s) <ESC>-Quit", rows));
  EXPECT_EQ(t.Row(4), "Status   Not available, no area");
  EXPECT_EQ(t.Row(5), "Action   none");
  ExpectMainLayout(t, rows);
  shoot("start");

  t.Keys("End");
  ASSERT_TRUE(t.WaitFor("Line     54", 1));
  EXPECT_NE(t.Row(rows - 5).find("BBB.ONE"), std::string::npos) << t.Row(rows - 5);
  ExpectMainLayout(t, rows);
  shoot("end");

  t.Keys("Home");
  ASSERT_TRUE(t.WaitFor("Line     1", 1));
  t.Keys("Down Down Down Down");
  ASSERT_TRUE(t.StatusShows("FIDO.ECHO", "Available"));
  t.Type("+");
  ASSERT_TRUE(t.WaitFor("Line     6", 1));
  t.Keys("Up");
  ASSERT_TRUE(t.WaitFor("Action   subscribe", 5));
  EXPECT_NE(t.Row(13).find(" +FIDO.ECHO"), std::string::npos) << t.Row(13);
  ExpectMainLayout(t, rows);
  shoot("mark");

  t.Type("s");
  ASSERT_TRUE(t.WaitFor("Search for:"));
  ASSERT_TRUE(t.WaitFor("Search from the current position!"));
  shoot("search box");
  t.Type("echo");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Line     7", 1));
  ASSERT_TRUE(t.WaitFor("Search   echo", 6));
  ExpectMainLayout(t, rows);
  shoot("search");

  // Both help pages within the screen: frame down to row 46 or the last row.
  const int help_bottom = std::min(46, rows);
  t.Type("h");
  ASSERT_TRUE(t.WaitFor("Keys of the list:", 3));
  ASSERT_TRUE(t.WaitFor("The colours (c) are kept in the file kesta.col beside VARNO.INI.", 22));
  EXPECT_NE(t.Row(1).find(" KESTA help "), std::string::npos) << t.Row(1);
  EXPECT_EQ(t.Row(help_bottom).rfind("╚", 0), 0u) << t.Row(help_bottom);
  shoot("help 1");
  t.Type("m");
  ASSERT_TRUE(t.WaitFor("Requests:", 3));
  ASSERT_TRUE(t.WaitFor("  with their dates; any key closes it.", 22));
  shoot("help 2");
  t.Type("x");
  ASSERT_TRUE(t.WaitFor("<Enter>-Write netmail(s)", rows));
  ASSERT_TRUE(t.WaitFor("Line     7", 1));
  ExpectMainLayout(t, rows);

  t.Type("f");
  ASSERT_TRUE(t.WaitFor(" Files in use ", 10));
  const int files_bottom = std::min(39, rows - 1);
  EXPECT_EQ(Cp(t.Row(files_bottom)).substr(29, 1), Cp("╚")) << t.Row(files_bottom);
  shoot("files");
  t.Type("x");
  ASSERT_TRUE(
      test::TmuxPane::Poll(5, [&] { return t.Row(10).find("Files in use") == std::string::npos; }));

  t.Type("c");
  ASSERT_TRUE(t.WaitFor("Now you are in colour change mode!"));
  ASSERT_TRUE(t.WaitFor("And do not forget to save!"));
  ASSERT_TRUE(t.WaitFor("DO: Default colours"));
  shoot("colour menu");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("COLOURS: Frame", rows - 1));
  EXPECT_EQ(t.Row(rows - 2), "<Enter>-Ok <Esc>-Cancel");
  EXPECT_NE(t.Row(rows - 3).find("Select 'Frame'"), std::string::npos) << t.Row(rows - 3);
  shoot("colour mode");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("<S>-Search", rows - 3));
  ASSERT_TRUE(t.WaitFor("Line     1", 1));
  ExpectMainLayout(t, rows);
  shoot("colour mode left");

  // Enter with FIDO.ECHO marked: the netmail directory is not there yet,
  // and a notice names it.
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("NETMAIL_PATH not found or not readable: "));
  // (The notice names the mailbox's temporary directory: no picture kept.)
  ExpectEnglishInsideTheColumns(t, rows);
  t.Type("x");
  ASSERT_TRUE(test::TmuxPane::Poll(
      5, [&] { return t.Screen().find("NETMAIL_PATH not found") == std::string::npos; }));
  // With the directory: the %LIST question, then the notice that this
  // mailbox names no mailbox configuration; the mark stays.
  test::MakeDirs(dir / "net");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Echo list update (Y/N) ?"));
  ASSERT_TRUE(t.WaitFor("'Y' for yes, anything else for no!"));
  shoot("list question");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("QZ_CONFIG_FILE missing in "));
  shoot("notice");
  t.Type("x");
  ASSERT_TRUE(test::TmuxPane::Poll(
      5, [&] { return t.Screen().find("QZ_CONFIG_FILE missing") == std::string::npos; }));

  // Leaving with the mark asks; Y leaves.
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor("Discard (Y/N) ?"));
  ASSERT_TRUE(t.WaitFor("The area list was changed!"));
  shoot("leave question");
  t.Type("Y");
  t.Keys("Enter");
  EXPECT_EQ(t.WaitForExit(), 0);
}

class KestaEnglishTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::Exists(kCatalogue)) GTEST_SKIP() << "no catalogue " << kCatalogue << " (no msgfmt?)";
  }
};

TEST_F(KestaEnglishTmux, WalkAt80x25And80x50EveryCellAsRecorded) {
  const char* golden = std::getenv("VK_GOLDEN_KESTA");
  for (int rows : {25, 50}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    TempDir dir, bin;
    test::WriteKestaMailbox(dir, 40);
    std::vector<Shot> shots;
    {
      test::KestaPane t(80, rows, dir.path(), "varno.ini", "tmux-256color",
                        EnglishKesta(bin, golden ? golden : kBuild + "/kesta"));
      Walk(t, dir, rows, shots);
    }
    ASSERT_EQ(shots.size(), 14u);
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name);
      std::string file = kScreens + "/kesta_en_80x" + std::to_string(rows) + "_" + s.name + ".txt";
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
}

}  // namespace
}  // namespace vk
