#include "manager/colours.h"

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/video.h"
#include "common/windows.h"
#include "manager/main_screen.h"
#include "manager/requests.h"
#include "manager/screen.h"
#include "manager/texts.h"

namespace vk {
namespace {

constexpr int kSaveItem = 9;
constexpr int kStandardItem = 10;
constexpr int kBottomWidth = 65;  // the width of the mode's lines left of its texts

ScreenLibrary& Lib(ManagerScreen& screen) {
  if (screen.lib == nullptr) throw RunError(kErrInvalidArgument, "the full screen is not open");
  return *screen.lib;
}

// The text of the selected menu item (empty when none is selected).
const std::string& SelectedText(const ManagerScreen& screen) {
  static const std::string kNone;
  const std::vector<std::string>& items = ColourMenuItems();
  if (screen.ColourItem < 1 || screen.ColourItem > static_cast<int>(items.size())) return kNone;
  return items[static_cast<size_t>(screen.ColourItem - 1)];
}

}  // namespace

const std::vector<std::string>& ColourMenuItems() {
  // Items 6 to 8 are a single blank.
  static TextTable items{N_("Rahmen"),
                         N_("Bestellte Area (select)"),
                         N_("Nicht verfügbare Area (select)"),
                         N_("Nicht bestellte Area (select)"),
                         N_("Area"),
                         " ",
                         " ",
                         " ",
                         N_("DO: Farben speichern"),
                         N_("DO: Standardfarben aktivieren")};
  return items.Texts();
}

void ReadColours(ManagerScreen& screen, const Configuration& cfg) {
  screen.ColourMode = 0;
  screen.ColourItem = 0;
  ColourValues values{};
  if (ReadColourFile(ColourFilePath(cfg.IniPath), values)) {
    screen.ColourTable = values;
    return;
  }
  // A 0 among the five brings back all defaults, not only that entry.
  screen.ColourTable = kDefaultColours;
  ScreenLibrary& lib = Lib(screen);
  CellScreen& scr = lib.screen;
  const std::string text = Tr("Kein COLOR-File for KESTA, verwende Standard-Farben!");
  FastPrint(scr, scr.cursor_col(), scr.cursor_row(), text, 7);
  Key k;
  lib.keys().Wait(k, 2.0);
}

void LoadColours(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                 const ManagerRequests& requests) {
  ReadColours(screen, cfg);
  ClearAndRedraw(lists, cfg, screen, requests);
}

bool ColourMenuCoversStatus(const ManagerScreen& screen) { return KeyHelpRow(screen) <= 39; }

namespace {

// Paints the menu's frame and texts and returns the row of its pick list.
// The menu stands at row 10 when the screen has room for its 30 rows above
// the four bottom lines; on a lower screen a closer arrangement of 20 rows
// from row 3, over the status area (ColourMenuCoversStatus).
int PaintColourMenu(const ManagerScreen& screen, ScreenLibrary& lib) {
  CellScreen& scr = lib.screen;
  const bool room = !ColourMenuCoversStatus(screen);
  const int top = room ? 10 : 3;
  const int text_row = room ? 12 : 4;
  const int save_row = room ? 32 : 21;
  DrawFrame(lib, 10, top, 60, room ? 30 : 20, 14, 4);
  FastPrint(scr, 12, text_row, Tr("Um eine Farbe zu ändern Betreffendes aus der"), 7);
  FastPrint(scr, 12, text_row + 1, Tr("Liste wählen und <ENTER> drücken."), 7);
  FastPrint(scr, 12, text_row + 2, Tr("Jetzt bist du im COLOR-CHANGE-MODE!"), 7);
  FastPrint(scr, 12, text_row + 3, Tr("Um eine Farbe zu ändern CURSOR-Tasten verwenden."), 7);
  FastPrint(scr, 12, text_row + 4, Tr("Ende mit <ENTER>"), 7);
  FastPrint(scr, 12, save_row, Tr("Und speichern nicht vergessen!"), 3);
  return room ? 19 : 9;  // the pick list follows where the menu stands
}

// The colours in use written to the colour file; one that cannot be written
// is told, and the colours stay in use until the end.
void SaveColours(const ManagerScreen& screen, const Configuration& cfg, ScreenLibrary& lib) {
  const std::string path = ColourFilePath(cfg.IniPath);
  try {
    WriteColourFile(path, screen.ColourTable);
  } catch (const RunError&) {
    // The file keeps the old ones.
    const std::string head = Tr("Farben nicht gespeichert: ");
    NoticeBox(lib, {NoticeNaming(head, path)}, 1, 12);
  }
}

// The menu item `picked` carried out: a colour's item selected for the
// change mode, the colours saved, or the standard colours taken. Esc (0)
// leaves the mode as it was, with the item selected before, so that the
// bottom lines still name what Left and Right change.
void TakeColourItem(ManagerScreen& screen, const Configuration& cfg, ScreenLibrary& lib,
                    int picked) {
  if (picked >= 1 && picked < kSaveItem) {
    screen.ColourMode = 1;
    screen.ColourItem = picked;
  } else if (picked == kSaveItem) {
    screen.ColourMode = 0;
    screen.ColourItem = 0;
    SaveColours(screen, cfg, lib);
  } else if (picked == kStandardItem) {
    screen.ColourMode = 0;
    screen.ColourItem = 0;
    screen.ColourTable = kStandardColours;
  }
}

}  // namespace

void ColourMenu(ManagerScreen& screen, const Configuration& cfg) {
  ScreenLibrary& lib = Lib(screen);
  int list_row = 19;
  auto paint = [&] { list_row = PaintColourMenu(screen, lib); };
  ScreenLayer layer(lib, paint);
  paint();

  const std::vector<std::string>& items = ColourMenuItems();
  const int picked = PickList(lib, 14, list_row, items, static_cast<int>(items.size()), 10);
  TakeColourItem(screen, cfg, lib, picked);
  Key pending;
  lib.keys().Poll(pending);
}

void AdjustColour(ManagerScreen& screen, unsigned char key) {
  if (screen.ColourMode == 0 || screen.ColourItem < 1 || screen.ColourItem > 5) return;
  int& value = screen.ColourTable[static_cast<size_t>(screen.ColourItem - 1)];
  if (key == 'K') ++value;
  if (key == 'M') --value;
}

void EndColourMode(ManagerScreen& screen, const Configuration& cfg, bool keep) {
  if (!keep) {
    ReadColours(screen, cfg);
    return;
  }
  screen.ColourMode = 0;
  screen.ColourItem = 0;
  // The mode's texts run to the last column, beyond the normal key help:
  // they go, so that nothing of them stays beside it.
  CellScreen& scr = Lib(screen).screen;
  const int first = KeyHelpRow(screen);
  for (int row = first; row <= first + 3; ++row)
    FastPrint(scr, 1, row, std::string(CellScreen::kColumns, ' '), 7);
}

void PaintColourModeLines(ManagerScreen& screen) {
  CellScreen& scr = Lib(screen).screen;
  const std::string& item = SelectedText(screen);
  const std::string blanks(kBottomWidth, ' ');
  // The texts start at column 66; what runs past the row's end continues
  // on the next row, which its own line then covers.
  const int row = KeyHelpRow(screen);
  FastPrint(scr, 1, row,
            blanks + Tr("Wähle '") + item + Tr("' (wenn mögl.) Cursor links/rechts       "), 3);
  std::string ok = Tr("<Enter>-Ok <Esc>-Abbruch");
  ok.resize(kBottomWidth, ' ');
  FastPrint(scr, 1, row + 1, ok, 3);
  FastPrint(scr, 1, row + 2, blanks, 3);
  FastPrint(scr, kBottomWidth + 1, row + 2, Tr("COLOR-CHANGE-MODE: ") + item, 14);
  FastPrint(scr, 1, row + 3, blanks, 2);
}

}  // namespace vk
