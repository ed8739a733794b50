// The line-oriented console of varno (and of kesta before its full
// screen). On a terminal: colours by ANSI SGR, clearing, printing at a
// column of the current line and writing into an earlier row by cursor
// moves. Not a terminal (a log file, a pipe): no escape sequence at all,
// columns reached by padding, writes into earlier rows left out. Every
// byte is CP437 and is shown through the glyph table, so no data byte can
// act on the operator's terminal.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vk {

// 1 when a terminal is attached to the process: standard input, output or
// error is one, or the process has a controlling terminal. A run from a
// schedule (cron) has none.
bool ProcessHasTerminal();
// 1 when standard input and standard output both are a terminal (what a
// full screen needs).
bool StandardStreamsAreTerminals();

// Takes the operator's character set (LC_ALL, LC_CTYPE, LANG) for the
// terminal. Where the locale it names is not installed (a fresh system has
// only C.UTF-8) but names UTF-8, the terminal is still spoken to in UTF-8:
// the programs draw in their own code page and need nothing else of it.
void TakeOperatorCharacterSet();

// The bell: sounds it when standard output is a terminal, then waits an
// eighth of a second, so that bells in a row stay apart.
void SoundBell();

// Writes `text` and a line end to standard error (the notes for the log
// that are not the console's report).
void WriteErrorLine(std::string_view text);

class Console {
 public:
  // Writes to `sink`; `terminal` selects escape sequences, `utf8` the
  // encoding (UTF-8 through the glyph table, else CP437 bytes).
  Console(std::function<void(std::string_view)> sink, bool terminal, bool utf8, int rows = 25);

  // The console of standard output, judged by isatty and the locale; in a
  // locale that is not UTF-8 it writes the German letters as two ASCII
  // letters (TransliterateGerman).
  static Console& Standard();

  // Not UTF-8: "ä" as "ae", "ß" as "ss" and so on, every other character
  // above 127 as "?", so that no CP437 byte reaches an output that would
  // show it as something else.
  void TransliterateGerman(bool on) { transliterate_ = on; }

  bool terminal() const { return terminal_; }

  void SetColour(int attr);
  int colour() const { return colour_; }
  // At the program's end: gives the terminal its own colours back (SGR 0)
  // and counts the colour as 7 again; nothing when not a terminal.
  void ResetAttributes();
  // Prints CP437 text at the cursor, without ending the line.
  void Print(std::string_view text);
  void PrintLine(std::string_view text = {}) {
    Print(text);
    EndLine();
  }
  void EndLine();
  // Moves to column `col` (1-based) of the current line.
  void GotoColumn(int col);
  // Moves the cursor `n` columns back on the current line.
  void MoveBack(int n);
  void ClearScreen();
  // The row of the cursor, counted from 1 since the last clear.
  int Row() const { return row_; }
  int Column() const { return col_; }
  // Writes `text` in `attr` at (col, row) of an earlier row without moving
  // the cursor; left out when not a terminal or when the row has scrolled
  // off.
  void WriteAtRow(int col, int row, std::string_view text, int attr);
  // Sends what is held for the current line (before a wait).
  void Flush();

 private:
  void Emit(std::string_view bytes);
  std::string Encode(std::string_view text) const;
  void SendLine();

  std::function<void(std::string_view)> sink_;
  bool terminal_;
  bool utf8_;
  bool transliterate_ = false;
  int rows_;
  int colour_ = 7;
  int row_ = 1;
  int col_ = 1;
  // Not a terminal: the current line is held until its end so that a later
  // print at an earlier column overwrites it, as on the screen.
  std::string line_;
  size_t sent_ = 0;
};

}  // namespace vk
