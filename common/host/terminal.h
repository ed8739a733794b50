// The terminal renderer of the full screen, the only code that knows
// ncurses. It shows a CellScreen on the operator's terminal: every CP437
// byte through the glyph table, 16 foreground and 8 background colours,
// bit 7 as blink, the cursor with its two shapes (underline for the normal
// and insert cursor, block for overwrite, where the terminal can), and it
// sends only the cells that changed since the last Present. Its key source
// decodes the terminal's keys into the DOS key model and follows the
// terminal's size: a change is handed to the resize handler, and a
// terminal too small for the picture shows only that it is. The terminal is
// restored on every way out: Restore (the error handler), the destructor,
// the end of the program, and the signals TERM, HUP, INT and QUIT.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/host/keys.h"
#include "common/host/cell_screen.h"

struct screen;  // ncurses' SCREEN

namespace vk {

// The full screen cannot be opened. what() is the CP437 text for the
// operator (without program prefix); the caller prints it and ends with the
// set-up stop status.
class ScreenOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text for a terminal of cols x rows where cols_needed x rows_needed
// are needed.
std::string TerminalTooSmallText(int cols, int rows, int cols_needed, int rows_needed);

class Terminal : public ScreenOutput {
 public:
  // Takes over the terminal on standard input and output for a screen of 80
  // columns and at least `rows` rows. A smaller terminal throws
  // ScreenOpenError with TerminalTooSmallText, the terminal untouched (its
  // size is never changed). Without a terminal on standard input and
  // output, for an unknown terminal type, or for one that cannot address
  // the cursor (TERM=dumb), throws ScreenOpenError as well. A larger
  // terminal shows the screen at its top left.
  static std::unique_ptr<Terminal> Open(int rows = 50);

  // The terminal's rows now (at least the rows asked for at Open, unless it
  // shrank since).
  int rows() const;
  // True when the terminal shows fewer than 8 colours: attributes then
  // show as on a monochrome display (a background as reverse video, a
  // bright foreground bold, foreground blue on black underlined but for
  // blanks).
  bool monochrome() const { return colour_mode_ == 0; }

  // Called with the new number of rows when the terminal has changed its
  // size, from inside a wait for a key. While the terminal is smaller than
  // 80 x the rows asked for at Open, it shows the "too small" text instead
  // of the picture, keys are dropped and waits do not end; the handler is
  // called once it is large enough again. Without a handler the picture is
  // drawn again as it is.
  void SetResizeHandler(std::function<void(int rows)> handler) {
    resize_handler_ = std::move(handler);
  }

  // A terminal of type `type` writing to `out` and reading `in` (the
  // benchmarks and tests: /dev/null or a file), `rows` x 80, without size
  // check, without taking the signals, in the locale as it is set.
  static std::unique_ptr<Terminal> OpenOn(std::FILE* out, std::FILE* in, const char* type,
                                          int rows);

  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Shows `screen`: the cells that changed since the last call, the cursor.
  void Present(const CellScreen& screen) override;
  // The next Present sends every cell (after the terminal lost its picture).
  void Invalidate();

  // The terminal's keys in the DOS key model. Timed waits; when the
  // terminal has gone (hang-up, closed input) every wait returns at once.
  KeySource& keys();

  // Gives the terminal back as it was (normal screen, cursor, modes).
  // Safe to call more than once; Present does nothing afterwards.
  void Restore();

  bool utf8() const { return utf8_; }

 private:
  class Keys;
  Terminal(::screen* scr, bool take_signals, int rows, int in_fd, int out_fd);
  // Sends a capability string (after the picture has gone out).
  void SendCapability(const char* cap);
  void Setup();
  void PutCell(int index, Cell c);
  // Takes the cursor the screen asks for (shown by Update).
  void TakeCursor(const CellScreen& s);
  // Places or hides the cursor and sends the picture.
  void Update();
  // Draws every cell again (after the terminal changed its size).
  void Repaint();
  // The terminal has a new size: the "too small" text, or the handler.
  void Resized();
  // Shows the "too small" text on the whole terminal.
  void ShowTooSmall();
  // Hides the cursor and leaves it where curses writes last.
  void HideCursor();

  ::screen* screen_;
  bool take_signals_;
  bool open_ = true;
  bool utf8_ = false;
  int in_fd_;
  int out_fd_;
  int colour_mode_ = 0;  // 0 none, 8 eight colours + bold, 16 sixteen colours
  std::vector<Cell> shown_;
  bool full_ = true;
  bool clear_ = false;  // the terminal's picture is lost: clear and send all
  // The cursor as the screen last asked for it.
  int cursor_col_ = 1;
  int cursor_row_ = 1;
  bool cursor_wanted_ = false;
  CursorShape cursor_shape_{};
  // The cursor as the terminal shows it; -1 unknown.
  int cursor_visible_ = -1;
  int cursor_block_ = -1;
  int min_rows_ = 0;  // the rows the picture needs
  bool too_small_ = false;
  std::function<void(int)> resize_handler_;
  std::unique_ptr<Keys> keys_;
  wchar_t glyph_[256] = {};
};

// Restores the open terminal, if any (for handlers without access to it).
void RestoreTerminal();

}  // namespace vk
