// The main list screen on a virtual screen with scripted keys: layout,
// paint rules, the moves, marking, the search, the boxes and the
// questions of Enter and Esc.
#include "manager/main_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/memory.h"
#include "common/video.h"
#include "common/windows.h"
#include "tests/list_pieces.h"
#include "tests/screen_fixture.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;
using test::WriteFile;

std::string RowText(const CellScreen& scr, int row, int col = 1, int len = 80) {
  return test::VirtualScreen::TextOf(scr, col, row, len);
}

// A manager on a virtual 80 x 50 screen over pieces in a temporary
// directory.
struct ListScreen {
  TempDir dir;
  std::string out;
  Console console{[this](std::string_view b) { out.append(b); }, false, false};
  test::VirtualScreen vs;
  ScriptedKeys& keys = vs.keys;
  ScreenLibrary& lib = vs.lib;
  ManagerState s{console, vs.keys};

  ListScreen() {
    s.cfg.UplinkTable = {{"2:240/5", "", "", "Mein_Uplink"},
                         {"2:240/6", "", "", "Zweiter"},
                         {"Linked", "", "", "Bestellt"}};
    s.cfg.UplinkCount = 3;
    s.screen.lib = &lib;
  }
  void AddPiece(const std::string& name, const std::string& address,
                const std::vector<std::string>& lines) {
    test::AddListPiece(s.lists, dir, name, address, test::CrLf(lines));
  }
  void Index() { test::IndexListPieces(s.lists); }
  // The screen as MainScreen shows it on entry.
  void Open() { ClearAndRedraw(s.lists, s.cfg, s.screen, s.requests); }
  // Pushes keys and runs the key loop until they are used up. Returns the
  // status of ProgramEnd, or -1 when the loop ended with the input.
  int Run() {
    try {
      RunMainKeys(s);
    } catch (const ProgramEnd& e) {
      return e.status;
    }
    return -1;
  }
  // Keys in the fixture's notation ("{Down}", "{Esc}", plain characters).
  int Press(const std::string& script) {
    vs.PushKeys(script);
    return Run();
  }
  std::string Row(int row, int col = 1, int len = 80) const {
    return RowText(lib.screen, row, col, len);
  }
  int Attr(int col, int row) const { return CellAttr(lib.screen.At(col, row)); }
  // The list row of screen row 8 + y.
  std::string ListRow(int y) const { return Row(8 + y, 3, 74); }
  // True when some picture shown while waiting for a key (since the last
  // ForgetShown) held `text` at (col, row).
  bool Shown(const std::string& text, int col, int row) const {
    const auto& frames = vs.frames();
    for (size_t i = first_shown; i < frames.size(); ++i)
      if (RowText(frames[i], row, col, static_cast<int>(text.size())) == text) return true;
    return false;
  }
  void ForgetShown() { first_shown = vs.frames().size(); }
  size_t first_shown = 0;
};

// `n` area lines "AREA.<i> Description <i>" of one uplink.
std::vector<std::string> Areas(int n, int from = 1) {
  std::vector<std::string> lines;
  for (int i = from; i < from + n; ++i)
    lines.push_back("AREA." + std::to_string(i) + " Description " + std::to_string(i));
  return lines;
}

TEST(MainScreen, LayoutOnEntry) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5",
             {"ABC.GERMAN Deutsche Echos", "---------------------------------------- ------",
              "SUB.AREA Subscribed area                   *"});
  t.Index();
  t.Open();
  const std::string blanks74(74, ' ');
  EXPECT_EQ(t.Row(1, 1, 19), "Zeile    1         ");
  EXPECT_EQ(t.Attr(1, 1), 2);
  EXPECT_EQ(t.Row(2, 1, 29), "Node     2:240/5             ");
  EXPECT_EQ(t.Attr(1, 2), 2);
  EXPECT_EQ(t.Row(2, 50, 31), "Mein Uplink                    ");
  EXPECT_EQ(t.Attr(50, 2), 12);
  EXPECT_EQ(t.Attr(61, 2), 1);
  EXPECT_EQ(t.Row(3, 1, 45), "Area     ABC.GERMAN                          ");
  EXPECT_EQ(t.Row(4, 1, 36), Cp("Status   Verfügbar                  "));
  EXPECT_EQ(t.Attr(1, 4), 2);
  EXPECT_EQ(t.Attr(10, 4), 13);
  EXPECT_EQ(t.Row(5, 1, 26), "Aktion   keine            ");
  EXPECT_EQ(t.Attr(10, 5), 2);
  EXPECT_EQ(t.Row(6, 1, 37), "Suche    " + std::string(28, ' '));
  EXPECT_EQ(t.Row(7, 35, 10), "KESTA 1.40");
  EXPECT_EQ(t.Attr(35, 7), 10);
  // The frame: 78 x 39 from row 8, double lines, table entry 1 (286 & 255).
  EXPECT_EQ(t.Row(8, 1, 78), Cp("╔") + std::string(76, static_cast<char>(205)) + Cp("╗"));
  EXPECT_EQ(t.Row(46, 1, 78), Cp("╚") + std::string(76, static_cast<char>(205)) + Cp("╝"));
  EXPECT_EQ(t.Row(20, 1, 1), Cp("║"));
  EXPECT_EQ(t.Row(20, 78, 1), Cp("║"));
  EXPECT_EQ(t.Attr(1, 8), 286 & 255);
  EXPECT_EQ(t.Row(8, 79, 2), "  ");
  // The rows: the cursor row in entry 4 (available), others in entry 5.
  EXPECT_EQ(t.ListRow(1),
            "  ABC.GERMAN" + std::string(26, ' ') + "Deutsche Echos" + std::string(22, ' '));
  EXPECT_EQ(t.Attr(3, 9), 298 & 255);
  EXPECT_EQ(t.Attr(76, 9), 298 & 255);
  EXPECT_EQ(t.Attr(3, 10), 280 & 255);
  EXPECT_EQ(t.ListRow(3),
            "* SUB.AREA" + std::string(28, ' ') + "Subscribed area" + std::string(21, ' '));
  EXPECT_EQ(t.ListRow(4), blanks74);
  EXPECT_EQ(t.ListRow(37), blanks74);
  EXPECT_EQ(t.Attr(3, 45), 280 & 255);
  // The key help.
  EXPECT_EQ(t.Row(47, 1, 67),
            "<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color");
  EXPECT_EQ(t.Attr(1, 47), 3);
  EXPECT_EQ(t.Row(48, 1, 61), "<Bild up/down> <Home/End> <Cursor>  In obiger Liste bewegen  ");
  EXPECT_EQ(t.Attr(1, 48), 5);
  EXPECT_EQ(t.Row(49, 1, 78),
            "<+>-Bestellen <->-Abbestellen <&>-Bestellen,Rescan <.>-Keine <Space>-Rotieren ");
  EXPECT_EQ(t.Attr(1, 49), 6);
  EXPECT_EQ(t.Row(50, 1, 39), "<Enter>-Mail(s) erstellen <ESC>-Abbruch");
  EXPECT_EQ(t.Attr(1, 50), 2);
}

TEST(MainScreen, StatusOfTheThreeStates) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5",
             {"ABC.GERMAN Deutsche Echos", "---------------------------------------- ------",
              "SUB.AREA Subscribed area                   *"});
  t.Index();
  t.Open();
  struct Case {
    int line;
    std::string status;
    int status_attr, row_attr;
  };
  const std::vector<Case> cases = {
      {1, Cp("Verfügbar                  "), 13, 298 & 255},
      {2, Cp("Nicht verfügbar, keine Area"), 12, 332 & 255},
      {3, "Bestellt                   ", 11, 117},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    t.s.screen.Window.CursorLine = c.line;
    PaintList(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
    EXPECT_EQ(t.Row(4, 10, 27), c.status);
    EXPECT_EQ(t.Attr(10, 4), c.status_attr);
    EXPECT_EQ(t.Attr(3, 8 + c.line), c.row_attr);
    EXPECT_EQ(t.s.screen.CursorState, c.line == 1   ? StateAvailable
                               : c.line == 2 ? StateNoArea
                                             : StateSubscribed);
    EXPECT_EQ(t.Row(1, 1, 19), "Zeile    " + std::to_string(c.line) + "         ");
  }
}

TEST(MainScreen, MovesOnAThousandLines) {
  struct Case {
    const char* label;
    long long cursor, top;
    std::string keys;  // in the screen fixture's notation
    long long want_cursor, want_top;
  };
  const std::vector<Case> cases = {
      {"End", 1, 0, "{End}", 1000, 963},
      {"Page down near the end", 980, 950, "{PgDn}", 1000, 963},
      {"Page down", 1, 0, "{PgDn}", 38, 37},
      {"Page up near the start", 40, 10, "{PgUp}", 3, 0},
      {"Page up", 500, 480, "{PgUp}", 463, 443},
      {"Up on line 1", 1, 0, "{Up}", 1, 0},
      {"Down on the last line", 1000, 963, "{Down}", 1000, 963},
      {"Down leaves the window", 37, 0, "{Down}", 38, 1},
      {"Down inside the window", 5, 0, "{Down}", 6, 0},
      {"Up leaves the window", 38, 37, "{Up}", 37, 36},
      {"Home", 700, 690, "{Home}", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ListScreen t;
    t.AddPiece("UP1.001", "2:240/5", Areas(1000));
    t.Index();
    t.Open();
    t.s.screen.Window = ListWindow{c.top, c.cursor};
    PaintList(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
    t.Press(c.keys);
    EXPECT_EQ(t.s.screen.Window.CursorLine, c.want_cursor);
    EXPECT_EQ(t.s.screen.Window.WindowTop, c.want_top);
    // The first list row shows line top + 1, the cursor row its line.
    EXPECT_EQ(t.ListRow(1).substr(2, 10),
              ("AREA." + std::to_string(c.want_top + 1) + "          ").substr(0, 10));
    const int cursor_row = static_cast<int>(8 + c.want_cursor - c.want_top);
    EXPECT_EQ(t.Attr(3, cursor_row), 298 & 255);
    const std::string zeile = "Zeile    " + std::to_string(c.want_cursor) + "         ";
    EXPECT_EQ(t.Row(1, 1, static_cast<int>(zeile.size())), zeile);
  }
}

TEST(MainScreen, EndPutsTheLastLineOnRow45) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5", Areas(1000));
  t.Index();
  t.Open();
  t.Press("{End}");
  EXPECT_EQ(t.ListRow(1).substr(0, 10), "  AREA.964");
  EXPECT_EQ(t.Row(45, 3, 11), "  AREA.1000");
  EXPECT_EQ(t.Attr(3, 45), 298 & 255);
}

TEST(MainScreen, TypedCapitalsAndIgnoredKeys) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5", Areas(50));
  t.Index();
  t.Open();
  t.Press("P");  // typed: moves like the Down key
  EXPECT_EQ(t.s.screen.Window.CursorLine, 2);
  t.Press("S");  // no command
  EXPECT_EQ(t.s.screen.Window.CursorLine, 2);
  EXPECT_EQ(t.s.screen.SearchText, "");
  t.Press("xyzKM!");  // ignored keys; K and M do nothing outside colour mode
  EXPECT_EQ(t.s.screen.Window.CursorLine, 2);
  EXPECT_FALSE(AnyActionPending(t.s.lists.Areas));
}

TEST(MainScreen, ShortListShowsEmptyRows) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5", Areas(10));
  t.Index();
  t.Open();
  t.Press("{End}");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 10);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 0);
  for (int y = 11; y <= 37; ++y) EXPECT_EQ(t.ListRow(y), std::string(74, ' ')) << y;
  t.Press("{PgDn}");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 10);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 0);
}

TEST(MainScreen, MarkingKeys) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5",
             {"---------------------------------------- ------", "ABC.ONE One", "ABC.TWO Two",
              "SUB.AREA Subscribed                       *"});
  t.Index();
  t.Open();
  // On the heading line nothing happens and the cursor stays.
  t.Press("+");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 1);
  EXPECT_FALSE(AnyActionPending(t.s.lists.Areas));
  t.Press("{Down}");
  // "+" marks the row, moves the cursor and paints the row it left in
  // table entry 5.
  t.Press("+");
  EXPECT_EQ(t.s.lists.Areas.Action(2), kActionSubscribe);
  EXPECT_EQ(t.s.screen.Window.CursorLine, 3);
  EXPECT_EQ(t.ListRow(2).substr(0, 9), " +ABC.ONE");
  EXPECT_EQ(t.Attr(3, 10), 280 & 255);
  EXPECT_EQ(t.Attr(3, 11), 298 & 255);
  EXPECT_EQ(t.Row(5, 1, 26), "Aktion   keine            ");
  struct Case {
    std::string key;
    int action;
    char mark;
    std::string text;
  };
  const std::vector<Case> cases = {{"&", 2, '&', "bestellen, rescan"},
                                   {"-", 3, '-', "abbestellen      "},
                                   {".", 0, ' ', "keine            "},
                                   {"+", 1, '+', "bestellen        "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    t.s.screen.Window.CursorLine = 4;  // the subscribed line: every action is accepted
    PaintList(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
    t.Press(c.key);
    EXPECT_EQ(t.s.lists.Areas.Action(4), c.action);
    EXPECT_EQ(t.s.screen.Window.CursorLine, 4);  // the last line: the cursor stays
    EXPECT_EQ(t.ListRow(4).substr(0, 2), std::string("*") + c.mark);
    EXPECT_EQ(t.Row(5, 10, 17), c.text);
    EXPECT_EQ(t.Attr(10, 5), c.action == 0 ? 2 : 14);
  }
  // Space cycles and stays; four times gives the action back.
  t.s.screen.Window.CursorLine = 3;
  PaintList(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
  t.Press(" ");
  EXPECT_EQ(t.s.lists.Areas.Action(3), 1);
  EXPECT_EQ(t.s.screen.Window.CursorLine, 3);
  t.Press("   ");
  EXPECT_EQ(t.s.lists.Areas.Action(3), 0);
  t.Press(" ");
  EXPECT_EQ(t.ListRow(3).substr(0, 9), " +ABC.TWO");
  EXPECT_EQ(t.Row(5, 10, 17), "bestellen        ");
}

TEST(MainScreen, MovingInsideTheWindowReadsNothing) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5", Areas(100));
  t.Index();
  t.Open();
  // Without the piece only the painted rows can be shown.
  ASSERT_EQ(unlink((t.dir / "UP1.001").c_str()), 0);
  t.s.lists.Cache.Close();
  t.Press("{Down}");
  t.Press("+ ");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 3);
  EXPECT_EQ(t.ListRow(2).substr(0, 10), " +AREA.2  ");
  // Scrolling reads the rows again: the piece is gone.
  t.vs.PushKeys("{PgDn}");
  EXPECT_THROW(t.Run(), RunError);
}

TEST(MainScreen, SearchHitsAndMisses) {
  ListScreen t;
  std::vector<std::string> up1 = Areas(100);
  up1[59] = "FIDO.ECHO Die Echo-Area";
  t.AddPiece("UP1.001", "2:240/5", up1);
  t.AddPiece("UP2.001", "2:240/6", Areas(50, 101));
  t.Index();
  ASSERT_EQ(t.s.lists.TotalLines, 150);
  t.Open();

  // "echo" finds the name in capitals and puts it at the top.
  t.Press("secho{Enter}");
  EXPECT_EQ(t.s.screen.SearchText, "echo");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 60);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 59);
  EXPECT_EQ(t.ListRow(1).substr(0, 11), "  FIDO.ECHO");
  EXPECT_EQ(t.Row(6, 1, 13), "Suche    echo");
  EXPECT_TRUE(t.Shown("Suche nach:", 26, 18));
  EXPECT_TRUE(t.Shown("Suche ab aktueller Position!", 26, 20));

  // The uplink address is part of every record: the next line of that
  // uplink after the cursor; near the end the window top stays at 113.
  t.Press("s2:240/6{Enter}");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 101);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 100);
  t.Press("w");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 102);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 101);
  t.s.screen.Window = ListWindow{100, 120};
  PaintList(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
  t.Press("w");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 121);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 113);

  // From the last line nothing is found; the notice waits for a key and
  // the position stays.
  t.Press("{End}");
  t.ForgetShown();
  t.Press("wx");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 150);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 113);
  EXPECT_TRUE(t.Shown("Text nicht gefunden.", 30, 24));
  EXPECT_NE(t.Row(24, 30, 20), "Text nicht gefunden.");  // the box is gone again

  // "a" clears the search text and goes to line 1.
  t.Press("a");
  EXPECT_EQ(t.s.screen.SearchText, "");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 1);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 0);
  // "w" with an empty text does nothing.
  t.Press("w");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 1);
}

TEST(MainScreen, SearchBoxEndings) {
  ListScreen t;
  std::vector<std::string> lines = Areas(80);
  lines[9] = "abc.x Mixed case";
  t.AddPiece("UP1.001", "2:240/5", lines);
  t.Index();
  t.Open();
  // Esc does not cancel: the field's text is searched.
  t.Press("sABC{Esc}");
  EXPECT_EQ(t.s.screen.SearchText, "ABC");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 10);
  // An emptied field (Ctrl-Y) finds the next line at once and puts it at
  // the top.
  t.Press("s{Ctrl-Y}{Enter}");
  EXPECT_EQ(t.s.screen.SearchText, "");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 11);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 10);
  // Umlauts are compared exactly, only a-z without regard to case.
  EXPECT_EQ(FindText(t.s.lists, t.s.cfg, "MIXED CASE", 1), 10);
  EXPECT_EQ(FindText(t.s.lists, t.s.cfg, Cp("ä"), 1), 0);
}

TEST(MainScreen, EscAndItsQuestion) {
  {
    SCOPED_TRACE("nothing pending: ends after Beenden...");
    ListScreen t;
    t.AddPiece("UP1.001", "2:240/5", Areas(5));
    t.Index();
    t.Open();
    EXPECT_EQ(t.Press("{Esc}"), kExitDone);
    EXPECT_TRUE(t.Shown("Beenden...", 35, 24));
  }
  {
    SCOPED_TRACE("pending, answer j: ends");
    ListScreen t;
    t.AddPiece("UP1.001", "2:240/5", Areas(5));
    t.Index();
    t.Open();
    t.Press("+");
    EXPECT_EQ(t.Press("{Esc}j{Enter}"), kExitDone);
    EXPECT_TRUE(t.Shown("Verwerfen (J/N) ?", 28, 17));
    EXPECT_TRUE(t.Shown(Cp("Arealiste wurde geändert!"), 28, 19));
    EXPECT_TRUE(t.Shown(Cp("Änderung verwerfen?"), 28, 20));
    EXPECT_TRUE(t.Shown("N", 47, 17));  // the preset answer in its field
    EXPECT_TRUE(t.Shown("Beenden...", 35, 24));
  }
  {
    SCOPED_TRACE("pending, any other answer: the list comes back unchanged");
    ListScreen t;
    t.AddPiece("UP1.001", "2:240/5", Areas(5));
    t.Index();
    t.Open();
    t.Press("+");
    // "n", Enter; the next key ends the wait of the message.
    EXPECT_EQ(t.Press("{Esc}n{Enter}x"), -1);
    EXPECT_TRUE(t.Shown("Also weiter dann...", 31, 24));
    EXPECT_EQ(t.s.lists.Areas.Action(1), kActionSubscribe);
    EXPECT_EQ(t.s.screen.Window.CursorLine, 2);
    EXPECT_EQ(t.ListRow(1).substr(0, 8), " +AREA.1");
  }
}

// "Y" and "y" answer the question on leaving with yes, as "J" and "j" do.
TEST(MainScreen, EscYesInBothLanguages) {
  for (const std::string answer : {"j", "J", "y", "Y", "n", "x"}) {
    SCOPED_TRACE(answer);
    const bool yes = std::string("jJyY").find(answer) != std::string::npos;
    ListScreen t;
    t.AddPiece("UP1.001", "2:240/5", Areas(5));
    t.Index();
    t.Open();
    t.Press("+");
    EXPECT_EQ(t.Press("{Esc}" + answer + "{Enter}x"), yes ? kExitDone : -1);
    EXPECT_EQ(t.Shown("Also weiter dann...", 31, 24), !yes);
  }
}

TEST(MainScreen, EnterShowsItsMessages) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5", Areas(5));
  t.Index();
  t.Open();
  EXPECT_EQ(t.Press("{Enter}"), -1);
  EXPECT_TRUE(t.Shown("Es wurden keinerlei Mails erstellt!", 23, 24));
  EXPECT_FALSE(t.Shown("Erstelle Mail(s)...", 31, 24));
  t.Press("+");
  t.ForgetShown();
  EXPECT_EQ(t.Press("{Enter}"), -1);
  EXPECT_TRUE(t.Shown("Erstelle Mail(s)...", 31, 24));
  // This configuration names no netmail directory: the request step
  // writes nothing and the actions stay set.
  EXPECT_EQ(t.s.lists.Areas.Action(1), kActionSubscribe);
  EXPECT_EQ(t.ListRow(1).substr(0, 8), " +AREA.1");
  // After the message the rows are painted again.
  EXPECT_EQ(t.ListRow(5).substr(0, 8), "  AREA.5");
}

TEST(MainScreen, FilesBoxAndRestore) {
  ListScreen t;
  for (int i = 1; i <= 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "UP1.%03d", i);
    t.AddPiece(name, "2:240/5", {"A" + std::to_string(i) + " x"});
  }
  t.Index();
  t.Open();
  const CellScreen before = t.lib.screen;
  t.ForgetShown();
  t.Press("fx");
  // The picture shown while the box waits for its key.
  ASSERT_TRUE(t.Shown(" Files in use ", 33, 10));
  const CellScreen* shown = nullptr;
  for (const CellScreen& shot : t.vs.frames())
    if (RowText(shot, 10, 33, 14) == " Files in use ") shown = &shot;
  const CellScreen& box = *shown;
  EXPECT_EQ(RowText(box, 10, 30, 20), Cp("╔══") + " Files in use " + Cp("══╗"));
  EXPECT_EQ(CellAttr(box.At(33, 10)), 13);
  EXPECT_EQ(CellAttr(box.At(30, 10)), 14);
  EXPECT_EQ(RowText(box, 11, 32, 7), "UP1.001");
  EXPECT_EQ(CellAttr(box.At(32, 11)), 7);
  EXPECT_EQ(RowText(box, 28, 32, 7), "UP1.018");
  EXPECT_EQ(RowText(box, 29, 32, 7), "       ");  // at most 18 names
  EXPECT_EQ(RowText(box, 39, 30, 20), Cp("╚") + std::string(18, static_cast<char>(205)) + Cp("╝"));
  // Afterwards the screen is exactly as before.
  for (int row = 1; row <= 50; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(t.lib.screen.At(col, row), before.At(col, row)) << col << "," << row;
}

TEST(MainScreen, MemoryFiguresAndHelp) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5", Areas(5));
  t.Index();
  t.Open();
  EXPECT_EQ(t.Row(1, 60, 21), std::string(21, ' '));
  t.Press("m");
  const std::string fig = t.Row(1, 60, 21);
  EXPECT_EQ(fig[0], ' ');
  EXPECT_NE(fig.find(", "), std::string::npos) << fig;
  EXPECT_EQ(t.Attr(60, 1), 3);
  long long available = 0, heap = 0;
  MemoryFigures(available, heap);
  EXPECT_GT(available, 0);
  EXPECT_GE(heap, 0);
  // The status area beside it is painted after the figures.
  EXPECT_EQ(t.Row(2, 1, 9), "Node     ");

  const CellScreen before = t.lib.screen;
  t.ForgetShown();
  t.Press(
      "hm"
      "x");
  EXPECT_TRUE(t.Shown(" little Helpscreen :)", 30, 1));
  EXPECT_TRUE(t.Shown("Tasten der Liste:", 3, 3));
  EXPECT_TRUE(t.Shown("Anforderungen:", 3, 3));
  for (int row = 1; row <= 50; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(t.lib.screen.At(col, row), before.At(col, row)) << col << "," << row;
}

TEST(MainScreen, DataBytesStayCells) {
  ListScreen t;
  const std::string name = std::string("N\x01\x1b[31m") + "\xf0\xf4" + std::string(40, 'X');
  t.AddPiece("UP1.001", "2:240/5", {name + " desc\x07\xff" + std::string(50, 'D')});
  t.Index();
  t.Open();
  // Every byte is one cell: the name is cut to 35 and the description to 36;
  // the status area shows the whole name.
  EXPECT_EQ(t.ListRow(1), "  " + name.substr(0, 35) + " " +
                              ("desc\x07\xff" + std::string(50, 'D')).substr(0, 36));
  EXPECT_EQ(t.Row(3, 10, 71), name + std::string(71 - name.size(), ' '));
}

TEST(MainScreen, LongNoteAndAddressStayInTheirRows) {
  ListScreen t;
  t.s.cfg.UplinkTable[0].Note = std::string(60, 'n');
  t.AddPiece("UP1.001", "2:240/5", Areas(3));
  t.Index();
  t.Open();
  EXPECT_EQ(t.Row(2, 50, 31), std::string(31, 'n'));
  EXPECT_EQ(t.Row(3, 46, 35), std::string(35, ' '));
}

TEST(MainScreen, ColourMenuEndsWithAFullRedraw) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5", Areas(100));
  t.Index();
  t.Open();
  t.Press("{PgDn}{Down}");
  ASSERT_EQ(t.s.screen.Window.CursorLine, 39);
  // Outside colour mode the full redraw goes back to line 1.
  t.Press("c");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 1);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 0);
  EXPECT_EQ(t.ListRow(1).substr(0, 8), "  AREA.1");
  EXPECT_EQ(t.Attr(1, 8), 286 & 255);
}

TEST(MainScreen, EmptyList) {
  ListScreen t;
  t.AddPiece("UP1.001", "2:240/5", {});
  t.Index();
  ASSERT_EQ(t.s.lists.TotalLines, 0);
  t.Open();
  t.Press("{End}{PgDn}{Down}+ swx{Enter}");
  EXPECT_EQ(t.s.screen.Window.CursorLine, 1);
  EXPECT_EQ(t.s.screen.Window.WindowTop, 0);
  EXPECT_EQ(t.ListRow(1), std::string(74, ' '));
  EXPECT_EQ(t.Row(4, 10, 27), Cp("Nicht verfügbar, keine Area"));
}

// The list is painted from the lists, the configuration, the screen and
// the open requests alone: the row of a line with an open request carries
// its mark, and the status area on it says what the request shows.
TEST(MainScreenParts, PaintedFromTheListsTheScreenAndTheRequests) {
  struct Case {
    const char* label;
    bool no_answer;
    const char* action;
  } cases[] = {{"an open request", false, "angefordert"},
               {"a request without an answer", true, "keine Antwort"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    test::VirtualScreen vs;
    Configuration cfg;
    cfg.UplinkTable = {{"2:240/5", "", "", "Mein_Uplink"}, {"Linked", "", "", "Bestellt"}};
    ManagerLists lists;
    test::AddListPiece(lists, dir, "UP.001", "2:240/5",
                       test::CrLf({"ALT.ONE Eins", "ALT.TWO Zwei"}));
    test::IndexListPieces(lists);
    ManagerScreen screen;
    screen.lib = &vs.lib;
    ManagerRequests requests;
    requests.Requests.push_back(
        OpenRequest{"2:240/5", "ALT.ONE", kActionSubscribe, LocalTime{}, c.no_answer});

    PaintList(lists, cfg, screen, requests);
    const std::string first = RowText(vs.lib.screen, 9, 3, 74);
    const std::string second = RowText(vs.lib.screen, 10, 3, 74);
    EXPECT_EQ(first.substr(0, 9), "  ALT.ONE");
    EXPECT_EQ(first[37], '\xaf');
    EXPECT_EQ(second.substr(0, 9), "  ALT.TWO");
    EXPECT_EQ(second[37], ' ');
    std::string action = Cp(c.action);
    action.resize(17, ' ');
    EXPECT_EQ(RowText(vs.lib.screen, 5, 10, 17), action);
    EXPECT_EQ(RowText(vs.lib.screen, 2, 50, 11), "Mein Uplink");
  }
}

}  // namespace
}  // namespace vk
