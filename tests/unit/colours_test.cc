// The colour scheme on a virtual screen: loading "kesta.col" (or the
// defaults with their message), the colour menu, the colour change mode
// with Left and Right on the living list, its bottom lines, saving, the
// second default set, and the ways out of the mode.
#include "manager/colours.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/video.h"
#include "common/windows.h"
#include "manager/main_screen.h"
#include "tests/screen_fixture.h"
#include "tests/list_pieces.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kNoFile = "Kein COLOR-File for KESTA, verwende Standard-Farben!";

// A manager over one list of 60 areas on a virtual screen, its
// configuration (and so its colour file) in a temporary directory.
struct Colours {
  TempDir dir;
  std::string out;
  Console console{[this](std::string_view b) { out.append(b); }, false, false};
  test::VirtualScreen vs;
  ManagerState s{console, vs.keys};
  std::string col_file = dir / "kesta.col";

  Colours() {
    s.cfg.UplinkTable = {{"2:240/5", "", "", "X"}, {"Linked", "", "", "B"}};
    s.cfg.UplinkCount = 2;
    s.cfg.IniPath = dir / "varno.ini";
    s.screen.lib = &vs.lib;
    std::vector<std::string> lines;
    for (int i = 1; i <= 60; ++i) lines.push_back("AREA." + std::to_string(i) + " Beschreibung");
    test::AddListPiece(s.lists, dir, "UP1.001", "2:240/5", CrLf(lines));
    test::IndexListPieces(s.lists);
  }
  // The main screen's entry with the colours already in the table.
  void Open() { ClearAndRedraw(s.lists, s.cfg, s.screen, s.requests); }
  // Keys in the fixture's notation, carried out until they are used up.
  void Press(const std::string& keys) {
    vs.PushKeys(keys);
    RunMainKeys(s);
  }
  std::string Text(int col, int row, int len) const { return vs.TextAt(col, row, len); }
  int Attr(int col, int row) const { return vs.AttrAt(col, row); }
  // The attribute of list row `y` (screen row 8 + y) and of the frame.
  int RowAttr(int y) const { return Attr(3, 8 + y); }
  int FrameAttr() const { return Attr(1, 8); }
  bool Shown(const std::string& text, int col, int row) const {
    for (const CellScreen& f : vs.frames())
      if (test::VirtualScreen::TextOf(f, col, row, static_cast<int>(text.size())) == text)
        return true;
    return false;
  }
};

TEST(LoadColours, NoFileGivesTheDefaultsAfterTheMessage) {
  Colours t;
  t.vs.screen().SetCursor(5, 3);
  t.vs.PushKeys("x");  // ends the wait of the message
  LoadColours(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
  EXPECT_EQ(t.s.screen.ColourTable, kDefaultColours);
  EXPECT_EQ(t.s.screen.ColourMode, 0);
  // The message stood at the cursor while it waited; the key ended the wait.
  ASSERT_FALSE(t.vs.frames().empty());
  EXPECT_EQ(test::VirtualScreen::TextOf(t.vs.frames().front(), 5, 3, 52), kNoFile);
  EXPECT_EQ(t.vs.keys.Remaining(), 0u);
  // Then the screen was cleared and drawn: yellow on blue frame, dark grey
  // on blue rows, the available cursor row in light green on green.
  EXPECT_EQ(t.Text(1, 3, 13), "Area     AREA");
  EXPECT_EQ(t.Text(46, 3, 11), std::string(11, ' '));
  EXPECT_EQ(t.FrameAttr(), 0x1E);
  EXPECT_EQ(t.RowAttr(2), 0x18);
  EXPECT_EQ(t.RowAttr(1), 298 & 255);
  EXPECT_FALSE(fs::exists(t.col_file));  // nothing is written
}

TEST(LoadColours, FileValuesAndInvalidFiles) {
  struct Case {
    const char* label;
    std::string file;  // empty: no file
    ColourValues want;
    bool message;
  };
  const std::vector<Case> cases = {
      {"five values with their leading blanks",
       CrLf({" 289", " 117", " 332", " 298", " 287"}),
       {289, 117, 332, 298, 287},
       false},
      {"more blanks and a negative value",
       CrLf({"   30", "-5", " 4", " 300", " 1"}),
       {30, -5, 4, 300, 1},
       false},
      {"LF line ends", " 31\n 32\n 33\n 34\n 35\n", {31, 32, 33, 34, 35}, false},
      {"a 0 in the first line brings back all five defaults", CrLf({" 0", " 1", " 2", " 3", " 4"}),
       kDefaultColours, true},
      {"a 0 in the last line", CrLf({" 1", " 2", " 3", " 4", " 0"}), kDefaultColours, true},
      {"only three lines", CrLf({" 1", " 2", " 3"}), kDefaultColours, true},
      {"text", CrLf({"blau", "rot", "gelb", "weiss", "grau"}), kDefaultColours, true},
      {"huge numbers", CrLf({" 99999999999999999999", " 2", " 3", " 4", " 5"}), kDefaultColours,
       true},
      {"binary bytes", std::string("\x00\xff\x1b[31m\r\n\x01", 10), kDefaultColours, true},
      {"an empty file", "", kDefaultColours, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Colours t;
    WriteFile(t.col_file, c.file);
    LoadColours(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
    EXPECT_EQ(t.s.screen.ColourTable, c.want);
    EXPECT_EQ(t.Shown(kNoFile, 1, 1), c.message);
    EXPECT_EQ(t.FrameAttr(), c.want[0] & 255);
  }
}

TEST(LoadColours, AColourFileThatIsADirectoryCountsAsMissing) {
  Colours t;
  fs::create_directory(t.col_file);
  LoadColours(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
  EXPECT_EQ(t.s.screen.ColourTable, kDefaultColours);
  EXPECT_TRUE(t.Shown(kNoFile, 1, 1));
}

TEST(ColourMenu, FrameTextsAndItems) {
  Colours t;
  t.Open();
  t.Press("c{Esc}");
  // The picture while the pick list waits for its key.
  const CellScreen* menu = nullptr;
  for (const CellScreen& f : t.vs.frames())
    if (test::VirtualScreen::TextOf(f, 12, 14, 35) == "Jetzt bist du im COLOR-CHANGE-MODE!")
      menu = &f;
  ASSERT_NE(menu, nullptr);
  auto text = [&](int col, int row, int len) {
    return test::VirtualScreen::TextOf(*menu, col, row, len);
  };
  auto attr = [&](int col, int row) { return static_cast<int>(CellAttr(menu->At(col, row))); };
  EXPECT_EQ(text(10, 10, 60), Cp("╔") + std::string(58, static_cast<char>(205)) + Cp("╗"));
  EXPECT_EQ(text(10, 39, 1), Cp("╚"));
  EXPECT_EQ(text(69, 39, 1), Cp("╝"));
  EXPECT_EQ(attr(10, 10), 14);
  EXPECT_EQ(text(12, 12, 44), Cp("Um eine Farbe zu ändern Betreffendes aus der"));
  EXPECT_EQ(text(12, 13, 33), Cp("Liste wählen und <ENTER> drücken."));
  EXPECT_EQ(text(12, 15, 48), Cp("Um eine Farbe zu ändern CURSOR-Tasten verwenden."));
  EXPECT_EQ(text(12, 16, 16), "Ende mit <ENTER>");
  EXPECT_EQ(attr(12, 16), 7);
  EXPECT_EQ(text(12, 32, 30), "Und speichern nicht vergessen!");
  EXPECT_EQ(attr(12, 32), 3);
  // The ten items at column 14, row 19: the first selected.
  EXPECT_EQ(text(14, 19, 1), Cp("╔"));
  EXPECT_EQ(text(16, 20, 30), "Rahmen" + std::string(24, ' '));
  EXPECT_EQ(attr(16, 20), 112);
  EXPECT_EQ(text(16, 22, 30), Cp("Nicht verfügbare Area (select)"));
  EXPECT_EQ(text(16, 25, 30), std::string(30, ' '));
  EXPECT_EQ(text(16, 28, 20), "DO: Farben speichern");
  EXPECT_EQ(text(16, 29, 29), "DO: Standardfarben aktivieren");
  EXPECT_EQ(text(14, 30, 1), Cp("╚"));
  // Esc with the mode off: it stays off, and the list is drawn again.
  EXPECT_EQ(t.s.screen.ColourMode, 0);
  EXPECT_EQ(t.Text(3, 9, 8), "  AREA.1");
}

TEST(ColourMode, LeftThreeTimesOnTheFrameThenSave) {
  Colours t;
  t.Open();
  // Enter takes "Rahmen"; the Down after it is the pending key that the
  // menu discards.
  t.Press("c{Enter}{Down}");
  EXPECT_EQ(t.s.screen.ColourMode, 1);
  EXPECT_EQ(t.s.screen.ColourItem, 1);
  EXPECT_EQ(t.s.screen.Window.CursorLine, 1);
  t.Press("{Left}{Left}{Left}");
  EXPECT_EQ(t.s.screen.ColourTable[0], 289);
  EXPECT_EQ(t.FrameAttr(), 33);  // blue on green
  // "d" picks "DO: Farben speichern" at once.
  t.Press("cdx");
  EXPECT_EQ(t.s.screen.ColourMode, 0);
  EXPECT_EQ(ReadFile(t.col_file), " 289\r\n 117\r\n 332\r\n 298\r\n 280\r\n");
  EXPECT_EQ(t.FrameAttr(), 33);
  // The saved file is what the next start reads.
  Colours again;
  WriteFile(again.col_file, ReadFile(t.col_file));
  LoadColours(again.s.lists, again.s.cfg, again.s.screen, again.s.requests);
  EXPECT_EQ(again.s.screen.ColourTable, (ColourValues{289, 117, 332, 298, 280}));
}

TEST(ColourMode, SecondDefaultSet) {
  Colours t;
  WriteFile(t.col_file, CrLf({" 1", " 2", " 3", " 4", " 5"}));
  LoadColours(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
  ASSERT_EQ(t.s.screen.ColourTable, (ColourValues{1, 2, 3, 4, 5}));
  t.Press("c{End}{Enter}x");
  EXPECT_EQ(t.s.screen.ColourTable, kStandardColours);
  EXPECT_EQ(t.s.screen.ColourMode, 0);
  EXPECT_EQ(t.RowAttr(2), 0x1F);  // white on blue
  EXPECT_EQ(ReadFile(t.col_file), CrLf({" 1", " 2", " 3", " 4", " 5"}));
}

TEST(ColourMode, AdjustingTheSelectedEntry) {
  struct Case {
    const char* label;
    std::string menu_keys;  // picks the item
    std::string keys;
    ColourValues want;
    int attr_col, attr_row, attr;  // a cell painted in the changed colour
  };
  const ColourValues start = {286, 117, 332, 298, 256};
  const std::vector<Case> cases = {
      {"Right on 256 gives 255",
       "{Down}{Down}{Down}{Down}{Enter}",
       "{Right}",
       {286, 117, 332, 298, 255},
       3,
       10,
       255},
      {"Left and Right on the available cursor row",
       "{Down}{Down}{Down}{Enter}",
       "{Left}{Left}{Right}",
       {286, 117, 332, 299, 256},
       3,
       9,
       299 & 255},
      {"a typed K and M work like the keys",
       "{Enter}",
       "KKM",
       {287, 117, 332, 298, 256},
       1,
       8,
       287 & 255},
      {"blank item 6: nothing changes", "{Down}{Down}{Down}{Down}{Down}{Enter}",
       "{Left}{Right}{Left}", start, 1, 8, 286 & 255},
      {"blank item 8: nothing changes", "{End}{Up}{Up}{Enter}", "{Left}", start, 1, 8, 286 & 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Colours t;
    WriteFile(t.col_file, CrLf({" 286", " 117", " 332", " 298", " 256"}));
    LoadColours(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
    t.Press("c" + c.menu_keys + "x");
    EXPECT_EQ(t.s.screen.ColourMode, 1);
    t.Press(c.keys);
    EXPECT_EQ(t.s.screen.ColourTable, c.want);
    EXPECT_EQ(t.Attr(c.attr_col, c.attr_row), c.attr);
  }
}

TEST(ColourMode, BottomLines) {
  struct Case {
    const char* label;
    std::string menu_keys;
    std::string row47;  // columns 66 to 80
  };
  const std::vector<Case> cases = {
      {"Rahmen", "{Enter}", Cp("Wähle 'Rahmen' ")},
      {"a long item name", "{Down}{Enter}", Cp("Wähle 'Bestellt")},
      {"a blank item", "{Down}{Down}{Down}{Down}{Down}{Down}{Enter}", Cp("Wähle ' ' (wenn")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Colours t;
    t.Open();
    t.Press("c" + c.menu_keys + "x");
    ASSERT_EQ(t.s.screen.ColourMode, 1);
    EXPECT_EQ(t.Text(1, 47, 80), std::string(65, ' ') + c.row47);
    EXPECT_EQ(t.Text(1, 48, 80), "<Enter>-Ok <Esc>-Abbruch" + std::string(56, ' '));
    EXPECT_EQ(t.Text(1, 49, 80), std::string(65, ' ') + "COLOR-CHANGE-MO");
    EXPECT_EQ(t.Text(1, 50, 80), std::string(80, ' '));
    for (int col : {1, 65, 66, 80}) {
      SCOPED_TRACE(col);
      EXPECT_EQ(t.Attr(col, 47), 3);
      EXPECT_EQ(t.Attr(col, 49), col <= 65 ? 3 : 14);
    }
    EXPECT_EQ(t.Attr(1, 48), 3);
    EXPECT_EQ(t.Attr(65, 48), 3);
    EXPECT_EQ(t.Attr(1, 50), 2);
    EXPECT_EQ(t.Attr(65, 50), 2);
  }
}

TEST(ColourMode, OtherKeysWorkAndThePositionStays) {
  Colours t;
  t.Open();
  t.Press("{PgDn}{Down}");
  ASSERT_EQ(t.s.screen.Window.CursorLine, 39);
  t.Press("c{Enter}x");
  // In colour mode the redraws keep the position.
  EXPECT_EQ(t.s.screen.Window.CursorLine, 39);
  t.Press("{Left}+{Down}");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 41);
  EXPECT_EQ(t.s.lists.Areas.Action(39), kActionSubscribe);
  EXPECT_EQ(t.Text(1, 1, 11), "Zeile    41");
  EXPECT_EQ(t.FrameAttr(), 287 & 255);
}

TEST(ColourMode, EnterKeepsTheChangesUnsaved) {
  Colours t;
  t.Open();
  t.Press("{Down}{Down}c{Enter}x{Left}{Left}{Enter}");
  EXPECT_EQ(t.s.screen.ColourMode, 0);
  EXPECT_EQ(t.s.screen.ColourItem, 0);
  EXPECT_EQ(t.s.screen.ColourTable[0], 288);
  EXPECT_EQ(t.FrameAttr(), 288 & 255);
  EXPECT_EQ(t.s.screen.Window.CursorLine, 1);
  EXPECT_FALSE(fs::exists(t.col_file));
  // The normal key help, with nothing of the mode's lines beside it.
  EXPECT_EQ(
      t.Text(1, 47, 80),
      "<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color" + std::string(13, ' '));
  EXPECT_EQ(t.Text(1, 49, 80),
            "<+>-Bestellen <->-Abbestellen <&>-Bestellen,Rescan <.>-Keine <Space>-Rotieren   ");
  EXPECT_EQ(t.Text(1, 50, 80), "<Enter>-Mail(s) erstellen <ESC>-Abbruch" + std::string(41, ' '));
}

TEST(ColourMode, EscReloadsTheColourFile) {
  {
    SCOPED_TRACE("with a colour file");
    Colours t;
    WriteFile(t.col_file, CrLf({" 100", " 117", " 332", " 298", " 280"}));
    LoadColours(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
    t.Press("{Down}c{Enter}x{Left}{Left}");
    ASSERT_EQ(t.s.screen.ColourTable[0], 102);
    t.Press("{Esc}");
    EXPECT_EQ(t.s.screen.ColourMode, 0);
    EXPECT_EQ(t.s.screen.ColourTable[0], 100);
    EXPECT_EQ(t.FrameAttr(), 100);
    EXPECT_EQ(t.s.screen.Window.CursorLine, 1);
    EXPECT_EQ(t.Text(1, 48, 80),
              "<Bild up/down> <Home/End> <Cursor>  In obiger Liste bewegen" + std::string(21, ' '));
  }
  {
    SCOPED_TRACE("without: the first default set after the message");
    Colours t;
    t.Open();
    t.Press("c{End}{Enter}xc{Enter}x{Left}");
    ASSERT_EQ(t.s.screen.ColourTable, (ColourValues{287, 117, 332, 298, 287}));
    t.Press("{Esc}x");
    EXPECT_EQ(t.s.screen.ColourTable, kDefaultColours);
    EXPECT_EQ(t.s.screen.ColourMode, 0);
    EXPECT_EQ(t.vs.keys.Remaining(), 0u);
    EXPECT_EQ(t.Text(1, 1, 10), "Zeile    1");  // the screen was cleared
  }
}

TEST(ColourMode, EscInTheMenuKeepsTheSelection) {
  Colours t;
  t.Open();
  t.Press("c{Enter}x");
  ASSERT_EQ(t.s.screen.ColourItem, 1);
  t.Press("c{Down}{Esc}x");
  EXPECT_EQ(t.s.screen.ColourMode, 1);
  EXPECT_EQ(t.s.screen.ColourItem, 1);
  EXPECT_EQ(t.Text(66, 47, 15), Cp("Wähle 'Rahmen' "));
  t.Press("{Left}");
  EXPECT_EQ(t.s.screen.ColourTable[0], 287);
  // Another item replaces the selection.
  t.Press("c{Down}{Down}{Down}{Down}{Enter}x{Left}");
  EXPECT_EQ(t.s.screen.ColourItem, 5);
  EXPECT_EQ(t.s.screen.ColourTable[4], 281);
}

// A colour file that cannot be written is a notice naming it: kesta goes
// on with the colours chosen and every mark set.
TEST(ColourMode, SaveFailureIsANotice) {
  Colours t;
  fs::create_directory(t.col_file);
  t.Open();
  t.Press("+");
  t.Press("c{Enter}x{Left}");
  ASSERT_EQ(t.s.screen.ColourTable[0], 287);
  EXPECT_NO_THROW(t.Press("cdx"));
  bool shown = false;
  for (const CellScreen& f : t.vs.frames())
    shown =
        shown ||
        test::VirtualScreen::TextOf(f, 1, 24, 80).find("Farben nicht gespeichert: " + t.col_file) !=
            std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_EQ(t.s.screen.ColourMode, 0);
  EXPECT_EQ(t.s.screen.ColourTable[0], 287);
  EXPECT_EQ(t.s.lists.Areas.Action(1), kActionSubscribe);
  EXPECT_TRUE(fs::is_directory(t.col_file));
}

}  // namespace
}  // namespace vk
