#include "manager/main_screen.h"

#include <algorithm>
#include <string_view>

#include "common/editor.h"
#include "common/files.h"
#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/memory.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "common/video.h"
#include "common/windows.h"
#include "formats/list_line.h"
#include "manager/area_search.h"
#include "manager/colours.h"
#include "manager/list_reload.h"
#include "manager/requests.h"
#include "manager/screen.h"
#include "manager/texts.h"

namespace vk {
namespace {

constexpr int kFirstListRow = 9;  // row of the first list row; the frame starts on row 8
constexpr int kRowWidth = 74;
// A list row's text after its two marks: the area name, one column, then
// the description, each as wide as the list line holds it.
constexpr size_t kNameColumn = 2;
constexpr size_t kDescriptionColumn = kNameColumn + kAreaNameWidth + 1;
static_assert(kDescriptionColumn + kDescriptionWidth == kRowWidth);
// The rows above the list (status area and frame) and below it (frame and
// key help): the list takes the rest of the screen's height.
constexpr int kRowsBesideList = 13;
// The mark of a line with an open request, in the column between the
// area name (cut to 35 characters) and the description, which is blank
// otherwise.
constexpr char kRequestedMark = static_cast<char>(175);  // »
constexpr size_t kRequestMarkColumn = kNameColumn + kAreaNameWidth;
// On a monochrome display: the cursor row in reverse video, a line with a
// pending action bold, one with an open request underlined.
constexpr int kMonoNormal = 7, kMonoCursor = 112, kMonoMarked = 15, kMonoRequested = 1;
// The last column of the status area's "Area" line for a name that fits
// the list's name column, and where the rest of a longer name continues
// on the rows below (right of the state text).
constexpr int kStatusNameEnd = 45;
constexpr int kNameRestColumn = 39;

// `text` cut or padded with blanks to `width`.
std::string Padded(std::string_view text, size_t width) {
  std::string t(text.substr(0, width));
  t.resize(width, ' ');
  return t;
}

ScreenLibrary& Lib(const ManagerScreen& screen) {
  if (screen.lib == nullptr) throw RunError(kErrInvalidArgument, "the full screen is not open");
  return *screen.lib;
}

// Prints `text` at (col, row), cut at the end of the row: no status text
// runs on into the next row.
void PrintInRow(ManagerScreen& screen, int col, int row, std::string_view text, int attr) {
  const size_t room =
      col <= CellScreen::kColumns ? static_cast<size_t>(CellScreen::kColumns - col + 1) : 0;
  FastPrint(Lib(screen).screen, col, row, text.substr(0, std::min(room, text.size())), attr);
}

int TableAttr(const ManagerScreen& screen, int entry) {
  return screen.ColourTable[static_cast<size_t>(entry - 1)] & 0xFF;
}

// A wait of 2 seconds that a key ends (the key is consumed).
void WaitTwoSeconds(ManagerScreen& screen) {
  Key k;
  Lib(screen).keys().Wait(k, 2.0);
}

// The message box of one line for two seconds. With `give_back` the rows
// it stands on (23 to 25) are written back afterwards, so that no later
// screen shows it still standing beneath; the last message before the end
// stays.
void ShowMessage(ManagerScreen& screen, const std::string& german, bool give_back = true) {
  ScreenLibrary& lib = Lib(screen);
  const std::string text = Tr(german);
  constexpr int kTop = 23, kRows = 3;
  if (give_back) SaveWindow(lib, 1, kTop, CellScreen::kColumns, kRows);
  {
    auto paint = [&] { MessageBox(lib, {text}, 1, 112); };
    ScreenLayer layer(lib, paint);
    paint();
    WaitTwoSeconds(screen);
  }
  if (give_back) RestoreWindow(lib, 1, kTop, CellScreen::kColumns, kRows);
}

void PaintBottomLines(ManagerScreen& screen) {
  if (screen.ColourMode != 0) {
    PaintColourModeLines(screen);
    return;
  }
  CellScreen& scr = Lib(screen).screen;
  const int row = KeyHelpRow(screen);
  FastPrint(scr, 1, row, Tr("<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color"),
            3);
  FastPrint(scr, 1, row + 1, Tr("<Bild up/down> <Home/End> <Cursor>  In obiger Liste bewegen  "),
            5);
  FastPrint(scr, 1, row + 2,
            Tr("<+>-Bestellen <->-Abbestellen <&>-Bestellen,Rescan <.>-Keine <Space>-Rotieren"), 6);
  FastPrint(scr, 1, row + 3, Tr("<Enter>-Mail(s) erstellen <ESC>-Abbruch"), 2);
}

// The action text of the status area for a line without a pending action
// but with an open request (17 characters wide) and its attribute.
const std::string& RequestText(int requested) {
  static TextTable texts{N_("angefordert"), N_("keine Antwort")};
  return texts.Texts(17)[requested == kNoAnswer ? 1 : 0];
}

// The state texts, all 27 characters wide, by LineState.
const std::string& StateText(int state) {
  static TextTable texts{N_("Nicht verfügbar, keine Area"), N_("Verfügbar"), N_("Bestellt")};
  return texts.Texts(27)[state >= StateNoArea && state <= StateSubscribed ? state : StateNoArea];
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

// The status area's "Area" line: the name padded to 36 as the list's name
// column shows it; an area whose name is longer than the 35 characters of
// that column stands whole, to the end of the row and on, right of the state and the
// action, on the two rows below (a request carries the whole name too).
void PaintStatusName(ManagerScreen& screen, const RowCacheEntry& row) {
  const std::string& name = row.Record.Name;
  if (screen.StatusNameRows > 1) {
    // What a long name left there goes: the cells as the cleared screen has them.
    PrintInRow(screen, kStatusNameEnd + 1, 3,
               std::string(CellScreen::kColumns - kStatusNameEnd, ' '), 7);
    for (int r = 4; r <= 5; ++r)
      PrintInRow(screen, kNameRestColumn, r,
                 std::string(CellScreen::kColumns - kNameRestColumn + 1, ' '), 7);
  }
  // A heading or rule is no tag a request could carry: it stays cut as the
  // list shows it.
  if (!row.Filled || name.size() <= kAreaNameWidth || row.State == StateNoArea) {
    PrintInRow(screen, 1, 3,
               Tr("Area     ") +
                   Padded(row.Filled ? name.substr(0, kAreaNameWidth) : "", kAreaNameWidth + 1),
               2);
    screen.StatusNameRows = 1;
    return;
  }
  const size_t first = CellScreen::kColumns - 9;  // columns 10 to 80
  const size_t rest = CellScreen::kColumns - kNameRestColumn + 1;
  PrintInRow(screen, 1, 3, Tr("Area     ") + Padded(name, first), 2);
  screen.StatusNameRows = 2;
  for (size_t at = first; at < name.size() && screen.StatusNameRows < 4; at += rest) {
    PrintInRow(screen, kNameRestColumn, screen.StatusNameRows + 2, name.substr(at, rest), 2);
    ++screen.StatusNameRows;
  }
}

void PaintStatus(const ManagerLists& lists, ManagerScreen& screen, const RowCacheEntry& row) {
  const AreaRecord& r = row.Record;
  const int action = screen.Window.CursorLine <= lists.Areas.size()
                         ? lists.Areas.Action(screen.Window.CursorLine)
                         : 0;
  PrintInRow(screen, 1, 1, Tr("Zeile    ") + std::to_string(screen.Window.CursorLine) + "         ",
             2);
  PrintInRow(screen, 1, 2, Tr("Node     ") + r.Address + std::string(13, ' '), 2);
  PrintInRow(screen, 1, 4, Tr("Status   "), 2);
  PrintInRow(screen, 1, 5, Tr("Aktion   "), 2);
  PrintInRow(screen, 1, 6, Tr("Suche    ") + screen.SearchText + std::string(28, ' '), 2);
  PrintInRow(screen, 50, 2, std::string(36, ' '), 1);
  PrintInRow(screen, 50, 2, r.Note, 12);
  PrintInRow(screen, 10, 4, StateText(row.State), StateAttr(row.State));
  if (action == kActionNone && row.Requested != kNoRequest) {
    PrintInRow(screen, 10, 5, RequestText(row.Requested), row.Requested == kNoAnswer ? 12 : 10);
  } else {
    PrintInRow(screen, 10, 5, ActionText(action), action == kActionNone ? 2 : 14);
  }
  PaintStatusName(screen, row);
}

void Reload(ManagerScreen& screen) { screen.LastTop = -1; }

// ---- the keys ----

void KeyUp(const CommandParts& p) { MoveUp(p.screen.Window, p.lists.TotalLines); }
void KeyDown(const CommandParts& p) { MoveDown(p.screen.Window, p.lists.TotalLines); }
void KeyPageUp(const CommandParts& p) { PageUp(p.screen.Window, p.lists.TotalLines); }
void KeyPageDown(const CommandParts& p) { PageDown(p.screen.Window, p.lists.TotalLines); }
void KeyEnd(const CommandParts& p) { MoveEnd(p.screen.Window, p.lists.TotalLines); }
void KeyHome(const CommandParts& p) { MoveHome(p.screen.Window); }

void KeyEnter(const CommandParts& p) {
  if (p.screen.ColourMode != 0) {
    EndColourMode(p.screen, p.cfg, true);
    FullRedraw(p.lists, p.cfg, p.screen, p.requests);
    return;
  }
  if (!AnyActionPending(p.lists.Areas)) {
    ShowMessage(p.screen, N_("Es wurden keinerlei Mails erstellt!"));
    return;
  }
  ShowMessage(p.screen, N_("Erstelle Mail(s)..."));
  WriteAreafixRequests(p);
  Reload(p.screen);
}

void KeyEsc(const CommandParts& p) {
  if (p.screen.ColourMode != 0) {
    EndColourMode(p.screen, p.cfg, false);
    ClearAndRedraw(p.lists, p.cfg, p.screen, p.requests);
    return;
  }
  ScreenLibrary& lib = Lib(p.screen);
  if (AnyActionPending(p.lists.Areas)) {
    std::string answer = "N";
    std::string key;
    InputBox(lib, {Tr("Arealiste wurde geändert!"), Tr("Änderung verwerfen?")}, 2,
             Tr("Verwerfen (J/N) ?"), answer, 1, lib.KeyboardChars, "\x1b" + lib.EnterKey, key);
    if (!MeansYes(answer)) {
      ShowMessage(p.screen, N_("Also weiter dann..."));
      return;
    }
  }
  ShowMessage(p.screen, N_("Beenden..."), false);
  // The terminal goes back to its own size and modes when the program ends.
  throw ProgramEnd{kExitDone};
}

void KeyMemory(const CommandParts& p) {
  long long available = 0, heap = 0;
  MemoryFigures(available, heap);
  PrintInRow(p.screen, 60, 1, NumberItem(available) + "," + NumberItem(heap) + "      ", 3);
}

// True when the area of the cursor line cannot be marked; the notice
// then says why.
bool MarkRefused(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen) {
  const long long line = screen.Window.CursorLine;
  if (screen.CursorState == StateNoArea || line < 1 || line > lists.Areas.size()) return false;
  // The area as the cursor row shows it: marking reads nothing from disk.
  const RowCacheEntry* painted = PaintedRow(screen, line);
  const std::string name =
      painted != nullptr ? painted->Record.Name : ReadAreaRecord(lists, cfg, line).Name;
  const std::string why = MarkRefusal(name);
  if (why.empty()) return false;
  const std::string head = Tr("Nicht markierbar: ") + name;
  NoticeBox(Lib(screen), {head.substr(0, kNoticeWidth), why}, 2, 12);
  return true;
}

void MarkAction(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen, int code) {
  const long long line = screen.Window.CursorLine;
  if (code != kActionNone && MarkRefused(lists, cfg, screen)) return;
  if (SetAction(lists.Areas, line, code, screen.CursorState)) {
    NoteMark(lists, cfg, screen, line);
    MoveDown(screen.Window, lists.TotalLines);
  }
}
void KeyPlus(const CommandParts& p) { MarkAction(p.lists, p.cfg, p.screen, kActionSubscribe); }
void KeyMinus(const CommandParts& p) { MarkAction(p.lists, p.cfg, p.screen, kActionUnsubscribe); }
void KeyAmpersand(const CommandParts& p) { MarkAction(p.lists, p.cfg, p.screen, kActionRescan); }
void KeyPoint(const CommandParts& p) { MarkAction(p.lists, p.cfg, p.screen, kActionNone); }
void KeySpace(const CommandParts& p) {
  // Space steps on to an action, unless it clears "abbestellen".
  const long long line = p.screen.Window.CursorLine;
  if (line >= 1 && line <= p.lists.Areas.size() &&
      p.lists.Areas.Action(line) != kActionUnsubscribe && MarkRefused(p.lists, p.cfg, p.screen))
    return;
  if (RotateAction(p.lists.Areas, p.screen.Window.CursorLine, p.screen.CursorState))
    NoteMark(p.lists, p.cfg, p.screen, p.screen.Window.CursorLine);
}

void SearchFromCursor(const CommandParts& p) {
  // The search box waited for keys: the lists may have been rewritten.
  if (ReloadChangedLists(p).Deferred) return;
  const long long hit =
      FindText(p.lists, p.cfg, p.screen.SearchText, p.screen.Window.CursorLine + 1);
  if (hit > 0) {
    PlaceAtTop(p.screen.Window, p.lists.TotalLines, hit);
  } else {
    NoticeBox(Lib(p.screen), {Tr("Text nicht gefunden.")}, 1, 5);
  }
  Reload(p.screen);
}

void KeySearch(const CommandParts& p) {
  ScreenLibrary& lib = Lib(p.screen);
  std::string text = p.screen.SearchText;
  std::string key;
  // Esc does not cancel: whatever stands in the field is searched.
  InputBox(lib, {Tr("Suche ab aktueller Position!")}, 1, Tr("Suche nach:"), text, 12,
           lib.KeyboardChars, "\x1b" + lib.EnterKey, key);
  p.screen.SearchText = text;
  SearchFromCursor(p);
}

void KeySearchAgain(const CommandParts& p) {
  if (!p.screen.SearchText.empty()) SearchFromCursor(p);
}

void KeyClearSearch(const CommandParts& p) {
  p.screen.SearchText.clear();
  MoveHome(p.screen.Window);
  Reload(p.screen);
}

void KeyOrderList(const CommandParts& p) {
  OrderAreaList(p.lists, p.cfg, p.screen, p.requests, p.SubscribedListPath);
  Reload(p.screen);
}

// The files box: the list pieces in use and, when there are any, the open
// requests per uplink beside them. Without open requests it is the narrow
// box of 20 columns; its height fits the screen.
struct FilesBox {
  int col, row, width, height;
  int save_col, save_width, save_height;
};

FilesBox FilesBoxFor(ManagerScreen& screen, const ManagerRequests& requests) {
  const int rows = Lib(screen).screen.rows();
  FilesBox b{30, 10, 20, std::min(30, rows - 10), 30, 50, std::min(40, rows - 9)};
  if (!requests.Requests.empty()) {
    b.col = b.save_col = 3;
    b.width = 76;
    b.save_width = 77;
  }
  return b;
}

std::string DateText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.day, t.month, t.year);
  return buf;
}

// The rows of the files box's list column: the name of every piece in
// use (a long host name cut at the frame's inside); an uplink without a
// list has "(keine Liste)" and its address on the row below.
std::vector<std::string> FilesBoxNames(const ManagerLists& lists) {
  constexpr size_t kWidth = 16;
  std::vector<std::string> names;
  for (const ListPiece& p : lists.ListPieces) {
    names.push_back(p.FileName.substr(0, kWidth));
    if (!p.NoList || !p.HostPath.empty()) continue;
    const std::string von = Tr(" von ") + p.Address;
    names.push_back(von.size() <= kWidth ? von : ShortenMiddle(p.Address, kWidth));
  }
  return names;
}

// The lines of the open requests with their colours, at most `inside` (the
// last of a longer list is "..."). Per uplink, in the order of their first
// request: the uplink, then its areas with the action's mark, the date and
// what the request shows.
std::vector<std::pair<std::string, int>> OpenRequestLines(const ManagerRequests& requests,
                                                          size_t inside) {
  std::vector<std::pair<std::string, int>> lines;
  std::vector<std::string> uplinks;
  for (const OpenRequest& r : requests.Requests)
    if (std::find(uplinks.begin(), uplinks.end(), r.Uplink) == uplinks.end())
      uplinks.push_back(r.Uplink);
  for (const std::string& u : uplinks) {
    lines.push_back({u.substr(0, 52), 14});
    for (const OpenRequest& r : requests.Requests) {
      if (r.Uplink != u) continue;
      // A list request has no area: "%LIST" stands in the mark's place.
      std::string what = r.Action == kListRequest
                             ? std::string(kListRequestArea)
                             : std::string(1, ActionMark(r.Action)) + " " + r.Area.substr(0, 23);
      what.resize(25, ' ');
      lines.push_back({"  " + what + " " + DateText(r.When) + " " +
                           TrimRight(RequestText(r.NoAnswer ? kNoAnswer : kRequested)),
                       r.NoAnswer ? 12 : 7});
    }
  }
  if (lines.size() > inside && inside > 0) {
    lines.resize(inside - 1);
    lines.push_back({"...", 7});
  }
  return lines;
}

// The open requests right of the files, behind a line down the box.
void PaintOpenRequests(ScreenLibrary& lib, const ManagerRequests& requests, const FilesBox& b,
                       size_t inside) {
  const int sep = b.col + 19;
  FastPrint(lib.screen, sep, b.row, Cp("╤"), 14);
  for (int r = b.row + 1; r < b.row + b.height - 1; ++r) FastPrint(lib.screen, sep, r, Cp("│"), 14);
  FastPrint(lib.screen, sep, b.row + b.height - 1, Cp("╧"), 14);
  FastPrint(lib.screen, sep + 3, b.row, Tr(" Offene Anforderungen "), 13);
  const std::vector<std::pair<std::string, int>> lines = OpenRequestLines(requests, inside);
  for (size_t i = 0; i < lines.size() && i < inside; ++i)
    FastPrint(lib.screen, sep + 2, b.row + 1 + static_cast<int>(i), lines[i].first,
              lines[i].second);
}

void PaintFilesBox(const ManagerLists& lists, ManagerScreen& screen,
                   const ManagerRequests& requests, const FilesBox& b) {
  ScreenLibrary& lib = Lib(screen);
  DrawFrame(lib, b.col, b.row, b.width, b.height, 14, 4);
  FastPrint(lib.screen, b.col + 3, b.row, Tr(" Files in use "), 13);
  const size_t inside = static_cast<size_t>(std::max(b.height - 2, 0));
  const std::vector<std::string> names = FilesBoxNames(lists);
  const size_t shown = std::min({size_t{18}, inside, names.size()});
  for (size_t i = 0; i < shown; ++i)
    FastPrint(lib.screen, b.col + 2, b.row + 1 + static_cast<int>(i), names[i], 7);
  if (!requests.Requests.empty()) PaintOpenRequests(lib, requests, b, inside);
}

void KeyFiles(const CommandParts& p) {
  ScreenLibrary& lib = Lib(p.screen);
  const FilesBox box = FilesBoxFor(p.screen, p.requests);
  SaveWindow(lib, box.save_col, box.row, box.save_width, box.save_height);
  {
    // At another size the box takes the place it has there.
    ScreenLayer layer(lib, [&p] {
      PaintFilesBox(p.lists, p.screen, p.requests, FilesBoxFor(p.screen, p.requests));
    });
    PaintFilesBox(p.lists, p.screen, p.requests, box);
    std::string key;
    int extended = 0;
    WaitKey(lib.keys(), key, extended);
    RestoreWindow(lib, box.save_col, box.row, box.save_width, box.save_height);
  }
}

// The colour menu and every colour change end with a full redraw in the
// colours then in force.
void KeyColourMenu(const CommandParts& p) {
  ColourMenu(p.screen, p.cfg);
  if (ColourMenuCoversStatus(p.screen)) Lib(p.screen).screen.Fill(MakeCell(' ', 7));
  FullRedraw(p.lists, p.cfg, p.screen, p.requests);
}
void ChangeColour(const CommandParts& p, unsigned char key) {
  if (p.screen.ColourMode == 0) return;
  AdjustColour(p.screen, key);
  FullRedraw(p.lists, p.cfg, p.screen, p.requests);
}
void KeyColourLeft(const CommandParts& p) { ChangeColour(p, 'K'); }
void KeyColourRight(const CommandParts& p) { ChangeColour(p, 'M'); }
void KeyHelp(const CommandParts& p) { ShowHelp(Lib(p.screen)); }

// The frame, the four bottom lines of the current mode and the version
// title, for the screen's height.
void DrawScreenParts(ManagerScreen& screen) {
  ScreenLibrary& lib = Lib(screen);
  const int rows = lib.screen.rows();
  DrawFrame(lib, 1, 8, 78, rows - 11, FrameAttr(screen), 4);
  PaintBottomLines(screen);
  FastPrint(lib.screen, 35, 7, std::string("KESTA ") + kManagerVersion, 10);
}

// The whole main screen drawn anew at the screen's size, the position kept
// (the terminal changed its size).
void RepaintMainScreen(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                       const ManagerRequests& requests) {
  ScreenLibrary& lib = Lib(screen);
  lib.screen.Fill(MakeCell(' ', 7));
  DrawScreenParts(screen);
  Reload(screen);
  PaintList(lists, cfg, screen, requests);
}

// The main screen's keys in the order they are tested. An extended key
// comes as the character of its scan code, so a typed capital letter does
// the same as the extended key.
struct MainKey {
  unsigned char key;
  void (*run)(const CommandParts&);
};
constexpr MainKey kMainKeys[] = {
    {'H', KeyUp},          {'P', KeyDown},        {'I', KeyPageUp}, {'Q', KeyPageDown},
    {'O', KeyEnd},         {'G', KeyHome},        {13, KeyEnter},   {27, KeyEsc},
    {'m', KeyMemory},      {'+', KeyPlus},        {'-', KeyMinus},  {'&', KeyAmpersand},
    {'.', KeyPoint},       {' ', KeySpace},       {'s', KeySearch}, {'w', KeySearchAgain},
    {'a', KeyClearSearch}, {'l', KeyOrderList},   {'f', KeyFiles},  {'c', KeyColourMenu},
    {'K', KeyColourLeft},  {'M', KeyColourRight}, {'h', KeyHelp},
};

// Fits the list to the screen's rows when their number changed: the
// cursor line stays in view, and every row is painted anew.
void FitListToScreen(ManagerScreen& screen, long long total_lines, int page_rows) {
  if (screen.Window.PageRows == page_rows &&
      screen.RowCache.size() == static_cast<size_t>(page_rows))
    return;
  FitWindow(screen.Window, total_lines, page_rows);
  screen.RowCache.assign(static_cast<size_t>(page_rows), RowCacheEntry{});
  Reload(screen);
}

// Fills `row` with list line `n`: its record, its state, what an open
// request for it shows, and its display text.
void FillRow(ManagerLists& lists, const Configuration& cfg, const ManagerRequests& requests,
             long long n, RowCacheEntry& row) {
  row.Record = ReadAreaRecord(lists, cfg, n);
  row.State = StateOf(row.Record);
  row.Requested = requests.Requests.empty()
                      ? kNoRequest
                      : RequestShownFor(requests, RequestUplink(row.Record), row.Record.Name);
  row.Text = DisplayText(row.Record, lists.Areas.Action(n));
  const ListPiece& piece = lists.Piece(lists.Areas.Piece(n));
  // The line of an uplink without a list (or with one that cannot be
  // read) names its address and note whole: when they do not fit the
  // description's column, the text starts right after its "---".
  if (piece.NoList && row.Record.Description.size() > kDescriptionWidth)
    row.Text.replace(2, kRowWidth - 2, Padded(piece.Text, kRowWidth - 2));
  row.Filled = true;
}

// Brings the row of list line `n` up to date: a row painted at the same
// top takes only its line's action mark, a row beyond the last line
// becomes blanks.
void UpdateRow(ManagerLists& lists, const Configuration& cfg, const ManagerRequests& requests,
               bool cached, long long n, RowCacheEntry& row) {
  if (cached) {
    if (row.Filled) row.Text[1] = ActionMark(lists.Areas.Action(n));
  } else if (n <= lists.TotalLines) {
    FillRow(lists, cfg, requests, n, row);
  } else {
    row = RowCacheEntry{};
    row.Text = std::string(kRowWidth, ' ');
  }
}

// The text painted for `row`: with an open request, the row's text with
// the request's mark, kept in `painted`. The mark goes into the painted
// row only: the status area shows the name as it stands.
const std::string& PaintedText(const RowCacheEntry& row, std::string& painted) {
  if (row.Requested == kNoRequest) return row.Text;
  painted = row.Text;
  painted[kRequestMarkColumn] = kRequestedMark;
  return painted;
}

// Paints `row`, list line `n`, on list row `y`: the cursor line in its
// state's colour with the status area, any other in the list's colour
// (on a monochrome display, by its pending action or open request).
void PaintRow(const ManagerLists& lists, ManagerScreen& screen, CellScreen& scr, bool mono,
              const RowCacheEntry& row, long long n, int y) {
  const bool marked = row.Filled && n <= lists.Areas.size() && lists.Areas.Action(n) != kActionNone;
  std::string painted;
  const std::string& text = PaintedText(row, painted);
  if (n == screen.Window.CursorLine) {
    const int entry = row.State == StateSubscribed ? 2 : row.State == StateNoArea ? 3 : 4;
    FastPrint(scr, 3, kFirstListRow - 1 + y, text, mono ? kMonoCursor : TableAttr(screen, entry));
    screen.CursorState = row.State;
    PaintStatus(lists, screen, row);
  } else {
    const int attr = !mono                         ? TableAttr(screen, 5)
                     : marked                      ? kMonoMarked
                     : row.Requested != kNoRequest ? kMonoRequested
                                                   : kMonoNormal;
    FastPrint(scr, 3, kFirstListRow - 1 + y, text, attr);
  }
}

}  // namespace

std::string DisplayText(const AreaRecord& r, int action) {
  std::string t(kRowWidth, ' ');
  t[0] = StateOf(r) == StateSubscribed ? '*' : ' ';
  t[1] = ActionMark(action);
  t.replace(kNameColumn, std::min(kAreaNameWidth, r.Name.size()), r.Name.substr(0, kAreaNameWidth));
  t.replace(kDescriptionColumn, std::min(kDescriptionWidth, r.Description.size()),
            r.Description.substr(0, kDescriptionWidth));
  return t;
}

int KeyHelpRow(const ManagerScreen& screen) {
  return (screen.lib != nullptr ? screen.lib->screen.rows() : 50) - 3;
}

const RowCacheEntry* PaintedRow(const ManagerScreen& screen, long long line) {
  const long long row = line - screen.Window.WindowTop;
  if (screen.LastTop != screen.Window.WindowTop || row < 1 ||
      row > static_cast<long long>(screen.RowCache.size()))
    return nullptr;
  const RowCacheEntry& e = screen.RowCache[static_cast<size_t>(row - 1)];
  return e.Filled && e.Record.LineNumber == line ? &e : nullptr;
}

int FrameAttr(const ManagerScreen& screen) {
  return Lib(screen).screen.monochrome() ? kMonoNormal : TableAttr(screen, 1);
}

void FullRedraw(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                const ManagerRequests& requests) {
  DrawScreenParts(screen);
  if (screen.ColourMode == 0) MoveHome(screen.Window);
  Reload(screen);
  PaintList(lists, cfg, screen, requests);
}

void ClearAndRedraw(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                    const ManagerRequests& requests) {
  ScreenLibrary& lib = Lib(screen);
  lib.screen.Fill(MakeCell(' ', 7));
  lib.screen.ShowCursor(false);
  FullRedraw(lists, cfg, screen, requests);
}

void PaintList(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
               const ManagerRequests& requests) {
  CellScreen& scr = Lib(screen).screen;
  const int page_rows = std::max(scr.rows() - kRowsBesideList, 1);
  FitListToScreen(screen, lists.TotalLines, page_rows);
  const bool mono = scr.monochrome();
  const bool cached = screen.Window.WindowTop == screen.LastTop;
  for (int y = 1; y <= page_rows; ++y) {
    const long long n = screen.Window.WindowTop + y;
    RowCacheEntry& row = screen.RowCache[static_cast<size_t>(y - 1)];
    UpdateRow(lists, cfg, requests, cached, n, row);
    PaintRow(lists, screen, scr, mono, row, n, y);
  }
  screen.LastTop = screen.Window.WindowTop;
}

long long FindText(ManagerLists& lists, const Configuration& cfg, const std::string& text,
                   long long from) {
  return FindAreaText(lists, cfg, text, from);
}

namespace {
// The keys that act on the area under the cursor.
bool ActsOnCursorArea(unsigned char key) {
  return std::string_view("+-&. l").find(static_cast<char>(key)) != std::string_view::npos;
}
}  // namespace

void HandleListKey(const CommandParts& p, unsigned char key) {
  // The lists may have been rewritten since the last command: they are
  // read anew first. A key meant for an area that is gone is not carried
  // out on whatever line now stands there.
  const ListReload r = ReloadChangedLists(p);
  // Lists that could not be read anew are not read in their old places.
  if (r.Deferred || (r.Reloaded && !r.CursorKept && ActsOnCursorArea(key))) {
    PaintList(p.lists, p.cfg, p.screen, p.requests);
    return;
  }
  try {
    HandleMainKey(p, key);
    PaintList(p.lists, p.cfg, p.screen, p.requests);
  } catch (const RunError&) {
    // A piece replaced or removed while the command read it: read anew,
    // not the end of the program.
    if (!ListsChanged(p.lists, p.cfg, p.SubscribedListPath)) throw;
    ReloadListsWithNotice(p);
    PaintList(p.lists, p.cfg, p.screen, p.requests);
  }
}

void HandleMainKey(const CommandParts& p, unsigned char key) {
  for (const MainKey& k : kMainKeys) {
    if (k.key == key) {
      k.run(p);
      return;
    }
  }
}

void MainScreen(ManagerState& s) {
  // The colours are read on entry; the screen is then cleared and drawn.
  LoadColours(s.lists, s.cfg, s.screen, s.requests);
  RunMainKeys(s);
}

void RunMainKeys(ManagerState& s) {
  ScreenLibrary& lib = Lib(s.screen);
  // A terminal that changes its size gets the whole screen anew.
  ScreenLayer layer(lib, [&s] { RepaintMainScreen(s.lists, s.cfg, s.screen, s.requests); });
  const CommandParts parts = s.Parts();
  for (;;) {
    std::string key;
    int extended = 0;
    WaitKey(lib.keys(), key, extended);
    if (key.empty()) return;  // the input has ended
    HandleListKey(parts, static_cast<unsigned char>(key[0]));
  }
}

}  // namespace vk
