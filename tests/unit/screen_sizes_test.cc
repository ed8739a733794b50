// The main screen on screens other than 80 x 50 and on a monochrome
// display, a change of size while a box is open, and the help pages' text.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/windows.h"
#include "manager/list_window.h"
#include "manager/main_screen.h"
#include "manager/screen.h"
#include "manager/state.h"
#include "tests/list_pieces.h"
#include "tests/screen_fixture.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;
using test::VirtualScreen;

// Keys from a script in which a step can also change the screen's size
// (as the terminal reports it from inside a wait).
class SizingKeys : public KeySource {
 public:
  ScreenLibrary* lib = nullptr;
  void Push(Key k) { steps_.push_back({k, 0}); }
  void PushText(const std::string& text) {
    for (unsigned char c : text) Push(PlainKey(c));
  }
  void PushResize(int rows) { steps_.push_back({Key{}, rows}); }
  bool Poll(Key& key) override {
    while (!steps_.empty() && steps_.front().rows > 0) {
      const int rows = steps_.front().rows;
      steps_.pop_front();
      lib->Resize(rows);
    }
    if (steps_.empty()) return false;
    key = steps_.front().key;
    steps_.pop_front();
    return true;
  }
  bool Wait(Key& key, double) override { return Poll(key); }

 private:
  struct Step {
    Key key;
    int rows;
  };
  std::deque<Step> steps_;
};

// The pictures shown at each wait.
struct Recorder : ScreenOutput {
  std::vector<CellScreen> frames;
  void Present(const CellScreen& s) override { frames.push_back(s); }
};

// A manager over 100 area lines on a screen of `rows` rows.
struct SizedScreen {
  TempDir dir;
  std::string out;
  Console console{[this](std::string_view b) { out.append(b); }, false, false};
  SizingKeys keys;
  Recorder recorder;
  ScreenLibrary lib;
  ManagerState s{console, keys};

  explicit SizedScreen(int rows, DisplayType display = DisplayType::kColour)
      : lib(keys, &recorder, rows, display) {
    keys.lib = &lib;
    s.cfg.UplinkTable = {{"2:240/5", "", "", "Mein_Uplink"}, {"Linked", "", "", "Bestellt"}};
    s.cfg.UplinkCount = 2;
    s.screen.lib = &lib;
    std::vector<std::string> lines;
    for (int i = 1; i <= 100; ++i)
      lines.push_back("AREA." + std::to_string(i) + " Description " + std::to_string(i));
    test::AddListPiece(s.lists, dir, "UP1.001", "2:240/5", test::CrLf(lines));
    test::IndexListPieces(s.lists);
    ClearAndRedraw(s.lists, s.cfg, s.screen, s.requests);
  }
  void Run() {
    try {
      RunMainKeys(s);
    } catch (const ProgramEnd&) {
    }
  }
  std::string Row(int row, int col = 1, int len = 80) const {
    return VirtualScreen::TextOf(lib.screen, col, row, len);
  }
  static std::string RowOf(const CellScreen& scr, int row, int col = 1, int len = 80) {
    return VirtualScreen::TextOf(scr, col, row, len);
  }
  // The screen row (9 ...) that shows list line `area`, 0 when none.
  int ListRowOf(const std::string& area) const {
    for (int r = 9; r <= lib.screen.rows() - 5; ++r)
      if (Row(r, 5, static_cast<int>(area.size()) + 1) == area + " ") return r;
    return 0;
  }
};

// The main screen's frame, key help and version title for `rows` rows.
void ExpectLayout(const SizedScreen& t, int rows) {
  EXPECT_EQ(t.lib.screen.rows(), rows);
  EXPECT_EQ(t.Row(7, 35, 10), "KESTA 1.40");
  EXPECT_EQ(t.Row(8, 1, 1), Cp("╔"));
  EXPECT_EQ(t.Row(rows - 4, 1, 1), Cp("╚"));
  EXPECT_EQ(t.Row(rows - 4, 78, 1), Cp("╝"));
  EXPECT_EQ(t.Row(rows - 5, 1, 1), Cp("║"));
  EXPECT_EQ(t.Row(rows - 3, 1, 10), "<S>-Suchen");
  EXPECT_EQ(t.Row(rows, 1, 39), "<Enter>-Mail(s) erstellen <ESC>-Abbruch");
}

TEST(ScreenSizes, ListTakesTheRowsThereAre) {
  struct Case {
    int rows;
    int page_rows;
  } cases[] = {{25, 12}, {40, 27}, {50, 37}, {60, 47}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    SizedScreen t(c.rows);
    ExpectLayout(t, c.rows);
    EXPECT_EQ(t.s.screen.Window.PageRows, c.page_rows);
    // End: line 100 on the last list row; Page up moves by the rows shown.
    t.keys.Push(Key{'O', true, false});
    t.Run();
    EXPECT_EQ(t.ListRowOf("AREA.100"), c.rows - 5);
    EXPECT_EQ(t.s.screen.Window.WindowTop, 100 - c.page_rows);
    t.keys.Push(Key{'I', true, false});
    t.Run();
    EXPECT_EQ(t.s.screen.Window.CursorLine, 100 - c.page_rows);
    ExpectLayout(t, c.rows);
  }
}

TEST(ScreenSizes, FitWindowKeepsTheCursorInView) {
  struct Case {
    const char* name;
    long long top, cursor, total;
    int rows;
    long long want_top;
  } cases[] = {
      {"shrinking below the cursor", 3, 40, 100, 17, 23},
      {"shrinking, the cursor still in view", 3, 10, 100, 17, 3},
      {"growing near the end fills the window", 63, 100, 100, 47, 53},
      {"growing beyond the list", 10, 20, 30, 47, 0},
      {"the same rows", 5, 6, 100, 37, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListWindow w{c.top, c.cursor};
    FitWindow(w, c.total, c.rows);
    EXPECT_EQ(w.PageRows, c.rows);
    EXPECT_EQ(w.WindowTop, c.want_top);
    EXPECT_EQ(w.CursorLine, c.cursor);
    EXPECT_GT(w.CursorLine, w.WindowTop);
    EXPECT_LE(w.CursorLine, w.WindowTop + w.PageRows);
  }
}

TEST(ScreenSizes, ResizeKeepsTheCursorLineAndRedrawsAnOpenBox) {
  SizedScreen t(50);
  // Line 40, then the files box; the screen shrinks while it is open and
  // grows again after the help page.
  for (int i = 1; i < 40; ++i) t.keys.Push(Key{'P', true, false});
  t.keys.PushText("+f");
  t.keys.PushResize(30);
  t.keys.PushText("x");
  t.keys.PushText("h");
  t.keys.PushResize(45);
  t.keys.PushText("x");
  t.Run();

  // The files box was drawn anew at 30 rows, as high as they allow.
  const CellScreen* boxed = nullptr;
  for (const CellScreen& f : t.recorder.frames)
    if (f.rows() == 30 && SizedScreen::RowOf(f, 10, 33, 14) == " Files in use ") boxed = &f;
  ASSERT_NE(boxed, nullptr);
  EXPECT_EQ(SizedScreen::RowOf(*boxed, 29, 30, 1), Cp("╚"));
  EXPECT_EQ(SizedScreen::RowOf(*boxed, 11, 32, 7), "UP1.001");
  // The help page likewise at 45 rows, its frame down to the last row.
  const CellScreen* help = nullptr;
  for (const CellScreen& f : t.recorder.frames)
    if (f.rows() == 45 && SizedScreen::RowOf(f, 3, 3, 17) == "Tasten der Liste:") help = &f;
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(SizedScreen::RowOf(*help, 45, 1, 1), Cp("╚"));

  // Back in the list at 45 rows: the mark, the cursor line in view, nothing
  // of the boxes left.
  ExpectLayout(t, 45);
  EXPECT_EQ(t.s.screen.Window.CursorLine, 41);
  EXPECT_EQ(t.Row(1, 1, 11), "Zeile    41");
  EXPECT_GT(t.ListRowOf("AREA.41"), 0);
  EXPECT_EQ(t.lib.WindowDepth, 1);
  for (int r = 1; r <= 45; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(t.Row(r).find("Files in use"), std::string::npos);
    EXPECT_EQ(t.Row(r).find("Tasten der Liste"), std::string::npos);
  }
  const int marked = t.ListRowOf("AREA.40");
  ASSERT_GT(marked, 0);
  EXPECT_EQ(t.Row(marked, 3, 2), " +");
}

TEST(ScreenSizes, InputAndNoticeBoxesDrawnAgain) {
  SizedScreen t(50);
  // The search box, the screen shrinks while "AREA.9" is typed, then the
  // notice of a miss, the screen grows while it waits.
  t.keys.PushText("sAREA.");
  t.keys.PushResize(25);
  t.keys.PushText("9");
  t.keys.Push(Key{13, false, false});
  t.keys.PushText("snirgends");
  t.keys.Push(Key{13, false, false});
  t.keys.PushResize(40);
  t.keys.PushText("x");
  t.Run();
  const CellScreen* input = nullptr;
  const CellScreen* notice = nullptr;
  for (const CellScreen& f : t.recorder.frames) {
    if (!input && f.rows() == 25 && SizedScreen::RowOf(f, 18, 26, 11) == "Suche nach:") input = &f;
    if (!notice && f.rows() == 40 && SizedScreen::RowOf(f, 24, 30, 20) == "Text nicht gefunden.")
      notice = &f;
  }
  ASSERT_NE(input, nullptr);
  // The field with what was typed before the change.
  EXPECT_EQ(SizedScreen::RowOf(*input, 18, 39, 6), "AREA. ");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(t.s.screen.Window.CursorLine, 9);
  ExpectLayout(t, 40);
}

TEST(ScreenSizes, ColourMenuMovesWithTheScreen) {
  SizedScreen t(50);
  t.keys.PushText("c");
  t.keys.PushResize(25);
  t.keys.Push(Key{27, false, false});  // Esc in the menu: nothing chosen
  t.Run();
  // While open at 25 rows: the closer arrangement, the pick list in it.
  const CellScreen* menu = nullptr;
  for (const CellScreen& f : t.recorder.frames) {
    if (f.rows() == 25 &&
        SizedScreen::RowOf(f, 6, 12, 35) == "Jetzt bist du im COLOR-CHANGE-MODE!") {
      menu = &f;
      break;
    }
  }
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(SizedScreen::RowOf(*menu, 10, 16, 6), "Rahmen");
  EXPECT_EQ(SizedScreen::RowOf(*menu, 21, 12, 30), "Und speichern nicht vergessen!");
  EXPECT_EQ(SizedScreen::RowOf(*menu, 22, 10, 1), Cp("╚"));
  // Afterwards the list at 25 rows, nothing of the menu left.
  ExpectLayout(t, 25);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.Row(r).find("COLOR-CHANGE"), std::string::npos) << r;
}

TEST(ScreenSizes, MonochromeCursorRowAndMarks) {
  SizedScreen t(50, DisplayType::kMonochrome);
  t.keys.PushText("+");
  t.Run();
  struct Case {
    const char* name;
    int row, attr;
  } cases[] = {{"the marked line, bold", 9, 15},
               {"the cursor line, reverse", 10, 112},
               {"another line", 11, 7},
               {"the frame", 8, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CellAttr(t.lib.screen.At(5, c.row)), c.attr);
  }
}

TEST(ScreenSizes, HelpPagesText) {
  struct Page {
    int number;
    std::vector<std::string> texts;
  } pages[] = {
      {1,
       {"Cursor auf/ab",
        "Bild auf/ab",
        "Home / End",
        "s / w",
        "Suche löschen",
        "Files-Box",
        "Aktion setzen",
        "Leertaste",
        "Liste bestellen",
        "Farben ändern",
        "freier Speicher",
        "diese Hilfe",
        "Mail(s) erstellen",
        "Esc",
        "Nicht verfügbar",
        "Verfügbar",
        "Bestellt",
        "+ bestellen",
        "& bestellen mit Rescan",
        "- abbestellen",
        ". keine",
        "Areafix-Mail",
        "NETMAIL_PATH",
        "kesta.col"}},
      {2,
       {"Anforderungen:", "kesta.anf", "angefordert", "REQUEST_DAYS", "keine Antwort",
        "Rescan:", "Suchen:", "Files-Box (f):", "%LIST"}},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.number);
    const std::vector<std::string>& lines = HelpPageLines(p.number);
    // Every line fits inside the frame, every page on a 25-row screen.
    EXPECT_LE(lines.size(), 21u);
    std::string all;
    for (const std::string& l : lines) {
      EXPECT_LE(l.size(), 76u) << Utf8FromCp437(l);
      all += l + "\n";
    }
    for (const std::string& text : p.texts)
      EXPECT_NE(all.find(Cp(text)), std::string::npos) << text;
  }

  // On 25 rows: the frame down to row 25, the last line inside it, and
  // the screen as it was afterwards.
  VirtualScreen v(25);
  v.FillPattern();
  const std::vector<Cell> start(v.screen().cells().begin(), v.screen().cells().end());
  v.PushKeys("mx");
  ShowHelp(v.lib);
  ASSERT_EQ(v.frames().size(), 2u);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const CellScreen& f = v.frames()[static_cast<size_t>(page - 1)];
    EXPECT_EQ(VirtualScreen::TextOf(f, 1, 25, 1), Cp("╚"));
    const std::string& last = HelpPageLines(page).back();
    EXPECT_EQ(VirtualScreen::TextOf(f, 3, 2 + static_cast<int>(HelpPageLines(page).size()),
                                    static_cast<int>(last.size())),
              last);
  }
  EXPECT_TRUE(std::equal(start.begin(), start.end(), v.screen().cells().begin()));
}

}  // namespace
}  // namespace vk
