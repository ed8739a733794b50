// The one-line editor of the full screen and the input box around it. A
// field is a fixed-width piece of one screen row; while it is edited its
// text is exactly `len` characters, padded with blanks. Insert and
// overwrite mode, word-wise moves, cutting a word (Ctrl-T) or the whole
// line (Ctrl-Y) and pasting it back (Ctrl-C). Positions are 1-based; the
// cursor of position `pos` stands at column col + pos - 1.
//
// The command keys, looked up by the key's character alone (extended keys
// by their scan code character), first match wins:
//   R Insert  M Right  K Left  G Home  O End  S Del  8 Backspace
//   t Ctrl-Right  s Ctrl-Left  3 Ctrl-C  20 Ctrl-T  25 Ctrl-Y
// Any other key does nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/windows.h"

namespace vk {

// Edits `text` in the field of width `len` at (col, row) in attribute
// `attr` until a key of `exitkeys` (by character) is read. The first key,
// when it is a typeable key of `allowed` (flag 0), replaces the old content;
// a first command key keeps it. `insert` is the mode (0 overwrite) and
// outlives the call; `modified` is set to 1 when a typed character, Del,
// Backspace, Ctrl-T or Ctrl-Y changed the field. Returns with `text`
// without trailing blanks and `key` the exit key; when the input ends
// before an exit key, `key` is empty. The cursor is hidden afterwards,
// in the normal shape.
void EditField(ScreenLibrary& lib, std::string& text, int col, int row, int len,
               std::string_view allowed, std::string_view exitkeys, int& insert, int attr,
               std::string& key, int& modified);

// Shows a framed box (centred, bottom border on row 21) with `prompt`, an
// edit field of width `len` holding `text` in a frame of its own, and lines
// 1 to `count` of `lines`; edits the field (overwrite mode, light grey on
// black); restores the screen. Returns the edited text and the exit key
// (empty when the input ended).
void InputBox(ScreenLibrary& lib, const std::vector<std::string>& lines, int count,
              std::string_view prompt, std::string& text, int len, std::string_view allowed,
              std::string_view exitkeys, std::string& key);

// Carries out one editing command (the table above) for the key character
// `key`. `separators` are the word separators (lib.SeparatorChars);
// `modified` is set to 1 after Ctrl-Y, Del, Backspace and Ctrl-T. The
// Insert command toggles `insert` and the screen's cursor shape.
void FieldCommand(ScreenLibrary& lib, unsigned char key, std::string& text, int len, int& pos,
                  int& modified, int& insert, std::string& cut_buffer);

// Puts a typed character at `pos`: overwrite mode replaces, insert mode
// inserts when the field's last character is a blank (a full field takes
// nothing); `pos` advances unless it is at `len`.
void FieldTypeChar(std::string& text, unsigned char ch, int len, int& pos, int insert);
// Removes the character left of the cursor (a blank enters at the end);
// nothing at position 1.
void FieldBackspace(std::string& text, int len, int& pos);
// Removes the character at the cursor; the rest moves left, a blank enters
// at the end.
void FieldDelete(std::string& text, int len, int& pos);
// Inserts `cut_buffer` at `pos` when as many blanks end the text; else
// nothing. `pos` stays.
void FieldPaste(std::string& text, int& pos, const std::string& cut_buffer);
// To the start of the word on the left (at least one position) / of the
// next word (or to `len`).
void FieldWordLeft(const std::string& text, int len, int& pos, std::string_view separators);
void FieldWordRight(const std::string& text, int len, int& pos, std::string_view separators);
// Cuts from the cursor to the end of the word (on blanks: up to the next
// non-blank; on a separator: that one character) into `cut_buffer`.
void FieldDeleteWord(std::string& text, int len, int& pos, std::string& cut_buffer,
                     std::string_view separators);
// Home: to the first non-blank, from there to position 1. End: behind the
// last non-blank (onto it at the field's end), from there to `len`.
void FieldHome(const std::string& text, int len, int& pos);
void FieldEnd(const std::string& text, int len, int& pos);
// Switches between insert (1) and overwrite (0) mode and shows the mode's
// cursor shape.
void ToggleInsertMode(ScreenLibrary& lib, int& insert);

}  // namespace vk
