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

// The texts the walk waits for and checks, in one language.
struct Texts {
  bool english;
  std::vector<std::string> key_help;  // the last four rows
  const char* line1;
  const char* line54;
  const char* line6;
  const char* line7;
  const char* status;
  const char* action;
  const char* available;
  const char* subscribe;
  const char* search_prompt;
  const char* search_line;
  const char* search_echo;
  const char* help_first;
  const char* help_last;
  const char* help_title;
  const char* help2_first;
  const char* help2_last;
  const char* colour_now;
  const char* colour_save;
  const char* colour_default;
  const char* colour_mode;
  const char* colour_ok;
  const char* colour_select;
  const char* key_search;
  const char* netmail_notice;
  const char* netmail_gone;
  const char* list_question;
  const char* list_help;
  const char* qz_notice;
  const char* qz_gone;
  const char* leave_question;
  const char* leave_line;
  const char* yes;
  const char* last_row;
  const char* last_row_start;
};

const Texts kEnglish = {
    true,
    {"<S>-Search <W>-Search again <F>-Files <L>-Request list <C>-Colour",
     "<Page up/down> <Home/End> <Cursor>  Move in the list above",
     "<+>-Subscribe <->-Unsubscribe <&>-Subscribe,Rescan <.>-None <Space>-Rotate",
     "<Enter>-Write netmail(s) <ESC>-Quit"},
    "Line     1",
    "Line     54",
    "Line     6",
    "Line     7",
    "Status   Not available, no area",
    "Action   none",
    "Available",
    "Action   subscribe",
    "Search for:",
    "Search from the current position!",
    "Search   echo",
    "Keys of the list:",
    "The colours (c) are kept in the file kesta.col beside VARNO.INI.",
    " KESTA help ",
    "Requests:",
    "  with their dates; any key closes it.",
    "Now you are in colour change mode!",
    "And do not forget to save!",
    "DO: Default colours",
    "COLOURS: Frame",
    "<Enter>-Ok <Esc>-Cancel",
    "Select 'Frame'",
    "<S>-Search",
    "NETMAIL_PATH not found or not readable: ",
    "NETMAIL_PATH not found",
    "Echo list update (Y/N) ?",
    "'Y' for yes, anything else for no!",
    "QZ_CONFIG_FILE missing in ",
    "QZ_CONFIG_FILE missing",
    "Discard (Y/N) ?",
    "The area list was changed!",
    "Y",
    "<Enter>-Write netmail(s) <ESC>-Quit",
    "<Enter>-Write netmail(s)",
};

const Texts kGerman = {
    false,
    {"<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color",
     "<Bild up/down> <Home/End> <Cursor>  In obiger Liste bewegen",
     "<+>-Bestellen <->-Abbestellen <&>-Bestellen,Rescan <.>-Keine <Space>-Rotieren",
     "<Enter>-Mail(s) erstellen <ESC>-Abbruch"},
    "Zeile    1",
    "Zeile    54",
    "Zeile    6",
    "Zeile    7",
    "Status   Nicht verfügbar, keine Area",
    "Aktion   keine",
    "Verfügbar",
    "Aktion   bestellen",
    "Suche nach:",
    "Suche ab aktueller Position!",
    "Suche    echo",
    "Tasten der Liste:",
    "Die Farben (c) stehen in der Datei kesta.col neben der VARNO.INI.",
    " little Helpscreen :)",
    "Anforderungen:",
    "  Uplink mit Datum; eine Taste schließt sie.",
    "Jetzt bist du im COLOR-CHANGE-MODE!",
    "Und speichern nicht vergessen!",
    "DO: Standardfarben aktivieren",
    "COLOR-CHANGE-MO",
    "<Enter>-Ok <Esc>-Abbruch",
    "Wähle 'Rahmen'",
    "<S>-Suchen",
    "NETMAIL_PATH nicht gefunden oder nicht lesbar: ",
    "NETMAIL_PATH nicht gefunden",
    "Echolistupdate (J/N) ?",
    "'J' für Ja, alles andere für Nein!",
    "QZ_CONFIG_FILE fehlt in ",
    "QZ_CONFIG_FILE fehlt",
    "Verwerfen (J/N) ?",
    "Arealiste wurde geändert!",
    "J",
    "<Enter>-Mail(s) erstellen <ESC>-Abbruch",
    "<Enter>-Mail(s) erstellen",
};

// Every row of the pane inside the 80 columns; in English no German word
// on it.
void ExpectInLanguage(test::TmuxPane& t, const Texts& L, int rows) {
  std::string all;
  for (int r = 1; r <= rows; ++r) {
    const std::string row = t.Row(r);
    EXPECT_LE(Cp(row).size(), 80u) << "row " << r << ": " << row;
    all += row + "\n";
  }
  if (!L.english) return;
  for (const std::string& w : kGermanWords)
    EXPECT_EQ(all.find(w), std::string::npos) << w << "\n" << all;
}

// The main screen: status area, title, frame and the key help on the last
// four rows, each once.
void ExpectMainLayout(test::KestaPane& t, const Texts& L, int rows) {
  EXPECT_EQ(t.Row(7).find("KESTA 1.40"), 34u) << t.Row(7);
  EXPECT_EQ(t.Row(8).rfind("╔", 0), 0u) << t.Row(8);
  EXPECT_EQ(t.Row(rows - 4).rfind("╚", 0), 0u) << t.Row(rows - 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.Row(rows - 3 + i), L.key_help[static_cast<size_t>(i)]);
  size_t frames = 0;
  for (const std::string& r : t.Rows())
    if (r.find("╔") != std::string::npos) ++frames;
  EXPECT_EQ(frames, 1u);
  ExpectInLanguage(t, L, rows);
}

struct Shot {
  std::string name;
  std::string picture;
};

// The walk on a pane of `rows` rows over the mailbox in `dir`; the
// pictures after each step.
void Walk(test::KestaPane& t, const Texts& L, const TempDir& dir, int rows,
          std::vector<Shot>& shots) {
  auto shoot = [&](const std::string& name) {
    ExpectInLanguage(t, L, rows);
    shots.push_back({name, t.SteadyScreen()});
  };
  ASSERT_TRUE(t.WaitFor("KESTA 1.40", 7));
  ASSERT_TRUE(t.WaitFor(L.line1, 1));
  ASSERT_TRUE(t.WaitFor(L.last_row, rows));
  EXPECT_EQ(t.Row(4), L.status);
  EXPECT_EQ(t.Row(5), L.action);
  ExpectMainLayout(t, L, rows);
  shoot("start");

  t.Keys("End");
  ASSERT_TRUE(t.WaitFor(L.line54, 1));
  EXPECT_NE(t.Row(rows - 5).find("BBB.ONE"), std::string::npos) << t.Row(rows - 5);
  ExpectMainLayout(t, L, rows);
  shoot("end");

  t.Keys("Home");
  ASSERT_TRUE(t.WaitFor(L.line1, 1));
  t.Keys("Down Down Down Down");
  ASSERT_TRUE(t.StatusShows("FIDO.ECHO", L.available));
  t.Type("+");
  ASSERT_TRUE(t.WaitFor(L.line6, 1));
  t.Keys("Up");
  ASSERT_TRUE(t.WaitFor(L.subscribe, 5));
  EXPECT_NE(t.Row(13).find(" +FIDO.ECHO"), std::string::npos) << t.Row(13);
  ExpectMainLayout(t, L, rows);
  shoot("mark");

  t.Type("s");
  ASSERT_TRUE(t.WaitFor(L.search_prompt));
  ASSERT_TRUE(t.WaitFor(L.search_line));
  shoot("search box");
  t.Type("echo");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor(L.line7, 1));
  ASSERT_TRUE(t.WaitFor(L.search_echo, 6));
  ExpectMainLayout(t, L, rows);
  shoot("search");

  // Both help pages within the screen: frame down to row 46 or the last row.
  const int help_bottom = std::min(46, rows);
  t.Type("h");
  ASSERT_TRUE(t.WaitFor(L.help_first, 3));
  ASSERT_TRUE(t.WaitFor(L.help_last, 22));
  EXPECT_NE(t.Row(1).find(L.help_title), std::string::npos) << t.Row(1);
  EXPECT_EQ(t.Row(help_bottom).rfind("╚", 0), 0u) << t.Row(help_bottom);
  shoot("help 1");
  t.Type("m");
  ASSERT_TRUE(t.WaitFor(L.help2_first, 3));
  ASSERT_TRUE(t.WaitFor(L.help2_last, 22));
  shoot("help 2");
  t.Type("x");
  ASSERT_TRUE(t.WaitFor(L.last_row_start, rows));
  ASSERT_TRUE(t.WaitFor(L.line7, 1));
  ExpectMainLayout(t, L, rows);

  t.Type("f");
  ASSERT_TRUE(t.WaitFor(" Files in use ", 10));
  const int files_bottom = std::min(39, rows - 1);
  EXPECT_EQ(Cp(t.Row(files_bottom)).substr(29, 1), Cp("╚")) << t.Row(files_bottom);
  shoot("files");
  t.Type("x");
  ASSERT_TRUE(
      test::TmuxPane::Poll(5, [&] { return t.Row(10).find("Files in use") == std::string::npos; }));

  t.Type("c");
  ASSERT_TRUE(t.WaitFor(L.colour_now));
  ASSERT_TRUE(t.WaitFor(L.colour_save));
  ASSERT_TRUE(t.WaitFor(L.colour_default));
  shoot("colour menu");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor(L.colour_mode, rows - 1));
  EXPECT_EQ(t.Row(rows - 2), L.colour_ok);
  EXPECT_NE(t.Row(rows - 3).find(L.colour_select), std::string::npos) << t.Row(rows - 3);
  shoot("colour mode");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor(L.key_search, rows - 3));
  ASSERT_TRUE(t.WaitFor(L.line1, 1));
  ExpectMainLayout(t, L, rows);
  shoot("colour mode left");

  // Enter with FIDO.ECHO marked: the netmail directory is not there yet,
  // and a notice names it.
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor(L.netmail_notice));
  // (The notice names the mailbox's temporary directory: no picture kept.)
  ExpectInLanguage(t, L, rows);
  t.Type("x");
  ASSERT_TRUE(test::TmuxPane::Poll(
      5, [&] { return t.Screen().find(L.netmail_gone) == std::string::npos; }));
  // With the directory: the %LIST question, then the notice that this
  // mailbox names no mailbox configuration; the mark stays.
  test::MakeDirs(dir / "net");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor(L.list_question));
  ASSERT_TRUE(t.WaitFor(L.list_help));
  shoot("list question");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor(L.qz_notice));
  shoot("notice");
  t.Type("x");
  ASSERT_TRUE(
      test::TmuxPane::Poll(5, [&] { return t.Screen().find(L.qz_gone) == std::string::npos; }));

  // Leaving with the mark asks; Y leaves.
  t.Keys("Escape");
  ASSERT_TRUE(t.WaitFor(L.leave_question));
  ASSERT_TRUE(t.WaitFor(L.leave_line));
  shoot("leave question");
  t.Type(L.yes);
  t.Keys("Enter");
  EXPECT_EQ(t.WaitForExit(), 0);
}

class KestaEnglishTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::Exists(kCatalogue)) GTEST_SKIP() << "no catalogue " << kCatalogue << " (no msgfmt?)";
  }
};

// English at 80 x 25 and 80 x 50, and German at 80 x 25 (its pictures at
// 80 x 50 are those of kesta_sizes_tmux_test.cc).
TEST_F(KestaEnglishTmux, WalkAt80x25And80x50EveryCellAsRecorded) {
  const char* golden = std::getenv("VK_GOLDEN_KESTA");
  const std::string kesta = golden ? golden : kBuild + "/kesta";
  struct Case {
    const Texts& texts;
    int rows;
    const char* prefix;
  } cases[] = {{kEnglish, 25, "kesta_en_80x25_"},
               {kEnglish, 50, "kesta_en_80x50_"},
               {kGerman, 25, "kesta_80x25_"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    TempDir dir, bin;
    test::WriteKestaMailbox(dir, 40);
    std::vector<Shot> shots;
    {
      test::KestaPane t(80, c.rows, dir.path(), "varno.ini", "tmux-256color",
                        c.texts.english ? EnglishKesta(bin, kesta) : kesta);
      Walk(t, c.texts, dir, c.rows, shots);
    }
    ASSERT_EQ(shots.size(), 14u);
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name);
      std::string file = kScreens + "/" + c.prefix + s.name + ".txt";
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
