// kesta's main screen through its whole run without a terminal: the real
// start-up on a virtual screen of 80 x 50 over a small mailbox of list
// pieces, then moving, marking, searching, the help pages, the files box
// and leaving with pushed keys, each picture read back as text; and a
// piece that goes while kesta runs. What needs a real terminal (the
// terminal given back, the start-up report left on it) is checked in tmux.
#include "tests/kesta_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/kesta_mailbox.h"

namespace vk {
namespace {

using Kesta = test::KestaScreen;

// A list row as the screen shows it: the frame, a blank, the subscribed and
// action marks, the name padded to 36, the description, a blank, the frame.
std::string ScreenRow(const std::string& marks, const std::string& name, const std::string& desc) {
  std::string text = marks + name.substr(0, 35);
  text.resize(38, ' ');
  text += desc.substr(0, 36);
  text.resize(74, ' ');
  return "║ " + text + " ║";
}

TEST(KestaScreen, BrowseMarkSearchHelpFilesAndLeave) {
  Kesta t;
  test::WriteKestaMailbox(t.dir(), 0, '\xff');
  ASSERT_EQ(t.Start(), -1);

  // The first screen: status area, title, frame, rows and key help.
  EXPECT_NE(t.Row(7).find("KESTA 1.40"), std::string::npos) << t.Row(7);
  EXPECT_NE(t.Row(1).find("Zeile    1"), std::string::npos) << t.Row(1);
  EXPECT_EQ(t.Row(2).rfind("Node     2:240/5", 0), 0u) << t.Row(2);
  EXPECT_NE(t.Row(2).find("Mein Uplink"), std::string::npos) << t.Row(2);
  EXPECT_EQ(t.Row(4), "Status   Nicht verfügbar, keine Area");
  std::string top = "╔";
  for (int i = 0; i < 76; ++i) top += "═";
  EXPECT_EQ(t.Row(8), top + "╗");
  EXPECT_EQ(t.Row(46).substr(0, 3), "╚");
  const std::string rule(40, '-');
  EXPECT_EQ(t.Row(9), ScreenRow("  ", rule, rule));
  EXPECT_EQ(t.Row(12), ScreenRow("* ", "ABC.GERMAN", "Deutsche Echos"));
  EXPECT_EQ(t.Row(13), ScreenRow("  ", "FIDO.ECHO", "Die Echo-Area"));
  // Byte 255 of the header line is shown through the glyph table.
  EXPECT_NE(t.Row(10).find("-[Fido\u00a0Areas]"), std::string::npos) << t.Row(10);
  EXPECT_EQ(t.Row(47), "<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color");
  EXPECT_EQ(t.Row(50), "<Enter>-Mail(s) erstellen <ESC>-Abbruch");
  // The subscribed-areas list at the end: heading and the two areas.
  EXPECT_EQ(t.Row(19), ScreenRow("  ", "Bestellte_Areas", "Node"));
  EXPECT_EQ(t.Row(21), ScreenRow("  ", "ABC.GERMAN", "2:240/5"));
  EXPECT_EQ(t.Row(22), ScreenRow("  ", "BBB.ONE", "2:240/6"));

  // Moving and marking.
  ASSERT_EQ(t.Press("{Down}{Down}{Down}{Down}"), -1);
  EXPECT_NE(t.Row(1).find("Zeile    5"), std::string::npos) << t.Row(1);
  EXPECT_NE(t.Row(3).find("Area     FIDO.ECHO"), std::string::npos) << t.Row(3);
  EXPECT_NE(t.Row(4).find("Status   Verfügbar"), std::string::npos) << t.Row(4);
  ASSERT_EQ(t.Press("+"), -1);
  EXPECT_NE(t.Row(1).find("Zeile    6"), std::string::npos) << t.Row(1);
  EXPECT_EQ(t.Row(13), ScreenRow(" +", "FIDO.ECHO", "Die Echo-Area"));

  // A search from the cursor: the next name with ECHO in it.
  ASSERT_EQ(t.Press("secho{Enter}"), -1);
  EXPECT_NE(t.Shown("Suche nach:"), nullptr);
  EXPECT_NE(t.Row(1).find("Zeile    7"), std::string::npos) << t.Row(1);
  EXPECT_NE(t.Row(6).find("Suche    echo"), std::string::npos) << t.Row(6);
  // A list this short keeps its window top at 0.
  EXPECT_EQ(t.Row(15), ScreenRow("  ", "MORE.ECHOES", "Noch mehr Echos"));
  // ... and a miss.
  ASSERT_EQ(t.Press("snirgendwo{Enter}x"), -1);
  EXPECT_NE(t.Shown("Suche nach:"), nullptr);
  EXPECT_NE(t.Shown("Text nicht gefunden.", 24), nullptr);
  EXPECT_NE(t.Row(6).find("Suche    nirgendwo"), std::string::npos) << t.Row(6);
  EXPECT_NE(t.Row(1).find("Zeile    7"), std::string::npos) << t.Row(1);

  // Help pages and the files box come and go.
  ASSERT_EQ(t.Press("hx"), -1);
  const CellScreen* help = t.Shown("little Helpscreen :)", 1);
  ASSERT_NE(help, nullptr);
  EXPECT_NE(Kesta::RowOf(*help, 3).find("Tasten der Liste:"), std::string::npos);
  EXPECT_NE(t.Row(1).find("Zeile    7"), std::string::npos) << t.Row(1);
  ASSERT_EQ(t.Press("fx"), -1);
  const CellScreen* files = t.Shown(" Files in use ", 10);
  ASSERT_NE(files, nullptr);
  const std::string names =
      Kesta::RowOf(*files, 11) + Kesta::RowOf(*files, 12) + Kesta::RowOf(*files, 13);
  EXPECT_NE(names.find("UP1.001"), std::string::npos) << names;
  EXPECT_NE(names.find("UP2.001"), std::string::npos) << names;
  EXPECT_NE(names.find("LINKED.001"), std::string::npos) << names;
  EXPECT_EQ(t.Row(9), ScreenRow("  ", rule, rule));

  // Leaving with a pending action asks first; "j" leaves.
  EXPECT_EQ(t.Press("{Esc}j{Enter}"), 0);
  EXPECT_NE(t.Shown("Verwerfen (J/N) ?"), nullptr);
  EXPECT_NE(t.Shown("Arealiste wurde geändert!"), nullptr);
  EXPECT_TRUE(t.Shown("Beenden...", 24) || t.Row(24).find("Beenden...") != std::string::npos)
      << Kesta::TextOf(t.screen());
}

TEST(KestaScreen, PieceGoneWhileRunningIsReadAnew) {
  Kesta t;
  test::WriteKestaMailbox(t.dir(), 60, '\xff');
  ASSERT_EQ(t.Start(), -1);
  EXPECT_NE(t.Row(1).find("Zeile    1"), std::string::npos) << t.Row(1);
  // The second uplink's piece lies beyond the window: paging would read it.
  ASSERT_EQ(unlink((t.dir() / "lists/UP2.001").c_str()), 0);
  // The lists are read anew before the key: no error report, no end.
  ASSERT_EQ(t.Press("{PgDn}x{End}"), -1);
  const CellScreen* notice = t.Shown("Listen wurden geändert und neu eingelesen.");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(Kesta::TextOf(*notice).find("Unbekannter Fehler"), std::string::npos);
  EXPECT_EQ(t.out().find("Unbekannter Fehler"), std::string::npos) << t.out();
  EXPECT_NE(Kesta::TextOf(t.screen()).find("Keine Liste von 2:240/6"), std::string::npos)
      << Kesta::TextOf(t.screen());
  EXPECT_EQ(t.Press("{Esc}"), 0);
}

}  // namespace
}  // namespace vk
