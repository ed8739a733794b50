/*
 * Keeps overlapping windows on a cell screen: rectangles are saved to a stack, drawn over and put
 * back, and a notice box and a directory browser are built on that. Drawing changes only the
 * cells; FlushingKeys sends the picture out before it asks the real key source. SaveWindow and
 * RestoreWindow must come in pairs, the last saved restored first. A resize starts a new
 * generation, after which older saved cells are no longer put back and the registered layers paint
 * their parts again.
 */
#include "common/windows.h"

#include <algorithm>

#include "common/editor.h"
#include "common/files.h"
#include "common/host/cp437.h"
#include "common/host/dir_search.h"
#include "common/host/disk.h"
#include "common/host/language.h"
#include "common/strings.h"

namespace vk {

// Polling flushes as well, so a loop that never waits still shows what it has drawn.
bool ScreenLibrary::FlushingKeys::Poll(Key& key) {
  lib_.Flush();
  return lib_.source_->Poll(key);
}

bool ScreenLibrary::FlushingKeys::Wait(Key& key, double seconds) {
  lib_.Flush();
  return lib_.source_->Wait(key, seconds);
}

// Only the addresses of the key source and the output are kept, so both must outlive the library.
// A null output is allowed and makes Flush do nothing. LibraryInit runs after the screen is built
// because it asks the screen for its display type.
ScreenLibrary::ScreenLibrary(KeySource& keys, ScreenOutput* output, int rows, DisplayType display)
    : screen(rows, display), source_(&keys), output_(output) {
  LibraryInit(*this);
}

void ScreenLibrary::Flush() {
  if (output_) output_->Present(screen);
}

// The generation rises before the layers paint, so that a window saved while painting already
// belongs to the new layout.
void ScreenLibrary::Resize(int rows) {
  screen.Resize(rows);
  ++generation_;
  RepaintLayers();
  Flush();
}

// Oldest layer first, so that later windows end up on top, as they were opened.
void ScreenLibrary::RepaintLayers() {
  for (size_t i = 0; i < layers_.size(); ++i) (*layers_[i])();
}

// Registers the address of its own paint function and notes the generation it was opened in.
// Whatever the function captures by reference must live as long as the layer.
ScreenLayer::ScreenLayer(ScreenLibrary& lib, std::function<void()> paint)
    : lib_(lib), paint_(std::move(paint)), generation_(lib.generation()) {
  lib_.layers_.push_back(&paint_);
}

// The layer leaves the list first, so that it is not painted again. If the size changed while it
// was open, RestoreWindow put nothing back, and the remaining layers have to repaint what it
// covered.
ScreenLayer::~ScreenLayer() {
  auto it = std::find(lib_.layers_.begin(), lib_.layers_.end(), &paint_);
  if (it != lib_.layers_.end()) lib_.layers_.erase(it);
  if (generation_ != lib_.generation()) lib_.RepaintLayers();
}

void LibraryInit(ScreenLibrary& lib) {
  lib.EnterKey = std::string(1, '\r');
  // The keys of a German keyboard, ending with a backslash, a blank and the
  // double quote; the section sign is code 21.
  lib.KeyboardChars =
      Cp("yxcvbnm,.-asdfghjklöäqwertzuiopü+#1234567890ß'<YXCVBNM;:_ASDFGHJKLÖÄQWERTZUIOPÜ*^!§$%&/()"
         "=?`>\\ ") +
      "\"";
  lib.AllChars.clear();
  // The counter is an int; an unsigned char could never exceed 255 and the loop would not end.
  for (int c = 32; c <= 255; ++c) lib.AllChars += static_cast<char>(c);
  lib.SeparatorChars = Cp(",;.:!§$%&/()=?<>#^+-*_\\' ") + "\"";
  lib.ScreenBuffer.fill(0);
  lib.WindowStack.fill(0);
  // Start indexes into ScreenBuffer count from 1. Depth 1 means that nothing is saved, with slot 0
  // already holding the start for the first window.
  lib.WindowStack[0] = 1;
  lib.WindowDepth = 1;
  lib.refused_saves = 0;
  if (lib.screen.monochrome()) {
    lib.CursorShapes = {CursorShape{11, 12}, CursorShape{7, 12}};
  } else {
    lib.CursorShapes = {CursorShape{7, 7}, CursorShape{4, 7}};
  }
}

// Each level's slot holds the start of its cells, and the next slot the start of the free space. A
// first window of 10 x 5 starts at 1, takes 50 cells and writes 51 into slot 1, where the second
// window begins. Returns 1 when saved and 0 when refused; RestoreWindow is to be called in both
// cases.
int SaveWindow(ScreenLibrary& lib, int col, int row, int width, int height) {
  // Multiplied as long long, so that large sizes cannot overflow before they are compared with the
  // buffer.
  const long long cells = static_cast<long long>(std::max(width, 0)) * std::max(height, 0);
  const int depth = lib.WindowDepth;
  // The level above the deepest one gets its start index written, so the
  // stack holds at most kStackEntries - 1 rectangles.
  bool fits = lib.refused_saves == 0 && depth >= 1 && depth < ScreenLibrary::kStackEntries;
  long long start = fits ? lib.WindowStack[static_cast<size_t>(depth - 1)] : 0;
  if (fits && (start < 1 || start - 1 + cells > ScreenLibrary::kBufferCells)) fits = false;
  if (!fits) {
    // While one refusal is open, every further save is refused too. Restores come in reverse
    // order, so they use up the refusals first and then meet the windows that were really saved.
    ++lib.refused_saves;
    return 0;
  }
  std::span<Cell> buffer(lib.ScreenBuffer);
  CopyScreenBlock(lib.screen, col, row, width, height,
                  buffer.subspan(static_cast<size_t>(start - 1), static_cast<size_t>(cells)), 0);
  lib.WindowStack[static_cast<size_t>(depth)] = static_cast<int>(start + cells);
  // Remembered per level, so that RestoreWindow can tell whether the cells still fit the screen's
  // layout.
  lib.SaveGeneration[static_cast<size_t>(depth - 1)] = lib.generation();
  lib.WindowDepth = depth + 1;
  return 1;
}

void RestoreWindow(ScreenLibrary& lib, int col, int row, int width, int height) {
  if (lib.refused_saves > 0) {
    --lib.refused_saves;
    return;
  }
  if (lib.WindowDepth <= 1 || lib.WindowDepth > ScreenLibrary::kStackEntries) return;
  // The level is given up before the generation is checked, so the stack stays in step even when
  // no cells are copied back.
  lib.WindowDepth -= 1;
  // Cells saved before the screen changed its size belong to the former
  // layout: the layers paint anew instead (ScreenLayer).
  if (lib.SaveGeneration[static_cast<size_t>(lib.WindowDepth - 1)] != lib.generation()) return;
  const int start = lib.WindowStack[static_cast<size_t>(lib.WindowDepth - 1)];
  const int end = lib.WindowStack[static_cast<size_t>(lib.WindowDepth)];
  // Only the cells of this level are read back, even if the caller hands in
  // a larger rectangle than it saved.
  const long long wanted = static_cast<long long>(std::max(width, 0)) * std::max(height, 0);
  // With the level starting at 51 and the next at 81, at most 30 cells are read, whatever size is
  // passed.
  const long long cells = std::min<long long>(wanted, end - start);
  if (start < 1 || cells <= 0) return;
  std::span<Cell> buffer(lib.ScreenBuffer);
  CopyScreenBlock(lib.screen, col, row, width, height,
                  buffer.subspan(static_cast<size_t>(start - 1), static_cast<size_t>(cells)), 1);
}

// The six bytes are top left, top right, bottom left, bottom right, horizontal and vertical. The
// view points into static strings and stays valid. An unknown style gives set 4 here, whereas
// DrawFrame draws nothing for it.
std::string_view FrameChars(int style) {
  static const std::string kSets[4] = {Cp("╓╖╙╜─║"), Cp("╒╕╘╛═│"), Cp("┌┐└┘─│"), Cp("╔╗╚╝═║")};
  if (style < 1 || style > 4) style = 4;
  return kSets[style - 1];
}

// The inside is overwritten with blanks, so contents must be drawn after the frame. The smallest
// frame is 2 x 2, corners only.
void DrawFrame(ScreenLibrary& lib, int col, int row, int width, int height, int attr, int style) {
  if (width < 2 || height < 2 || style < 1 || style > 4) return;
  std::string_view set = FrameChars(style);
  const size_t inner = static_cast<size_t>(width - 2);
  std::string line;
  line = std::string(1, set[0]) + std::string(inner, set[4]) + set[1];
  FastPrint(lib.screen, col, row, line, attr);
  line = std::string(1, set[5]) + std::string(inner, ' ') + set[5];
  for (int r = row + 1; r <= row + height - 2; ++r) FastPrint(lib.screen, col, r, line, attr);
  line = std::string(1, set[2]) + std::string(inner, set[4]) + set[3];
  FastPrint(lib.screen, col, row + height - 1, line, attr);
}

// `attr` is an output: it becomes 112 even if nothing is drawn. The shadow lies outside the given
// size, so a caller has to save one column and one row more. A 20 x 4 frame at (10, 5) gets shade
// in column 30, rows 6 to 8, and in row 9, columns 11 to 30.
void DrawShadowFrame(ScreenLibrary& lib, int col, int row, int width, int height, int& attr,
                     int style) {
  attr = 112;
  if (width < 2 || height < 2 || style < 1 || style > 4) return;
  DrawFrame(lib, col, row, width, height, attr, style);
  const std::string shade(1, static_cast<char>(177));
  for (int r = row + 1; r <= row + height - 1; ++r)
    FastPrint(lib.screen, col + width, r, shade, attr);
  FastPrint(lib.screen, col + 1, row + height, std::string(static_cast<size_t>(width), shade[0]),
            attr);
}

void ReadKey(ScreenLibrary& lib, std::string& key, int& flag) {
  key.clear();
  flag = 0;
  Key k;
  if (!lib.keys().Wait(k, -1)) return;
  key = std::string(1, static_cast<char>(k.ch));
  // Ctrl combinations are flagged like extended keys, so callers do not take them for typed
  // characters.
  flag = (k.extended || k.ctrl) ? 1 : 0;
}

// Shows the lines until a key comes or the input ends. The box is centred on column 40 and always
// ends on row 25: two lines of at most 20 characters give a box of 24 x 4 at column 28, rows 22 to
// 25.
void NoticeBox(ScreenLibrary& lib, const std::vector<std::string>& lines, int count, int attr) {
  // Keeps the loops below from reading past the lines handed in.
  count = std::clamp(count, 0, static_cast<int>(lines.size()));
  size_t longest = 0;
  for (int i = 0; i < count; ++i) longest = std::max(longest, lines[static_cast<size_t>(i)].size());
  const int w = static_cast<int>(longest) + 4;
  const int h = count + 2;
  const int x = 40 - w / 2;
  const int y = 26 - h;
  SaveWindow(lib, x, y, w, h);
  auto paint = [&] {
    DrawFrame(lib, x, y, w, h, attr, 4);
    for (int i = 1; i <= count; ++i)
      FastPrint(lib.screen, x + 2, y + i, lines[static_cast<size_t>(i - 1)], attr);
  };
  // Registered for the time of the wait, so that a resize during ReadKey draws the box again.
  ScreenLayer layer(lib, paint);
  paint();
  std::string key;
  int flag;
  ReadKey(lib, key, flag);
  // Runs before the layer's destructor, which then repaints the lower layers if the size changed.
  RestoreWindow(lib, x, y, w, h);
}

namespace {

// The browser's layout: 3 columns of 14 entries inside the 48 x 16 frame.
constexpr int kBrowseCol = 6, kBrowseRow = 4, kBrowseWidth = 48, kBrowseHeight = 16;
constexpr int kBrowseRows = 14, kBrowseColumns = 3, kBrowseEntries = kBrowseRows * kBrowseColumns;
constexpr int kEntryWidth = 12;

// Names start in columns 8, 23 and 38; each is 12 wide, which leaves room for the dividing line
// two columns before the next.
int EntryColumn(int column) { return kBrowseCol + 2 + column * 15; }

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// With drive C and directory "a/b" this gives "C:\a\b"; an empty directory, the root, gives "C:\"
// with its backslash at the end.
std::string DosDirectory() {
  std::string dir = CurrentDirectory();
  std::replace(dir.begin(), dir.end(), '/', '\\');
  return CurrentDrive() + ":\\" + dir;
}

struct BrowseEntry {
  std::string shown;
  std::string host_path;
  bool directory;
};

// Directories are listed whatever the mask is, so that the operator can still move about; the mask
// picks only the files, which follow them in lower case.
std::vector<BrowseEntry> ReadBrowseEntries(const std::string& mask) {
  std::vector<BrowseEntry> entries;
  for (const DirEntry& e : SearchDirectory("*.*", kAttrDirectory)) {
    if (!(e.attr & kAttrDirectory) || e.name == ".") continue;
    entries.push_back({e.name, e.host_path, true});
  }
  // ".." leads the list: the way up comes first, wherever the host
  // directory keeps it.
  auto up = std::find_if(entries.begin(), entries.end(),
                         [](const BrowseEntry& b) { return b.shown == ".."; });
  if (up != entries.end()) {
    // Moves ".." to the front and keeps the order of the others: a, .., b becomes .., a, b.
    std::rotate(entries.begin(), up, up + 1);
  } else if (!CurrentDirectory().empty()) {
    // A listing without ".." gets one, except in the root, which has no way up.
    entries.insert(entries.begin(), BrowseEntry{"..", "..", true});
  }
  for (const DirEntry& e : SearchDirectory(mask.empty() ? "*.*" : mask, 0)) {
    if (e.attr & kAttrDirectory) continue;
    entries.push_back({LowerAscii(e.name), e.host_path, false});
  }
  // One page of 42 entries is all the browser shows. Files stand last, so they are dropped first.
  if (entries.size() > static_cast<size_t>(kBrowseEntries)) entries.resize(kBrowseEntries);
  return entries;
}

void DrawBrowser(ScreenLibrary& lib, const std::vector<BrowseEntry>& entries, int cursor) {
  DrawFrame(lib, kBrowseCol, kBrowseRow, kBrowseWidth, kBrowseHeight, 112, 4);
  for (int j = 1; j < kBrowseColumns; ++j) {
    int x = EntryColumn(j) - 2;
    FastPrint(lib.screen, x, kBrowseRow, Cp("╤"), 112);
    for (int r = 1; r <= kBrowseRows; ++r) FastPrint(lib.screen, x, kBrowseRow + r, Cp("│"), 112);
    FastPrint(lib.screen, x, kBrowseRow + kBrowseHeight - 1, Cp("╧"), 112);
  }
  std::string title = " " + DosDirectory() + " ";
  if (static_cast<int>(title.size()) > kBrowseWidth - 2)
    title = ShortenMiddle(title, kBrowseWidth - 2);
  FastPrint(lib.screen, kBrowseCol + (kBrowseWidth - static_cast<int>(title.size())) / 2,
            kBrowseRow, title, 7);
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    std::string name =
        PadRight(entries[static_cast<size_t>(i)].shown.substr(0, kEntryWidth), kEntryWidth);
    FastPrint(lib.screen, EntryColumn(i / kBrowseRows), kBrowseRow + 1 + i % kBrowseRows, name,
              i == cursor ? 7 : 112);
  }
}

// The cursor moved by an extended key: a column left or right, a line up or
// down, the first or the last entry.
int MoveBrowseCursor(unsigned char k, int cursor, int last) {
  // The letters are the scan codes of the extended keys: K left, M right, H up, P down, G Home, O
  // End. From 5 with last 20, right goes to 19 and then stops at 20. An empty list has last -1,
  // and the cursor is held at 0.
  if (k == 'K') cursor = std::max(cursor - kBrowseRows, 0);
  if (k == 'M') cursor = std::min(cursor + kBrowseRows, std::max(last, 0));
  if (k == 'H') cursor = std::max(cursor - 1, 0);
  if (k == 'P') cursor = std::min(cursor + 1, std::max(last, 0));
  if (k == 'G') cursor = 0;
  if (k == 'O') cursor = std::max(last, 0);
  return cursor;
}

// Enter on the entry at the cursor: a directory is entered and read (the
// browser goes on, false); a file is the result, in its DOS form (true).
bool EnterBrowseEntry(std::vector<BrowseEntry>& entries, int& cursor, const std::string& mask,
                      std::string& result) {
  const BrowseEntry& e = entries[static_cast<size_t>(cursor)];
  if (e.directory) {
    if (ChangeWorkingDirectory(e.host_path)) {
      // This replaces the list that `e` refers into, so `e` must not be used after it. When the
      // directory cannot be entered, list and cursor stay as they were.
      entries = ReadBrowseEntries(mask);
      cursor = 0;
    }
    return false;
  }
  std::string dir = DosDirectory();
  // Only the root already ends in a backslash; elsewhere one is needed before the name.
  if (dir.back() != '\\') dir += '\\';
  result = dir + e.shown;
  return true;
}

// Esc: the mask asked for anew, taken when its box ends with Enter.
void AskDirectoryMask(ScreenLibrary& lib, std::string& mask) {
  std::string text = mask, box_key;
  InputBox(lib, {}, 0, Tr("Directory-Maske"), text, 12, lib.KeyboardChars,
           std::string("\x1b") + lib.EnterKey, box_key);
  // Only the copy was edited, so leaving the box with Esc keeps the caller's mask.
  if (box_key == lib.EnterKey) mask = text;
}

}  // namespace

// Lets the operator walk through directories and pick a file. `result` is written only when a file
// is chosen; Esc asks for a new mask and then ends the browser as well. `key` returns the last key
// read, which tells the caller the way out, and is empty when the input has ended.
void PickDirectoryMask(ScreenLibrary& lib, std::string& mask, std::string& result,
                       std::string& key) {
  // Entering a directory changes the working directory itself, so the starting point is noted here
  // and set again at the end.
  const std::string start_dir = WorkingDirectory();
  const bool have_start = !start_dir.empty();
  SaveWindow(lib, kBrowseCol, kBrowseRow, kBrowseWidth, kBrowseHeight);
  std::vector<BrowseEntry> entries = ReadBrowseEntries(mask);
  int cursor = 0;
  for (;;) {
    DrawBrowser(lib, entries, cursor);
    int extended;
    WaitKey(lib.keys(), key, extended);
    // Without this exit the loop would run on without pause once the input has ended.
    if (key.empty()) break;
    const int last = static_cast<int>(entries.size()) - 1;
    const unsigned char k = static_cast<unsigned char>(key[0]);
    if (extended) {
      cursor = MoveBrowseCursor(k, cursor, last);
      continue;
    }
    // In an empty list `last` is -1, so Enter does nothing instead of reading an entry that does
    // not exist.
    if (k == 13 && cursor <= last) {
      if (EnterBrowseEntry(entries, cursor, mask, result)) break;
      continue;
    }
    if (k == 27) {
      AskDirectoryMask(lib, mask);
      break;
    }
  }
  RestoreWindow(lib, kBrowseCol, kBrowseRow, kBrowseWidth, kBrowseHeight);
  if (have_start && !ChangeWorkingDirectory(start_dir)) {
    // The start directory went away meanwhile; stay where we are.
  }
}

}  // namespace vk
