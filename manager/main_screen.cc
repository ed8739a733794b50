#include "manager/main_screen.h"

#include <algorithm>
#include <string_view>

#include "common/cp437.h"
#include "common/editor.h"
#include "common/host/error.h"
#include "common/host/memory.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "common/video.h"
#include "common/windows.h"
#include "manager/area_search.h"
#include "manager/colours.h"
#include "manager/requests.h"
#include "manager/screen.h"

namespace vk {
namespace {

constexpr int kFirstListRow = 9;  // row of the first list row; the frame starts on row 8
constexpr int kRowWidth = 74;

ScreenLibrary& Lib(ManagerState& s) {
  if (s.lib == nullptr) throw RunError(kErrInvalidArgument, "the full screen is not open");
  return *s.lib;
}

// Prints `text` at (col, row), cut at the end of the row: no status text
// runs on into the next row.
void PrintInRow(ManagerState& s, int col, int row, std::string_view text, int attr) {
  const size_t room =
      col <= CellScreen::kColumns ? static_cast<size_t>(CellScreen::kColumns - col + 1) : 0;
  FastPrint(Lib(s).screen, col, row, text.substr(0, std::min(room, text.size())), attr);
}

int TableAttr(const ManagerState& s, int entry) {
  return s.ColourTable[static_cast<size_t>(entry - 1)] & 0xFF;
}

// A wait of 2 seconds that a key ends (the key is consumed).
void WaitTwoSeconds(ManagerState& s) {
  Key k;
  Lib(s).keys().Wait(k, 2.0);
}

void ShowMessage(ManagerState& s, const std::string& text) {
  MessageBox(Lib(s), {text}, 1, 112);
  WaitTwoSeconds(s);
}

void PaintBottomLines(ManagerState& s) {
  if (s.ColourMode != 0) {
    PaintColourModeLines(s);
    return;
  }
  CellScreen& scr = Lib(s).screen;
  FastPrint(scr, 1, 47, "<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color", 3);
  FastPrint(scr, 1, 48, "<Bild up/down> <Home/End> <Cursor>  In obiger Liste bewegen  ", 5);
  FastPrint(scr, 1, 49,
            "<+>-Bestellen <->-Abbestellen <&>-Bestellen,Rescan <.>-Keine <Space>-Rotieren", 6);
  FastPrint(scr, 1, 50, "<Enter>-Mail(s) erstellen <ESC>-Abbruch", 2);
}

// The state texts, all 27 characters wide, by LineState.
const std::string& StateText(int state) {
  static const std::string kTexts[3] = {Cp("Nicht verfügbar, keine Area"),
                                        Cp("Verfügbar                  "),
                                        "Bestellt                   "};
  return kTexts[state >= StateNoArea && state <= StateSubscribed ? state : StateNoArea];
}

int StateAttr(int state) {
  switch (state) {
    case StateSubscribed:
      return 11;
    case StateAvailable:
      return 13;
    default:
      return 12;
  }
}

void PaintStatus(ManagerState& s, const RowCacheEntry& row) {
  const AreaRecord& r = row.Record;
  const int action =
      s.Window.CursorLine <= s.Areas.size() ? s.Areas.Action(s.Window.CursorLine) : 0;
  PrintInRow(s, 1, 1, "Zeile    " + std::to_string(s.Window.CursorLine) + "         ", 2);
  PrintInRow(s, 1, 2, "Node     " + r.Address + std::string(13, ' '), 2);
  PrintInRow(s, 1, 4, "Status   ", 2);
  PrintInRow(s, 1, 5, "Aktion   ", 2);
  PrintInRow(s, 1, 6, "Suche    " + s.SearchText + std::string(28, ' '), 2);
  PrintInRow(s, 50, 2, std::string(36, ' '), 1);
  PrintInRow(s, 50, 2, r.Note, 12);
  PrintInRow(s, 10, 4, StateText(row.State), StateAttr(row.State));
  PrintInRow(s, 10, 5, ActionText(action), action == kActionNone ? 2 : 14);
  PrintInRow(s, 1, 3, "Area     " + row.Text.substr(2, 36), 2);
}

void Reload(ManagerState& s) { s.LastTop = -1; }

// ---- the keys ----

void KeyUp(ManagerState& s) { MoveUp(s.Window, s.TotalLines); }
void KeyDown(ManagerState& s) { MoveDown(s.Window, s.TotalLines); }
void KeyPageUp(ManagerState& s) { PageUp(s.Window, s.TotalLines); }
void KeyPageDown(ManagerState& s) { PageDown(s.Window, s.TotalLines); }
void KeyEnd(ManagerState& s) { MoveEnd(s.Window, s.TotalLines); }
void KeyHome(ManagerState& s) { MoveHome(s.Window); }

void KeyEnter(ManagerState& s) {
  if (s.ColourMode != 0) {
    EndColourMode(s, true);
    FullRedraw(s);
    return;
  }
  if (!AnyActionPending(s.Areas)) {
    ShowMessage(s, "Es wurden keinerlei Mails erstellt!");
    return;
  }
  ShowMessage(s, "Erstelle Mail(s)...");
  WriteAreafixRequests(s);
  Reload(s);
}

void KeyEsc(ManagerState& s) {
  if (s.ColourMode != 0) {
    EndColourMode(s, false);
    ClearAndRedraw(s);
    return;
  }
  ScreenLibrary& lib = Lib(s);
  if (AnyActionPending(s.Areas)) {
    std::string answer = "N";
    std::string key;
    InputBox(lib, {Cp("Arealiste wurde geändert!"), Cp("Änderung verwerfen?")}, 2,
             "Verwerfen (J/N) ?", answer, 1, lib.KeyboardChars, "\x1b" + lib.EnterKey, key);
    if (UpperAscii(answer) != "J") {
      ShowMessage(s, "Also weiter dann...");
      return;
    }
  }
  ShowMessage(s, "Beenden...");
  // The terminal goes back to its own size and modes when the program ends.
  throw ProgramEnd{kExitDone};
}

void KeyMemory(ManagerState& s) {
  long long available = 0, heap = 0;
  MemoryFigures(available, heap);
  PrintInRow(s, 60, 1, NumberItem(available) + "," + NumberItem(heap) + "      ", 3);
}

void MarkAction(ManagerState& s, int code) {
  if (SetAction(s.Areas, s.Window.CursorLine, code, s.CursorState))
    MoveDown(s.Window, s.TotalLines);
}
void KeyPlus(ManagerState& s) { MarkAction(s, kActionSubscribe); }
void KeyMinus(ManagerState& s) { MarkAction(s, kActionUnsubscribe); }
void KeyAmpersand(ManagerState& s) { MarkAction(s, kActionRescan); }
void KeyPoint(ManagerState& s) { MarkAction(s, kActionNone); }
void KeySpace(ManagerState& s) { RotateAction(s.Areas, s.Window.CursorLine, s.CursorState); }

void SearchFromCursor(ManagerState& s) {
  const long long hit = FindText(s, s.SearchText, s.Window.CursorLine + 1);
  if (hit > 0) {
    PlaceAtTop(s.Window, s.TotalLines, hit);
  } else {
    NoticeBox(Lib(s), {"Text nicht gefunden."}, 1, 5);
  }
  Reload(s);
}

void KeySearch(ManagerState& s) {
  ScreenLibrary& lib = Lib(s);
  std::string text = s.SearchText;
  std::string key;
  // Esc does not cancel: whatever stands in the field is searched.
  InputBox(lib, {"Suche ab aktueller Position!"}, 1, "Suche nach:", text, 12, lib.KeyboardChars,
           "\x1b" + lib.EnterKey, key);
  s.SearchText = text;
  SearchFromCursor(s);
}

void KeySearchAgain(ManagerState& s) {
  if (!s.SearchText.empty()) SearchFromCursor(s);
}

void KeyClearSearch(ManagerState& s) {
  s.SearchText.clear();
  MoveHome(s.Window);
  Reload(s);
}

void KeyOrderList(ManagerState& s) {
  OrderAreaList(s);
  Reload(s);
}

void KeyFiles(ManagerState& s) {
  ScreenLibrary& lib = Lib(s);
  SaveWindow(lib, 30, 10, 50, 40);
  DrawFrame(lib, 30, 10, 20, 30, 14, 4);
  FastPrint(lib.screen, 33, 10, " Files in use ", 13);
  const size_t shown = std::min<size_t>(18, s.ListPieces.size());
  for (size_t i = 0; i < shown; ++i) {
    // A long host name is cut at the frame's inside.
    FastPrint(lib.screen, 32, 11 + static_cast<int>(i), s.ListPieces[i].FileName.substr(0, 16), 7);
  }
  std::string key;
  int extended = 0;
  WaitKey(lib.keys(), key, extended);
  RestoreWindow(lib, 30, 10, 50, 40);
}

// The colour menu and every colour change end with a full redraw in the
// colours then in force.
void KeyColourMenu(ManagerState& s) {
  ColourMenu(s);
  FullRedraw(s);
}
void ChangeColour(ManagerState& s, unsigned char key) {
  if (s.ColourMode == 0) return;
  AdjustColour(s, key);
  FullRedraw(s);
}
void KeyColourLeft(ManagerState& s) { ChangeColour(s, 'K'); }
void KeyColourRight(ManagerState& s) { ChangeColour(s, 'M'); }
void KeyHelp(ManagerState& s) { ShowHelp(Lib(s)); }

// The main screen's keys in the order they are tested. An extended key
// comes as the character of its scan code, so a typed capital letter does
// the same as the extended key.
struct MainKey {
  unsigned char key;
  void (*run)(ManagerState&);
};
constexpr MainKey kMainKeys[] = {
    {'H', KeyUp},          {'P', KeyDown},        {'I', KeyPageUp}, {'Q', KeyPageDown},
    {'O', KeyEnd},         {'G', KeyHome},        {13, KeyEnter},   {27, KeyEsc},
    {'m', KeyMemory},      {'+', KeyPlus},        {'-', KeyMinus},  {'&', KeyAmpersand},
    {'.', KeyPoint},       {' ', KeySpace},       {'s', KeySearch}, {'w', KeySearchAgain},
    {'a', KeyClearSearch}, {'l', KeyOrderList},   {'f', KeyFiles},  {'c', KeyColourMenu},
    {'K', KeyColourLeft},  {'M', KeyColourRight}, {'h', KeyHelp},
};

}  // namespace

std::string DisplayText(const AreaRecord& r, int action) {
  std::string t(kRowWidth, ' ');
  t[0] = StateOf(r) == StateSubscribed ? '*' : ' ';
  t[1] = ActionMark(action);
  t.replace(2, std::min<size_t>(35, r.Name.size()), r.Name.substr(0, 35));
  t.replace(38, std::min<size_t>(36, r.Description.size()), r.Description.substr(0, 36));
  return t;
}

void FullRedraw(ManagerState& s) {
  ScreenLibrary& lib = Lib(s);
  DrawFrame(lib, 1, 8, 78, 39, TableAttr(s, 1), 4);
  PaintBottomLines(s);
  FastPrint(lib.screen, 35, 7, std::string("KESTA ") + kManagerVersion, 10);
  if (s.ColourMode == 0) MoveHome(s.Window);
  Reload(s);
  PaintList(s);
}

void ClearAndRedraw(ManagerState& s) {
  ScreenLibrary& lib = Lib(s);
  lib.screen.Fill(MakeCell(' ', 7));
  lib.screen.ShowCursor(false);
  FullRedraw(s);
}

void PaintList(ManagerState& s) {
  CellScreen& scr = Lib(s).screen;
  const bool cached = s.Window.WindowTop == s.LastTop;
  for (int y = 1; y <= kPageRows; ++y) {
    const long long n = s.Window.WindowTop + y;
    RowCacheEntry& row = s.RowCache[static_cast<size_t>(y - 1)];
    if (cached) {
      if (row.Filled) row.Text[1] = ActionMark(s.Areas.Action(n));
    } else if (n <= s.TotalLines) {
      row.Record = ReadAreaRecord(s, n);
      row.State = StateOf(row.Record);
      row.Text = DisplayText(row.Record, s.Areas.Action(n));
      row.Filled = true;
    } else {
      row = RowCacheEntry{};
      row.Text = std::string(kRowWidth, ' ');
    }
    if (n == s.Window.CursorLine) {
      const int entry = row.State == StateSubscribed ? 2 : row.State == StateNoArea ? 3 : 4;
      FastPrint(scr, 3, kFirstListRow - 1 + y, row.Text, TableAttr(s, entry));
      s.CursorState = row.State;
      PaintStatus(s, row);
    } else {
      FastPrint(scr, 3, kFirstListRow - 1 + y, row.Text, TableAttr(s, 5));
    }
  }
  s.LastTop = s.Window.WindowTop;
}

long long FindText(ManagerState& s, const std::string& text, long long from) {
  return FindAreaText(s, text, from);
}

void HandleMainKey(ManagerState& s, unsigned char key) {
  for (const MainKey& k : kMainKeys) {
    if (k.key == key) {
      k.run(s);
      return;
    }
  }
}

void MainScreen(ManagerState& s) {
  // The colours are read on entry; the screen is then cleared and drawn.
  LoadColours(s);
  RunMainKeys(s);
}

void RunMainKeys(ManagerState& s) {
  ScreenLibrary& lib = Lib(s);
  for (;;) {
    std::string key;
    int extended = 0;
    WaitKey(lib.keys(), key, extended);
    if (key.empty()) return;  // the input has ended
    HandleMainKey(s, static_cast<unsigned char>(key[0]));
    PaintList(s);
  }
}

}  // namespace vk
