// kesta's whole run on screens of other heights, without a terminal: the
// real start-up (configuration, lists, both index passes) on a virtual
// screen of 25, 40, 50 and 60 rows, then a walk through the list with
// pushed keys (start, end, mark, search, help, files box, colour mode,
// leave), each picture read back as text. What only a real terminal shows
// (its columns beyond 80, a change of its size, its capabilities) is
// checked in tmux.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "tests/kesta_mailbox.h"
#include "tests/kesta_screen.h"

namespace vk {
namespace {

using Kesta = test::KestaScreen;

// The mailbox's 54 lines: the first uplink's 47, the second's 2 and the
// subscribed-areas list (heading and two areas), the last one BBB.ONE.
constexpr int kTotalLines = 54;

// Every row of a picture: the main screen's texts that stand there once
// stand there once, nothing of a former picture is left.
void ExpectInsideTheLayout(const CellScreen& screen) {
  const std::string all = Kesta::TextOf(screen);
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

// The main screen of `rows` rows: status area, frame around rows - 13
// list rows, key help on the last four rows.
void ExpectMainLayout(const Kesta& t, int rows) {
  ASSERT_EQ(t.rows(), rows);
  EXPECT_EQ(t.Row(7).find("KESTA 1.40"), 34u) << t.Row(7);
  EXPECT_EQ(t.Row(8).rfind("╔", 0), 0u) << t.Row(8);
  EXPECT_EQ(t.Row(rows - 4).rfind("╚", 0), 0u) << t.Row(rows - 4);
  EXPECT_EQ(t.Row(rows - 3), "<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color");
  EXPECT_EQ(t.Row(rows), "<Enter>-Mail(s) erstellen <ESC>-Abbruch");
  ExpectInsideTheLayout(t.screen());
}

// Start, end, mark, search, help, files box, colour mode and leave on a
// screen of every height from the smallest kesta takes; the same walk runs
// in tmux at 80 x 25 and, picture for picture, at 80 x 50.
TEST(KestaSizes, WalkOnEveryHeight) {
  for (const int rows : {25, 40, 50, 60}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    Kesta t(rows);
    test::WriteKestaMailbox(t.dir(), 40);
    ASSERT_EQ(t.Start(), -1);
    EXPECT_NE(t.Row(7).find("KESTA 1.40"), std::string::npos);
    EXPECT_NE(t.Row(1).find("Zeile    1"), std::string::npos) << t.Row(1);
    EXPECT_NE(t.Row(rows).find("<Enter>-Mail(s) erstellen"), std::string::npos);
    ExpectMainLayout(t, rows);

    // The end: the last line on the last list row.
    ASSERT_EQ(t.Press("{End}"), -1);
    EXPECT_NE(t.Row(1).find("Zeile    " + std::to_string(kTotalLines)), std::string::npos)
        << t.Row(1);
    EXPECT_NE(t.Row(rows - 5).find("BBB.ONE"), std::string::npos) << t.Row(rows - 5);
    EXPECT_NE(t.Row(rows - 5).find("2:240/6"), std::string::npos) << t.Row(rows - 5);
    ExpectMainLayout(t, rows);

    // Marking FIDO.ECHO, the fifth line.
    ASSERT_EQ(t.Press("{Home}"), -1);
    EXPECT_NE(t.Row(1).find("Zeile    1"), std::string::npos) << t.Row(1);
    ASSERT_EQ(t.Press("{Down}{Down}{Down}{Down}"), -1);
    EXPECT_TRUE(t.StatusShows("FIDO.ECHO", "Verfügbar")) << t.Row(3) << "\n" << t.Row(4);
    ASSERT_EQ(t.Press("+"), -1);
    EXPECT_NE(t.Row(1).find("Zeile    6"), std::string::npos) << t.Row(1);
    EXPECT_NE(t.Row(13).find(" +FIDO.ECHO"), std::string::npos) << t.Row(13);

    // A search from the cursor.
    ASSERT_EQ(t.Press("secho{Enter}"), -1);
    EXPECT_NE(t.Shown("Suche nach:"), nullptr);
    EXPECT_NE(t.Row(1).find("Zeile    7"), std::string::npos) << t.Row(1);
    EXPECT_NE(t.Row(6).find("Suche    echo"), std::string::npos) << t.Row(6);
    ExpectMainLayout(t, rows);

    // The help pages fit the screen: frame down to row 46 or the last row.
    const int help_bottom = std::min(46, rows);
    ASSERT_EQ(t.Press("hmx"), -1);
    const CellScreen* page1 = t.Shown("Tasten der Liste:", 3);
    ASSERT_NE(page1, nullptr);
    EXPECT_NE(Kesta::RowOf(*page1, 22)
                  .find("Die Farben (c) stehen in der Datei kesta.col neben der VARNO.INI."),
              std::string::npos);
    EXPECT_EQ(Kesta::RowOf(*page1, help_bottom).rfind("╚", 0), 0u)
        << Kesta::RowOf(*page1, help_bottom);
    EXPECT_NE(Kesta::RowOf(*page1, help_bottom).find("Press any key to continue or 'm' for more"),
              std::string::npos);
    const CellScreen* page2 = t.Shown("Anforderungen:", 3);
    ASSERT_NE(page2, nullptr);
    EXPECT_NE(Kesta::RowOf(*page2, 22).find("Uplink mit Datum; eine Taste schließt sie."),
              std::string::npos);
    EXPECT_NE(t.Row(rows).find("<Enter>-Mail(s) erstellen"), std::string::npos);
    EXPECT_NE(t.Row(1).find("Zeile    7"), std::string::npos) << t.Row(1);
    ExpectMainLayout(t, rows);

    // The files box, as high as the screen lets it be.
    ASSERT_EQ(t.Press("fx"), -1);
    const CellScreen* files = t.Shown(" Files in use ", 10);
    ASSERT_NE(files, nullptr);
    const int files_bottom = std::min(39, rows - 1);
    EXPECT_EQ(Cp(Kesta::RowOf(*files, files_bottom)).substr(29, 1), Cp("╚"))
        << Kesta::RowOf(*files, files_bottom);
    EXPECT_NE(Kesta::RowOf(*files, 11).find("UP1.001"), std::string::npos);
    EXPECT_NE(Kesta::RowOf(*files, 13).find("LINKED.001"), std::string::npos);
    EXPECT_NE(t.Row(1).find("Zeile    7"), std::string::npos) << t.Row(1);
    EXPECT_EQ(t.Row(10).find("Files in use"), std::string::npos) << t.Row(10);

    // The colour menu, colour mode on "Rahmen", and back.
    // The menu drops a key typed ahead of its end, as the keyboard's
    // buffer did: the mode's Enter comes as a key of its own.
    ASSERT_EQ(t.Press("c{Enter}"), -1);
    const CellScreen* menu = t.Shown("Jetzt bist du im COLOR-CHANGE-MODE!");
    ASSERT_NE(menu, nullptr);
    const std::string menu_text = Kesta::TextOf(*menu);
    EXPECT_NE(menu_text.find("Und speichern nicht vergessen!"), std::string::npos) << menu_text;
    // The mode's texts start at column 66 and are cut at the row's end.
    EXPECT_NE(t.Row(rows - 1).find("COLOR-CHANGE-MO"), std::string::npos) << t.Row(rows - 1);
    EXPECT_EQ(t.Row(rows - 2), "<Enter>-Ok <Esc>-Abbruch");
    ASSERT_EQ(t.Press("{Enter}"), -1);
    EXPECT_NE(t.Row(rows - 3).find("<S>-Suchen"), std::string::npos);
    EXPECT_NE(t.Row(1).find("Zeile    1"), std::string::npos) << t.Row(1);
    ExpectMainLayout(t, rows);

    // Leaving: the pending mark asks first.
    EXPECT_EQ(t.Press("{Esc}j{Enter}"), 0);
    EXPECT_NE(t.Shown("Verwerfen (J/N) ?"), nullptr);
  }
}

}  // namespace
}  // namespace vk
