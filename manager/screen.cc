#include "manager/screen.h"

#include <algorithm>

#include "common/host/cp437.h"
#include "common/host/language.h"
#include "common/strings.h"
#include "manager/texts.h"

namespace vk {

void MessageBox(ScreenLibrary& lib, const std::vector<std::string>& lines, int count, int attr) {
  // A count beyond the vector, or a negative one, is brought into range here, because both loops
  // index `lines` by it unchecked.
  count = std::clamp(count, 0, static_cast<int>(lines.size()));
  int longest = 0;
  for (int i = 0; i < count; ++i)
    longest = std::max(longest, static_cast<int>(lines[static_cast<size_t>(i)].size()));
  // Two border columns and a blank on either side of the text make the 4. "Starte KESTA..." has 15
  // characters: width 19, left 31, height 3, top 23, so the text starts at column 33 of row 24 and
  // the bottom border falls on row 25.
  const int width = longest + 4;
  const int height = count + 2;
  const int left = 40 - width / 2;
  const int top = 26 - height;
  DrawFrame(lib, left, top, width, height, attr, 4);
  for (int i = 1; i <= count; ++i)
    FastPrint(lib.screen, left + 2, top + i, lines[static_cast<size_t>(i - 1)], attr);
}

namespace {

// The length of the longest of items 1 to `count`, blanks around it not
// counted.
size_t LongestItem(const std::vector<std::string>& items, int count) {
  size_t longest = 0;
  for (int i = 0; i < count; ++i)
    longest = std::max(longest, Trim(items[static_cast<size_t>(i)]).size());
  return longest;
}

// Where a menu stands: the selected item and the first visible one.
struct PickPlace {
  int selection = 1;
  int top = 1;
};

// Paints the visible items of a menu at (col, row), the selected one
// highlighted.
void PaintPickItems(ScreenLibrary& lib, int col, int row, const std::vector<std::string>& items,
                    size_t longest, int visible, const PickPlace& at) {
  for (int k = 1; k <= visible; ++k) {
    const int item = at.top + k - 1;
    std::string text = PadRight(items[static_cast<size_t>(item - 1)].substr(0, longest),
                                static_cast<int>(longest));
    FastPrint(lib.screen, col + 2, row + k, text, item == at.selection ? 112 : 7);
  }
}

// Moves the selection of a menu of `count` items, `visible` at a time, by
// the key's character; false for a character that moves nothing.
bool MovePick(unsigned char ch, int count, int visible, PickPlace& at) {
  const int last_top = count - visible + 1;
  switch (ch) {
    case 'H':
      if (at.selection > 1) --at.selection;
      if (at.selection < at.top) at.top = at.selection;
      return true;
    case 'P':
      if (at.selection < count) ++at.selection;
      if (at.selection > at.top + visible - 1) at.top = at.selection - visible + 1;
      return true;
    case 'I':
      at.selection = std::max(at.selection - visible, 1);
      at.top = std::max(at.top - visible, 1);
      return true;
    case 'Q':
      at.selection = std::min(at.selection + visible, count);
      at.top = std::min(at.top + visible, last_top);
      return true;
    case 'O':
      at.selection = count;
      at.top = last_top;
      return true;
    case 'G':
      at.selection = 1;
      at.top = 1;
      return true;
    default:
      return false;
  }
}

// The first of items 1 to `count` that holds the letter `ch` in upper
// case; 0 when `ch` is no letter A-Z or a-z or no item holds it.
int ItemWithLetter(const std::vector<std::string>& items, int count, unsigned char ch) {
  if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return 0;
  const char upper = static_cast<char>(ch >= 'a' ? ch - 32 : ch);
  for (int i = 1; i <= count; ++i)
    if (items[static_cast<size_t>(i - 1)].find(upper) != std::string::npos) return i;
  return 0;
}

}  // namespace

int PickList(ScreenLibrary& lib, int col, const int& row, const std::vector<std::string>& items,
             int count, int visible) {
  count = std::clamp(count, 0, static_cast<int>(items.size()));
  if (count < 1) return 0;
  visible = std::clamp(visible, 1, count);
  const size_t longest = LongestItem(items, count);
  const int width = static_cast<int>(longest) + 4;

  PickPlace at;
  auto paint_items = [&] { PaintPickItems(lib, col, row, items, longest, visible, at); };
  ScreenLayer layer(lib, [&] {
    DrawFrame(lib, col, row, width, visible + 2, 15, 4);
    paint_items();
  });
  DrawFrame(lib, col, row, width, visible + 2, 15, 4);
  for (;;) {
    paint_items();
    std::string key;
    int extended;
    WaitKey(lib.keys(), key, extended);
    if (key.empty()) return 0;
    // As on the main screen, whether the key was extended is not looked at:
    // a typed capital H moves up like the Up key.
    const unsigned char ch = static_cast<unsigned char>(key[0]);
    if (MovePick(ch, count, visible, at)) continue;
    if (ch == 13) return at.selection;
    if (ch == 27) return 0;
    if (const int item = ItemWithLetter(items, count, ch)) return item;
  }
}

namespace {

// The help pages, line by line from row 3: each fits the 76 columns inside
// the frame and the rows of a 25-row screen.
TextTable help_page_one = {
    N_("Tasten der Liste:"),
    N_("  Cursor auf/ab   eine Zeile           Bild auf/ab   eine Seite"),
    N_("  Home / End      Anfang / Ende        s / w         Suchen / Weitersuchen"),
    N_("  a               Suche löschen        f             Files-Box"),
    N_("  + & - .         Aktion setzen        Leertaste     Aktion weiterschalten"),
    N_("  l               Liste bestellen      c             Farben ändern"),
    N_("  m               freier Speicher      h             diese Hilfe"),
    N_("  Enter           Mail(s) erstellen    Esc           Ende"),
    "",
    N_("Status einer Zeile:"),
    N_("  Nicht verfügbar  keine Area: Überschrift, Trennlinie oder Kommentar"),
    N_("  Verfügbar        die Area ist beim Uplink zu haben"),
    N_("  Bestellt         die Area ist schon bestellt (\"*\" vor dem Namen)"),
    "",
    N_("Aktionen: + bestellen, & bestellen mit Rescan, - abbestellen, . keine."),
    "",
    N_("Enter fragt nach %LIST und schreibt je Uplink eine Areafix-Mail mit den"),
    N_("markierten Areas (an \"Areafix\", Absender und Passwort aus QZ_CONFIG_FILE)"),
    N_("in das Verzeichnis NETMAIL_PATH der VARNO.INI; der Mailer verschickt sie."),
    N_("Die Farben (c) stehen in der Datei kesta.col neben der VARNO.INI."),
};

TextTable help_page_two = {
    N_("Anforderungen:"),
    N_("  Nach Enter merkt sich KESTA die Anforderungen (Uplink, Area, Aktion,"),
    N_("  Datum) in der Datei kesta.anf neben den Listen. Bis die nächste Liste"),
    N_("  des Uplinks kommt, zeigt die Zeile ein \"»\" vor der Beschreibung, die"),
    N_("  Aktion \"angefordert\", nach REQUEST_DAYS Tagen (VARNO.INI, sonst 14)"),
    N_("  \"keine Antwort\". Die nächste Liste des Uplinks, von VARNO umgesetzt,"),
    N_("  erledigt sie. l fordert beim Uplink der Zeile die Arealiste an (%LIST)."),
    "",
    N_("Rescan:"),
    N_("  & bestellt die Area mit Rescan (\", R\" oder REQUEST_RESCAN im Format-File"),
    N_("  des Uplinks): er schickt die Nachrichten der Area, die er noch hat."),
    "",
    N_("Suchen:"),
    N_("  s fragt nach einem Text und sucht ab der Zeile unter dem Cursor in"),
    N_("  Area, Beschreibung, Uplink und Notiz (a-z ohne Groß/Klein)."),
    N_("  w sucht weiter, a löscht die Suche und geht zur ersten Zeile."),
    "",
    N_("Files-Box (f):"),
    N_("  die Listendateien, die KESTA liest, und die offenen Anforderungen je"),
    N_("  Uplink mit Datum; eine Taste schließt sie."),
};

// Draws one help page at the screen's height: frame, title, bottom line
// and text.
void PaintHelpPage(ScreenLibrary& lib, int bottom_col, const std::string& bottom,
                   const std::vector<std::string>& lines) {
  const int height = std::min(46, lib.screen.rows());
  DrawFrame(lib, 1, 1, 80, height, 14, 4);
  FastPrint(lib.screen, 30, 1, Tr(" little Helpscreen :)"), 5);
  FastPrint(lib.screen, bottom_col, height, bottom, 9);
  for (size_t i = 0; i < lines.size() && static_cast<int>(i) + 3 < height; ++i)
    FastPrint(lib.screen, 3, 3 + static_cast<int>(i), lines[i], 3);
}

// Shows one help page and waits for a key.
std::string HelpPage(ScreenLibrary& lib, int bottom_col, const std::string& bottom,
                     const std::vector<std::string>& lines) {
  auto paint = [&] { PaintHelpPage(lib, bottom_col, bottom, lines); };
  // The layer is gone when this function returns, before ShowHelp puts the old screen back.
  ScreenLayer layer(lib, paint);
  paint();
  std::string key;
  int extended;
  WaitKey(lib.keys(), key, extended);
  return key;
}

}  // namespace

const std::vector<std::string>& HelpPageLines(int page) {
  return (page == 2 ? help_page_two : help_page_one).Texts();
}

void ShowHelp(ScreenLibrary& lib) {
  // The help covers the whole screen. Should the window stack be unable to
  // take it (boxes already saved, a screen beyond 50 rows), a copy of its
  // own brings the list back.
  const int rows = lib.screen.rows();
  const int generation = lib.generation();
  const std::vector<Cell> before(lib.screen.cells().begin(), lib.screen.cells().end());
  const int saved = SaveWindow(lib, 1, 1, 80, rows);
  const std::string key =
      HelpPage(lib, 18, Tr(" Press any key to continue or 'm' for more"), HelpPageLines(1));
  // The screen as it was; after a change of size the layers below have
  // drawn themselves anew.
  auto give_back = [&] {
    RestoreWindow(lib, 1, 1, 80, rows);
    if (!saved && generation == lib.generation())
      std::copy(before.begin(), before.end(), lib.screen.cells().begin());
  };
  if (key == "m") {
    give_back();
    SaveWindow(lib, 1, 1, 80, rows);
    HelpPage(lib, 26, Tr(" Press any key to continue"), HelpPageLines(2));
  }
  give_back();
}

}  // namespace vk
