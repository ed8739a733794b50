/*
 * Edits one line of text in a fixed-width field on the cell screen. InputBox draws a framed box
 * and hands its field to EditField, whose loop paints the text, reads a key and passes it to
 * FieldTypeChar or FieldCommand. FieldCommand looks the key up in a table, tries MoveInField and,
 * if that declines, ChangeField. Text, position, mode and cut buffer belong to the callers and
 * travel by reference, so nothing is kept here between calls. The field routines count on a text
 * padded to `len`, which EditField sees to before the first key.
 */
#include "common/editor.h"

#include <algorithm>

#include "common/strings.h"

namespace vk {
namespace {

// The character at 1-based position `pos`; a blank outside the text.
unsigned char At(const std::string& text, int pos) {
  // With a blank for both ends, the word moves can look at `pos - 1` without a check of their own,
  // and a short text reads as if it were padded.
  if (pos < 1 || pos > static_cast<int>(text.size())) return ' ';
  return static_cast<unsigned char>(text[static_cast<size_t>(pos - 1)]);
}

// The byte goes back to char so that codes from 128 up compare equal to the characters of the
// view.
bool IsSeparator(std::string_view separators, unsigned char c) {
  return separators.find(static_cast<char>(c)) != std::string_view::npos;
}

bool Contains(std::string_view set, unsigned char c) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

// Copies the text before blanking it. The buffer keeps the trailing blanks: from a field of 10 it
// holds 10 characters, so FieldPaste takes it back only into a field that is blank throughout.
void CutLine(std::string& text, int len, int& pos, std::string& cut_buffer) {
  cut_buffer = text;
  pos = 1;
  text = std::string(static_cast<size_t>(len), ' ');
}

// The commands in the order they are looked up; the first match wins.
enum class Command {
  kToggle,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kDel,
  kBackspace,
  kWordRight,
  kWordLeft,
  kPaste,
  kDeleteWord,
  kCutLine
};

struct CommandKey {
  unsigned char ch;
  Command command;
  bool modifies;  // sets Modified after it ran
};

// Case matters: 'S' is Del, 's' is Ctrl-Left. A new command also needs a case in MoveInField or
// ChangeField, or its key is found but does no editing.
constexpr CommandKey kCommandKeys[] = {
    {'R', Command::kToggle, false},   {'M', Command::kRight, false},
    {'K', Command::kLeft, false},     {'G', Command::kHome, false},
    {'O', Command::kEnd, false},      {'S', Command::kDel, true},
    {8, Command::kBackspace, true},   {'t', Command::kWordRight, false},
    {'s', Command::kWordLeft, false}, {3, Command::kPaste, false},
    {20, Command::kDeleteWord, true}, {25, Command::kCutLine, true},
};

}  // namespace

void FieldTypeChar(std::string& text, unsigned char ch, int len, int& pos, int insert) {
  if (pos < 1 || pos > len) return;
  if (insert == 0) {
    if (pos <= static_cast<int>(text.size()))
      text[static_cast<size_t>(pos - 1)] = static_cast<char>(ch);
  } else {
    // Only a blank at the end can make room: a full field takes nothing.
    if (text.empty() || text.back() != ' ') return;
    text = InsertChars(text, std::string(1, static_cast<char>(ch)), pos, 1);
  }
  // At `len` the cursor stays, so in overwrite mode further characters keep replacing the last
  // one.
  if (pos < len) ++pos;
}

void FieldBackspace(std::string& text, int len, int& pos) {
  (void)len;
  if (pos <= 1) return;
  // Deletes at `pos - 1` while `pos` still has its old value; the cursor then follows the text to
  // the left.
  text = DeleteChars(text, pos - 1, 1, 1);
  --pos;
}

void FieldDelete(std::string& text, int len, int& pos) {
  (void)len;
  if (pos < 1) return;
  text = DeleteChars(text, pos, 1, 1);
}

void FieldPaste(std::string& text, int& pos, const std::string& cut_buffer) {
  const size_t n = cut_buffer.size();
  // Must come before the loop: the sizes are unsigned, and `text.size() - n` would wrap around for
  // a longer buffer.
  if (n > text.size()) return;
  for (size_t i = text.size() - n; i < text.size(); ++i)
    if (text[i] != ' ') return;
  if (pos < 1) return;
  text = InsertChars(text, cut_buffer, pos, 1);
}

void FieldWordLeft(const std::string& text, int len, int& pos, std::string_view separators) {
  (void)len;
  for (;;) {
    if (pos <= 1) return;
    --pos;
    if (pos == 1) return;
    // A word starts where a non-separator follows a separator. With a blank as separator, "ab cd"
    // takes the cursor from 5 to 4, and from 4 to 1, where the test above ends the search.
    if (!IsSeparator(separators, At(text, pos)) && IsSeparator(separators, At(text, pos - 1)))
      return;
  }
}

void FieldWordRight(const std::string& text, int len, int& pos, std::string_view separators) {
  for (;;) {
    if (pos >= len) return;
    ++pos;
    // The same word start as in FieldWordLeft, tested after the step: in "ab cd" position 1 leads
    // to 4, and a cursor already on a word start moves on from it.
    if (!IsSeparator(separators, At(text, pos)) && IsSeparator(separators, At(text, pos - 1)))
      return;
  }
}

void FieldDeleteWord(std::string& text, int len, int& pos, std::string& cut_buffer,
                     std::string_view separators) {
  if (pos < 1 || pos > len) return;
  int i = pos;
  if (At(text, pos) == ' ') {
    while (i < len && At(text, i) == ' ') ++i;
  } else {
    while (i < len && !IsSeparator(separators, At(text, i))) ++i;
  }
  // Neither loop moved: the cursor is on a separator other than a blank, or at `len`. One
  // character is cut, so the command still has an effect there.
  if (i == pos) i = pos + 1;
  // The start is held to the text's size because substr throws beyond it. In "ab cd" at position
  // 1, `i` stops at 3 and "ab" is cut.
  cut_buffer =
      text.substr(static_cast<size_t>(std::min<int>(pos - 1, static_cast<int>(text.size()))),
                  static_cast<size_t>(i - pos));
  text = DeleteChars(text, pos, i - pos, 1);
}

void FieldHome(const std::string& text, int len, int& pos) {
  const int old = pos;
  pos = 1;
  while (pos < len && At(text, pos) == ' ') ++pos;
  // The cursor was already on the first non-blank: in "  ab" Home goes from 4 to 3, and pressed
  // again from 3 to 1.
  if (pos == old) pos = 1;
}

void FieldEnd(const std::string& text, int len, int& pos) {
  const int old = pos;
  pos = len;
  while (pos > 1 && At(text, pos) == ' ') --pos;
  if (pos == old) pos = len;
  // Steps off the last character so that typing continues the text: in "ab" padded to 5, End from
  // position 1 finds 2 and stops at 3. At `len` there is no further position.
  if (pos < len) ++pos;
}

void ToggleInsertMode(ScreenLibrary& lib, int& insert) {
  // A value other than 1 counts as overwrite here and becomes 1.
  if (insert == 1) {
    insert = 0;
    lib.screen.SetCursorShape(lib.CursorShapes[1]);
  } else {
    insert = 1;
    lib.screen.SetCursorShape(lib.CursorShapes[0]);
  }
}

namespace {

// The command of `key`, or null when it is none of the field's keys.
const CommandKey* FindCommandKey(unsigned char key) {
  for (const CommandKey& c : kCommandKeys)
    if (c.ch == key) return &c;
  return nullptr;
}

// The commands that move the cursor or switch the insert mode; false for a
// command that changes the text.
bool MoveInField(ScreenLibrary& lib, Command command, const std::string& text, int len, int& pos,
                 int& insert) {
  std::string_view seps = lib.SeparatorChars;
  switch (command) {
    case Command::kToggle:
      ToggleInsertMode(lib, insert);
      return true;
    case Command::kRight:
      if (pos < len) ++pos;
      return true;
    case Command::kLeft:
      if (pos > 1) --pos;
      return true;
    case Command::kHome:
      FieldHome(text, len, pos);
      return true;
    case Command::kEnd:
      FieldEnd(text, len, pos);
      return true;
    case Command::kWordRight:
      FieldWordRight(text, len, pos, seps);
      return true;
    case Command::kWordLeft:
      FieldWordLeft(text, len, pos, seps);
      return true;
    // Tells FieldCommand to hand the command to ChangeField.
    default:
      return false;
  }
}

// The commands that change the text: deleting, pasting and cutting.
void ChangeField(ScreenLibrary& lib, Command command, std::string& text, int len, int& pos,
                 std::string& cut_buffer) {
  std::string_view seps = lib.SeparatorChars;
  switch (command) {
    case Command::kDel:
      FieldDelete(text, len, pos);
      break;
    case Command::kBackspace:
      FieldBackspace(text, len, pos);
      break;
    case Command::kPaste:
      FieldPaste(text, pos, cut_buffer);
      break;
    case Command::kDeleteWord:
      FieldDeleteWord(text, len, pos, cut_buffer, seps);
      break;
    case Command::kCutLine:
      CutLine(text, len, pos, cut_buffer);
      break;
    default:
      break;
  }
}

}  // namespace

void FieldCommand(ScreenLibrary& lib, unsigned char key, std::string& text, int len, int& pos,
                  int& modified, int& insert, std::string& cut_buffer) {
  const CommandKey* found = FindCommandKey(key);
  if (!found) return;
  if (!MoveInField(lib, found->command, text, len, pos, insert))
    ChangeField(lib, found->command, text, len, pos, cut_buffer);
  // Depends on the command alone, not on whether the text differs: Backspace at position 1 sets it
  // too.
  if (found->modifies) modified = 1;
}

void EditField(ScreenLibrary& lib, std::string& text, int col, int row, int len,
               std::string_view allowed, std::string_view exitkeys, int& insert, int attr,
               std::string& key, int& modified) {
  if (len < 1) len = 1;
  // A text longer than its field is cut to it: the field never grows.
  if (static_cast<int>(text.size()) > len) text.resize(static_cast<size_t>(len));
  text = PadRight(text, len);
  modified = 0;
  int pos = 1;
  bool first_key = true;
  // The blank stands for "no exit key yet" and lets the loop start. `exitkeys` must therefore
  // contain no blank.
  key.assign(1, ' ');
  // Lives as long as this call, so text cut in one field cannot be pasted in the next.
  std::string cut_buffer;
  lib.screen.SetCursorShape(insert != 0 ? lib.CursorShapes[0] : lib.CursorShapes[1]);
  // The lambda holds `text` by reference and so paints the current content whenever it runs.
  ScreenLayer layer(lib, [&] { FastPrint(lib.screen, col, row, text, attr); });
  while (!(key.size() == 1 && exitkeys.find(key[0]) != std::string_view::npos)) {
    FastPrint(lib.screen, col, row, text, attr);
    lib.screen.SetCursor(col + pos - 1, row);
    lib.screen.ShowCursor(true);
    int flag;
    ReadKey(lib, key, flag);
    lib.screen.ShowCursor(false);
    // The input has ended: there is no exit key to wait for.
    if (key.empty()) break;
    const unsigned char ch = static_cast<unsigned char>(key[0]);
    const bool typed = flag == 0 && Contains(allowed, ch);
    if (first_key) {
      first_key = false;
      // Blanked before FieldTypeChar runs, so insert mode finds room even if the old content
      // filled the field. `pos` is still 1.
      if (typed) text = std::string(static_cast<size_t>(len), ' ');
    }
    if (typed) {
      FieldTypeChar(text, ch, len, pos, insert);
      modified = 1;
      // Clears the typed character, which would end the loop if it were in `exitkeys` as well.
      key.assign(1, ' ');
    } else {
      // An exit key passes through here too before the loop test sees it; if it is also in the
      // command table, its command is carried out first.
      FieldCommand(lib, ch, text, len, pos, modified, insert, cut_buffer);
    }
  }
  text = TrimRight(text);
  lib.screen.SetCursorShape(lib.CursorShapes[0]);
}

void InputBox(ScreenLibrary& lib, const std::vector<std::string>& lines, int count,
              std::string_view prompt, std::string& text, int len, std::string_view allowed,
              std::string_view exitkeys, std::string& key) {
  // Comes first because the height and both loops over `lines` rely on `count` being within the
  // vector.
  count = std::clamp(count, 0, static_cast<int>(lines.size()));
  const int plen = static_cast<int>(prompt.size());
  const int h = count + 5;
  int longest = 0;
  for (int i = 0; i < count; ++i)
    longest = std::max(longest, static_cast<int>(lines[static_cast<size_t>(i)].size()));
  const int w = std::max(plen + len + 3, longest) + 4;
  const int x = 40 - w / 2;
  const int y = 22 - h;
  // Must precede the first paint, since RestoreWindow below brings back this same rectangle.
  SaveWindow(lib, x, y, w, h);
  {
    auto paint = [&] {
      DrawFrame(lib, x, y, w, h, 112, 1);
      DrawFrame(lib, x + plen + 3, y + 1, len + 2, 3, 112, 3);
      FastPrint(lib.screen, x + 2, y + 2, prompt, 112);
      for (int i = 1; i <= count; ++i)
        FastPrint(lib.screen, x + 2, y + 3 + i, lines[static_cast<size_t>(i - 1)], 112);
    };
    ScreenLayer layer(lib, paint);
    paint();
    int insert = 0;
    int modified = 0;
    EditField(lib, text, x + plen + 4, y + 2, len, allowed, exitkeys, insert, 7, key, modified);
    RestoreWindow(lib, x, y, w, h);
  }
}

}  // namespace vk
