// Frames, windows and boxes of the full screen: the library's shared state
// (ScreenLibrary, set up by LibraryInit), the stack of saved screen
// rectangles (SaveWindow / RestoreWindow), the frame drawer with its four
// styles, the key reader ReadKey and the notice box at the bottom of the
// screen. Boxes pop up over the picture and go again without a trace:
// save the rectangle, draw, interact, restore. A box that waits keeps a
// ScreenLayer while it is up, so that a change of the screen's size draws
// it again over the picture below it.
//
// A program creates one ScreenLibrary with its key source and, on a real
// terminal, the renderer as its output; every wait for a key through
// lib.keys() first shows the picture (Flush), so routines only ever draw
// into lib.screen.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/keys.h"
#include "common/video.h"

namespace vk {

struct ScreenLibrary {
  static constexpr int kBufferCells = 4000;  // one full 80 x 50 screen
  static constexpr int kStackEntries = 10;   // at most 9 saved rectangles

  // `keys` is where keys come from; `output` shows the screen on every
  // Flush (nullptr: the picture stays in `screen`, as in the tests).
  // Runs LibraryInit.
  explicit ScreenLibrary(KeySource& keys, ScreenOutput* output = nullptr, int rows = 50,
                         DisplayType display = DisplayType::kColour);
  ScreenLibrary(const ScreenLibrary&) = delete;
  ScreenLibrary& operator=(const ScreenLibrary&) = delete;

  // The keys to wait on: every Poll and Wait shows the picture first.
  KeySource& keys() { return flushing_keys_; }
  // The key source as given, without flushing.
  KeySource& raw_keys() { return *source_; }
  // Hands the screen to the output (nothing without one).
  void Flush();
  ScreenOutput* output() const { return output_; }

  CellScreen screen;

  // The shared state that LibraryInit sets up.
  std::string EnterKey;        // the one character of Enter (code 13)
  std::string KeyboardChars;   // the 96 characters of a German keyboard
  std::string AllChars;        // the codes 32 to 255
  std::string SeparatorChars;  // the 26 characters that separate words
  // Saved cells; element i - 1 is the cell at the 1-based buffer index i
  // that WindowStack counts in.
  std::array<Cell, kBufferCells> ScreenBuffer{};
  // Per saving level, the 1-based ScreenBuffer index where its cells begin;
  // element i - 1 is level i.
  std::array<int, kStackEntries> WindowStack{};
  int WindowDepth = 1;  // 1 when nothing is saved
  // [0] the normal cursor (also the insert-mode cursor), [1] the
  // overwrite-mode cursor.
  std::array<CursorShape, 2> CursorShapes{};

  // Saves that were refused (beyond the stack or buffer limits) and not yet
  // matched by their RestoreWindow.
  int refused_saves = 0;
  // Per saving level, the screen size count (generation) when it was saved.
  std::array<int, kStackEntries> SaveGeneration{};

  // The terminal changed its size: the screen gets `rows` rows, blank, every
  // layer that is up (see ScreenLayer) paints itself again, the bottom one
  // first, and the picture is shown.
  void Resize(int rows);
  // Counts the size changes; cells saved at an earlier count belong to a
  // former layout and are not written back.
  int generation() const { return generation_; }
  // Paints every layer that is up, the bottom one first.
  void RepaintLayers();

 private:
  friend class ScreenLayer;
  std::vector<const std::function<void()>*> layers_;
  int generation_ = 0;

  class FlushingKeys : public KeySource {
   public:
    explicit FlushingKeys(ScreenLibrary& lib) : lib_(lib) {}
    bool Poll(Key& key) override;
    bool Wait(Key& key, double seconds) override;

   private:
    ScreenLibrary& lib_;
  };

  KeySource* source_;
  ScreenOutput* output_;
  FlushingKeys flushing_keys_{*this};
};

// A picture that stays up while the layer lives: the main list, an open
// box. `paint` draws it at the screen's current size (without waiting and
// without showing). When the screen changes its size every layer paints
// again in order; when a layer goes after such a change, the layers left
// paint again, since the cells saved under it belong to the former size.
class ScreenLayer {
 public:
  ScreenLayer(ScreenLibrary& lib, std::function<void()> paint);
  ~ScreenLayer();
  ScreenLayer(const ScreenLayer&) = delete;
  ScreenLayer& operator=(const ScreenLayer&) = delete;

 private:
  ScreenLibrary& lib_;
  std::function<void()> paint_;
  int generation_;
};

// Sets up the shared state: EnterKey, the character sets, an empty window
// stack (WindowDepth 1, entry 1 = 1), and the cursor shapes by the screen's
// display type (colour: normal 7-7, overwrite 4-7; monochrome: normal 11-12,
// overwrite 7-12). Run by the ScreenLibrary constructor; may be run again.
void LibraryInit(ScreenLibrary& lib);

// Saves the cells of the rectangle onto the window stack. Returns 1 when
// saved; 0 when the save is refused because the stack already holds 9
// rectangles or the cells would not fit into ScreenBuffer. After a refused
// save every further save is refused until its own RestoreWindow, and that
// restore changes nothing, so pairs stay balanced.
int SaveWindow(ScreenLibrary& lib, int col, int row, int width, int height);
// Takes the most recently saved rectangle off the stack and writes it back
// to (col, row), width x height (the rectangle given to SaveWindow). A
// restore without a save, or of a refused save, writes nothing.
void RestoreWindow(ScreenLibrary& lib, int col, int row, int width, int height);

// Draws a frame of `style` 1 to 4 around the rectangle and fills its inside
// with blanks, all in `attr`:
//   1 "╓╖╙╜─║"  2 "╒╕╘╛═│"  3 "┌┐└┘─│"  4 "╔╗╚╝═║"
// (corners top left, top right, bottom left, bottom right; horizontal,
// vertical). A width or height below 2 or another style draws nothing.
void DrawFrame(ScreenLibrary& lib, int col, int row, int width, int height, int attr, int style);
// As DrawFrame, but always in attribute 112 (stored into `attr`), with a
// shadow of "▒" right of every frame row but the top one and on the row
// below the frame from col + 1.
void DrawShadowFrame(ScreenLibrary& lib, int col, int row, int width, int height, int& attr,
                     int style);

// The six CP437 characters of frame style 1 to 4 (style 4 for any other).
std::string_view FrameChars(int style);

// Waits for a key (showing the screen first). `key` is its one character
// (the scan code's character for an extended key), `flag` 1 when it is an
// extended key or was typed with Ctrl, else 0. At the end of the input
// `key` is empty and `flag` 0.
void ReadKey(ScreenLibrary& lib, std::string& key, int& flag);

// Shows lines 1 to `count` of `lines` in a double frame at the bottom of
// the screen (bottom border on row 25), waits for any key, restores the
// screen.
void NoticeBox(ScreenLibrary& lib, const std::vector<std::string>& lines, int count, int attr);

// A directory browser in a style-4 frame (48 x 16 at column 6, row 4):
// subdirectories first (upper case), then the files matching `mask` (lower
// case), three columns of 14 rows. Enter on a directory changes into it,
// Enter on a file sets `result` to its full path (drive letter form, name in
// lower case) and ends; Esc asks for a new mask in an input box (taken when
// that box is left with Enter) and ends. `key` receives the key that ended
// the browser. The working directory is the same afterwards.
void PickDirectoryMask(ScreenLibrary& lib, std::string& mask, std::string& result,
                       std::string& key);

}  // namespace vk
