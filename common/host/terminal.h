// The terminal renderer of the full screen, the only code that knows
// ncurses. It shows a CellScreen on the operator's terminal: every CP437
// byte through the glyph table, 16 foreground and 8 background colours,
// bit 7 as blink, the cursor with its two shapes (underline for the normal
// and insert cursor, block for overwrite, where the terminal can), and it
// sends only the cells that changed since the last Present. Its key source
// decodes the terminal's keys into the DOS key model. The terminal is
// restored on every way out: Restore (the error handler), the destructor,
// the end of the program, and the signals TERM, HUP, INT and QUIT.
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/host/keys.h"
#include "common/video.h"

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
  // x `rows`. A smaller terminal is asked for that size (CSI 8;rows;80 t);
  // when it stays smaller, throws ScreenOpenError with
  // TerminalTooSmallText, the terminal untouched. Without a terminal on
  // standard input and output throws ScreenOpenError as well. A larger
  // terminal shows the screen at its top left. A terminal that grew on the
  // request is given its former size back on Restore.
  static std::unique_ptr<Terminal> Open(int rows = 50);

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
  // Places or hides the cursor and sends the picture.
  void Update();
  // Draws every cell again (after the terminal changed its size).
  void Repaint();

  ::screen* screen_;
  bool take_signals_;
  bool open_ = true;
  bool utf8_ = false;
  int rows_;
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
  std::string size_back_;  // the request for the former size, when it grew
  std::unique_ptr<Keys> keys_;
  wchar_t glyph_[256] = {};
};

// Restores the open terminal, if any (for handlers without access to it).
void RestoreTerminal();

}  // namespace vk
