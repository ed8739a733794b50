/*
 * Checks the editing of a one-line text field, from a single command key up to the framed input
 * box, on a virtual screen fed with scripted keys. The FieldCommand tests pass text, cursor, mode
 * and cut buffer by reference, so what one key leaves is what the next key starts from. The
 * EditField and InputBox tests queue their keys before the call, since the call runs until an exit
 * key or the end of the input. The screen keeps a frame for each wait for a key: the frames show
 * what stood there during editing, the screen itself what is left afterwards. Field positions and
 * screen coordinates count from 1.
 */
#include "common/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/strings.h"
#include "tests/screen_fixture.h"

namespace vk {
namespace {

using test::VirtualScreen;

// The cursor keys and Ctrl with an arrow are given by the second byte of the PC's two-byte key
// codes, so they coincide with letters: Right is 'M'. The other control keys are their ASCII
// codes, Ctrl-Y being 25 as the 25th letter. FieldCommand gets only this one byte and can't tell
// Right from a typed M; its caller has to decide first whether a byte is text.
constexpr unsigned char kIns = 'R', kRight = 'M', kLeft = 'K', kHome = 'G', kEnd = 'O', kDel = 'S',
                        kBksp = 8, kCtrlRight = 't', kCtrlLeft = 's', kCtrlC = 3, kCtrlT = 20,
                        kCtrlY = 25;

// Field commands one after the other on a field of width `len`.
TEST(FieldCommand, KeyTable) {
  // The End cases hold the least obvious rule: the cursor goes behind the last character, but from
  // that character itself to len. With "abc" in 12 columns, 1 goes to 4, 3 goes to 12 and 4 stays.
  // A blank field behaves as if its last character were at 1: from 1 to 12, from 5 to 2. In a full
  // field the target is held at len.
  struct Case {
    const char* name;
    std::string text;  // padded to len
    int len, pos;
    std::vector<unsigned char> keys;
    // Padded to len before the comparison, like the start text.
    std::string want_text;
    int want_pos;
    // Compared exactly, blanks included: Ctrl-Y on "Hallo Welt" in 12 columns cuts all 12
    // characters, the two trailing blanks too. Ctrl-T stops short of the field's last character
    // unless it starts there: "abcdef" at 4 gives "de" and leaves the f, at 6 it gives "f".
    std::string want_cut;
    // Tells that an editing key was taken, not that the text differs: Backspace at 1 sets it
    // although nothing changes. Cursor moves and a paste with an empty cut leave it at 0.
    int want_modified;
  } cases[] = {
      {"Right", "abc", 5, 1, {kRight}, "abc", 2, "", 0},
      {"Right stops at len", "abc", 5, 5, {kRight}, "abc", 5, "", 0},
      {"Left", "abc", 5, 3, {kLeft}, "abc", 2, "", 0},
      {"Left stops at 1", "abc", 5, 1, {kLeft}, "abc", 1, "", 0},
      {"Home to first non-blank", "  abc", 12, 1, {kHome}, "  abc", 3, "", 0},
      {"Home again to 1", "  abc", 12, 1, {kHome, kHome}, "  abc", 1, "", 0},
      {"Home from the middle", "  abc", 12, 5, {kHome}, "  abc", 3, "", 0},
      {"End behind the last character", "abc", 12, 1, {kEnd}, "abc", 4, "", 0},
      {"End on the last character goes to len", "abc", 12, 3, {kEnd}, "abc", 12, "", 0},
      {"End behind the last character stays there", "abc", 12, 4, {kEnd}, "abc", 4, "", 0},
      {"End twice from the start", "abc", 12, 1, {kEnd, kEnd}, "abc", 4, "", 0},
      {"End from the middle", "abc def", 12, 2, {kEnd}, "abc def", 8, "", 0},
      {"End in a full field", "abcde", 5, 1, {kEnd}, "abcde", 5, "", 0},
      {"End on blanks from 1", "", 12, 1, {kEnd}, "", 12, "", 0},
      {"End on blanks from 5", "", 12, 5, {kEnd}, "", 2, "", 0},
      {"Del in the middle", "abcd", 6, 2, {kDel}, "acd", 2, "", 1},
      {"Del at the last position", "abcdef", 6, 6, {kDel}, "abcde ", 6, "", 1},
      {"Backspace", "abcd", 6, 3, {kBksp}, "acd", 2, "", 1},
      {"Backspace at 1 does nothing but counts", "abcd", 6, 1, {kBksp}, "abcd", 1, "", 1},
      {"Ctrl-Right to the next word", "abc,def", 12, 1, {kCtrlRight}, "abc,def", 5, "", 0},
      {"Ctrl-Left back", "abc,def", 12, 5, {kCtrlLeft}, "abc,def", 1, "", 0},
      {"Ctrl-Right to len without a further word", "abc", 6, 1, {kCtrlRight}, "abc", 6, "", 0},
      {"Ctrl-Right over several separators", "ab, .cd", 12, 1, {kCtrlRight}, "ab, .cd", 6, "", 0},
      {"Ctrl-Left from inside a word", "ab cdef", 12, 6, {kCtrlLeft}, "ab cdef", 4, "", 0},
      {"Ctrl-Left at 1 stays", "abc", 12, 1, {kCtrlLeft}, "abc", 1, "", 0},
      {"Ctrl-T cuts a word", "foo bar", 12, 1, {kCtrlT}, " bar", 1, "foo", 1},
      {"Ctrl-T then Ctrl-C pastes it back",
       "foo bar",
       12,
       1,
       {kCtrlT, kCtrlC},
       "foo bar",
       1,
       "foo",
       1},
      {"Ctrl-T on blanks", "a   b", 12, 2, {kCtrlT}, "ab", 2, "   ", 1},
      {"Ctrl-T on a separator", "a,b", 12, 2, {kCtrlT}, "ab", 2, ",", 1},
      {"Ctrl-T keeps the field's last character", "abcdef", 6, 4, {kCtrlT}, "abcf", 4, "de", 1},
      {"Ctrl-T on the last character", "abcdef", 6, 6, {kCtrlT}, "abcde", 6, "f", 1},
      {"Ctrl-Y cuts the line", "Hallo Welt", 12, 7, {kCtrlY}, "", 1, "Hallo Welt  ", 1},
      {"Ctrl-Y then Ctrl-C undoes",
       "Hallo Welt",
       12,
       7,
       {kCtrlY, kCtrlC},
       "Hallo Welt",
       1,
       "Hallo Welt  ",
       1},
      {"Ctrl-T to the field's end keeps its last character",
       "foo bar",
       7,
       5,
       {kCtrlT},
       "foo r",
       5,
       "ba",
       1},
      {"Ctrl-C with an empty cut", "abc", 6, 2, {kCtrlC}, "abc", 2, "", 0},
      {"other keys do nothing", "abc", 6, 2, {'x', 'H', 'P', 27, 13}, "abc", 2, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen v;
    std::string text = PadRight(c.text, c.len);
    int pos = c.pos, modified = 0, insert = 0;
    std::string cut;
    // The cut must outlive the key that filled it. Ctrl-T on "foo bar" leaves " bar" and the cut
    // "foo"; Ctrl-C then puts it back at 1, and the cut still holds "foo" for a further paste.
    for (unsigned char k : c.keys) FieldCommand(v.lib, k, text, c.len, pos, modified, insert, cut);
    EXPECT_EQ(text, PadRight(c.want_text, c.len));
    // Deleting has to refill the field with blanks from the right: "abcdef" without its last
    // character is "abcde ", still six long.
    EXPECT_EQ(static_cast<int>(text.size()), c.len);
    EXPECT_EQ(pos, c.want_pos);
    EXPECT_EQ(cut, c.want_cut);
    EXPECT_EQ(modified, c.want_modified);
  }
}

// CursorShapes[0] belongs to insert mode and CursorShapes[1] to overwrite mode; the shape has to
// change together with the flag.
TEST(FieldCommand, InsertTogglesModeAndCursorShape) {
  VirtualScreen v;
  std::string text = PadRight("", 5), cut;
  int pos = 1, modified = 0, insert = 0;
  FieldCommand(v.lib, kIns, text, 5, pos, modified, insert, cut);
  EXPECT_EQ(insert, 1);
  EXPECT_EQ(v.screen().cursor_shape(), v.lib.CursorShapes[0]);
  FieldCommand(v.lib, kIns, text, 5, pos, modified, insert, cut);
  EXPECT_EQ(insert, 0);
  EXPECT_EQ(v.screen().cursor_shape(), v.lib.CursorShapes[1]);
  insert = 7;  // any value but 1 counts as overwrite for the toggle
  ToggleInsertMode(v.lib, insert);
  EXPECT_EQ(insert, 1);
  // Changing the mode is no edit of the text.
  EXPECT_EQ(modified, 0);
}

// A paste is done whole or not at all, so no character is pushed out of the field. "ab    " has
// four blanks at its end, enough for "xyz" at 2: a, xyz, b and one blank left. "abcd  " has two,
// one too few, and stays as it is.
TEST(FieldPaste, NeedsAsManyBlanksAtTheEnd) {
  struct Case {
    const char* name;
    std::string text;
    int pos;
    std::string cut;
    std::string want;
  } cases[] = {
      {"room", "ab    ", 2, "xyz", "axyzb "},
      {"exactly enough room", "abc   ", 1, "xyz", "xyzabc"},
      {"one blank short", "abcd  ", 1, "xyz", "abcd  "},
      {"full field", "abcdef", 3, "x", "abcdef"},
      {"whole line into blanks", "      ", 1, "abcdef", "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    int pos = c.pos;
    // No width is passed: the size of the text is the width, which is why the cases spell out
    // their blanks.
    FieldPaste(text, pos, c.cut);
    EXPECT_EQ(text, c.want);
    // The cursor stays on the first pasted character, whether or not the paste had room.
    EXPECT_EQ(pos, c.pos);
  }
}

// Both modes move the cursor on by one but never beyond len, so typing at 5 of 5 stays at 5.
// Insert needs a blank in the last column to give up: "abc  " at 2 becomes "axbc ", while the full
// "abcde" refuses the key and the cursor does not move either.
TEST(FieldTypeChar, Modes) {
  struct Case {
    const char* name;
    std::string text;
    int len, pos, insert;
    std::string want;
    int want_pos;
  } cases[] = {
      {"overwrite replaces", "abc", 5, 2, 0, "axc  ", 3},
      {"overwrite at len replaces, cursor stays", "abcde", 5, 5, 0, "abcdx", 5},
      {"insert moves the rest right", "abc", 5, 2, 1, "axbc ", 3},
      {"insert into a full field does nothing", "abcde", 5, 2, 1, "abcde", 2},
      {"insert at len", "abcd", 5, 5, 1, "abcdx", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = PadRight(c.text, c.len);
    int pos = c.pos;
    FieldTypeChar(text, 'x', c.len, pos, c.insert);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(pos, c.want_pos);
  }
}

// EditField with scripted keys: the text returned, the exit key, and the
// cursor as shown at the last wait for a key.
TEST(EditField, Keys) {
  // The first key decides about the old content: a typed character replaces it, a command keeps it
  // for editing. What counts as a command depends on the allowed set: with digits only, 'M' is no
  // text and acts as Right, so "M9" turns "123" into "193". Ctrl-Y stays a command even when its
  // code is in the set.
  struct Case {
    const char* name;
    std::string text;
    int len;
    std::string allowed;  // empty: the keyboard characters
    int insert;
    const char* keys;
    std::string want_text;
    // Empty when the input ran out before an exit key came.
    std::string want_key;
    // Also 1 for a typed key that a full field refused, with the text unchanged.
    int want_modified;
    int want_last_cursor;  // field position of the cursor at the last wait
  } cases[] = {
      {"first typed key replaces the content", "Hallo", 12, "", 0, "x{Enter}", "x", "\r", 1, 2},
      {"first command key keeps it", "Hallo", 12, "", 0, "{Right}{Enter}", "Hallo", "\r", 0, 2},
      {"Enter at once", "Hallo", 12, "", 0, "{Enter}", "Hallo", "\r", 0, 1},
      {"Esc ends too", "Hallo", 12, "", 0, "ab{Esc}", "ab", "\x1b", 1, 3},
      {"typing after a move overwrites", "Hallo", 12, "", 0, "{End}!{Enter}", "Hallo!", "\r", 1, 7},
      {"insert mode", "Hallo", 12, "", 1, "{Right}{Right}XY{Enter}", "HaXYllo", "\r", 1, 5},
      {"insert into a full field", "abcdef", 6, "", 1, "{Right}x{Enter}", "abcdef", "\r", 1, 2},
      {"Insert key switches to insert", "Hallo", 12, "", 0, "{Ins}{Right}x{Enter}", "Hxallo", "\r",
       1, 3},
      {"Ctrl-Y then Ctrl-C", "Hallo Welt", 12, "", 0, "{End}{Ctrl-Y}{Ctrl-C}{Enter}", "Hallo Welt",
       "\r", 1, 1},
      {"plain M in a digits-only field moves right", "123", 5, "0123456789", 0, "M9{Enter}", "193",
       "\r", 1, 3},
      {"Ctrl key in the allowed set is a command", "abc", 5, std::string(1, '\x19') + "abc", 0,
       "{Ctrl-Y}{Enter}", "", "\r", 1, 1},
      {"Backspace", "Hallo", 12, "", 0, "{End}{Bksp}{Bksp}{Enter}", "Hal", "\r", 1, 4},
      {"input ends without exit key", "Hallo", 12, "", 0, "{Right}", "Hallo", "", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen v;
    v.PushKeys(c.keys);
    std::string text = c.text, key;
    // Starts at a value no case expects, so the cases that want 0 show that EditField sets the
    // flag itself.
    int insert = c.insert, modified = -1;
    const std::string allowed = c.allowed.empty() ? v.lib.KeyboardChars : c.allowed;
    EditField(v.lib, text, 10, 5, c.len, allowed, "\x1b\r", insert, 7, key, modified);
    // The text comes back without the padding of the field: "Hallo" from 12 columns is five
    // characters long.
    EXPECT_EQ(text, c.want_text);
    EXPECT_EQ(key, c.want_key);
    EXPECT_EQ(modified, c.want_modified);
    // Stops here if there was no wait, as back() of an empty vector is undefined.
    ASSERT_FALSE(v.frames().empty());
    const CellScreen& last = v.frames().back();
    // Field position 1 lies on column 10, so position 2 is column 11.
    EXPECT_EQ(last.cursor_col(), 10 + c.want_last_cursor - 1);
    EXPECT_EQ(last.cursor_row(), 5);
    EXPECT_TRUE(last.cursor_visible());
    // The cursor is shown only for the editing; on return it is hidden and has shape 0, even after
    // overwrite mode, which waits with shape 1.
    EXPECT_FALSE(v.screen().cursor_visible());
    EXPECT_EQ(v.screen().cursor_shape(), v.lib.CursorShapes[0]);
    // All scripted keys were used, so the call did not end before its exit key.
    EXPECT_EQ(v.keys.Remaining(), 0u);
  }
}

// Four keys make four waits, and each frame shows the effect of the keys before it: the old text
// first, then "a" alone, as the first typed key has replaced "Hallo".
TEST(EditField, FieldIsPrintedBeforeEveryKey) {
  VirtualScreen v;
  v.PushKeys("ab{Home}{Enter}");
  std::string text = "Hallo", key;
  int insert = 0, modified = 0;
  EditField(v.lib, text, 20, 3, 8, v.lib.KeyboardChars, "\r", insert, 0x1F, key, modified);
  const std::vector<std::string> want = {"Hallo   ", "a       ", "ab      ", "ab      "};
  ASSERT_EQ(v.frames().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(VirtualScreen::TextOf(v.frames()[i], 20, 3, 8), want[i]);
    EXPECT_EQ(CellAttr(v.frames()[i].At(20, 3)), 0x1F);
    EXPECT_EQ(CellAttr(v.frames()[i].At(27, 3)), 0x1F);
    // The field covers columns 20 to 27; the colour must not run into the column behind it.
    EXPECT_EQ(CellAttr(v.frames()[i].At(28, 3)), 7);
  }
  EXPECT_EQ(v.frames()[3].cursor_col(), 20);  // Home on "ab" at 3 goes to 1
}

// The first wait must already show the shape of the mode passed in, and each Ins must be visible
// at the next wait: from overwrite, shapes 1, 0, 1.
TEST(EditField, CursorShapeFollowsTheMode) {
  struct Case {
    const char* name;
    int insert;
    const char* keys;
    std::vector<int> shapes;  // index into CursorShapes at each wait
  } cases[] = {
      {"overwrite", 0, "{Enter}", {1}},
      {"insert", 1, "{Enter}", {0}},
      {"toggled", 0, "{Ins}{Ins}{Enter}", {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen v;
    v.PushKeys(c.keys);
    std::string text, key;
    int insert = c.insert, modified = 0;
    EditField(v.lib, text, 1, 1, 5, v.lib.KeyboardChars, "\r", insert, 7, key, modified);
    ASSERT_EQ(v.frames().size(), c.shapes.size());
    for (size_t i = 0; i < c.shapes.size(); ++i)
      EXPECT_EQ(v.frames()[i].cursor_shape(), v.lib.CursorShapes[static_cast<size_t>(c.shapes[i])])
          << i;
  }
}

TEST(InputBox, Geometry) {
  VirtualScreen v;
  v.FillPattern();
  // A copy, as the box is about to draw over these cells; the pattern makes a cell that is not
  // restored stand out.
  const std::vector<Cell> start(v.screen().cells().begin(), v.screen().cells().end());
  v.PushKeys("Fido{Enter}");
  std::string text = "alt", key;
  InputBox(v.lib, {"Suche ab aktueller Position!"}, 1, "Suche nach:", text, 12, v.lib.KeyboardChars,
           "\x1b\r", key);
  EXPECT_EQ(text, "Fido");
  EXPECT_EQ(key, "\r");
  // Closing the box has to bring back the whole screen, not just the text beneath the field.
  EXPECT_TRUE(std::equal(start.begin(), start.end(), v.screen().cells().begin()));
  EXPECT_EQ(v.lib.WindowDepth, 1);

  // The box as first shown: 32 x 6 at columns 24 to 55 of rows 16 to 21.
  ASSERT_FALSE(v.frames().empty());
  // The first frame is taken before a key is read, so the field still holds "alt".
  const CellScreen& f = v.frames().front();
  // The width of 32 comes from the message: prompt 11, a gap and the framed field 14 make 26, less
  // than its 28 characters, and 4 columns are added for border and margin.
  auto row = [&](int r) { return VirtualScreen::TextOf(f, 24, r, 32); };
  EXPECT_EQ(row(16), Cp("╓──────────────────────────────╖"));
  EXPECT_EQ(row(17), Cp("║             ┌────────────┐   ║"));
  EXPECT_EQ(row(18), Cp("║ Suche nach: │alt         │   ║"));
  EXPECT_EQ(row(19), Cp("║             └────────────┘   ║"));
  EXPECT_EQ(row(20), Cp("║ Suche ab aktueller Position! ║"));
  EXPECT_EQ(row(21), Cp("╙──────────────────────────────╜"));
  // The cells next to the box at its left, right, top and bottom keep the pattern. The array
  // counts from 0, row after row of 80, so column 23 of row 18 is index 17 * 80 + 22.
  EXPECT_EQ(f.At(23, 18), start[17 * 80 + 22]);
  EXPECT_EQ(f.At(56, 18), start[17 * 80 + 55]);
  EXPECT_EQ(f.At(30, 15), start[14 * 80 + 29]);
  EXPECT_EQ(f.At(30, 22), start[21 * 80 + 29]);
  // The prompt at column 26 of row 18, the field at columns 39 to 50 in
  // light grey on black, the box black on light grey.
  EXPECT_EQ(VirtualScreen::TextOf(f, 26, 18, 11), "Suche nach:");
  EXPECT_EQ(VirtualScreen::TextOf(f, 26, 20, 28), "Suche ab aktueller Position!");
  // Columns 38 and 51 are the field's frame and keep the box's colour; just the 12 columns between
  // them have the field's.
  EXPECT_EQ(CellAttr(f.At(38, 18)), 112);
  for (int c = 39; c <= 50; ++c) EXPECT_EQ(CellAttr(f.At(c, 18)), 7) << c;
  EXPECT_EQ(CellAttr(f.At(51, 18)), 112);
  EXPECT_EQ(CellAttr(f.At(26, 18)), 112);
  EXPECT_EQ(f.cursor_col(), 39);
  EXPECT_EQ(f.cursor_row(), 18);
  EXPECT_EQ(f.cursor_shape(), v.lib.CursorShapes[1]);  // overwrite mode
}

// Here, too, a message sets the width, its 25 characters exceeding the 21 of prompt, gap and
// framed field. The second message makes the box one row higher than with one.
TEST(InputBox, WidthFromPromptAndField) {
  VirtualScreen v;
  v.PushKeys("{Esc}");
  std::string text = "N", key;
  InputBox(v.lib, {"Arealiste wurde ge\x84ndert!", "\x8enderung verwerfen?"}, 2,
           "Verwerfen (J/N) ?", text, 1, v.lib.KeyboardChars, "\x1b\r", key);
  EXPECT_EQ(key, "\x1b");
  // Leaving with Esc returns the text as it was passed in; the caller tells the two exits apart by
  // the key.
  EXPECT_EQ(text, "N");
  // w = max(17 + 1 + 3, 25) + 4 = 29, h = 7: x = 26, y = 15.
  const CellScreen& f = v.frames().front();
  EXPECT_EQ(VirtualScreen::TextOf(f, 26, 15, 29), Cp("╓───────────────────────────╖"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 26, 16, 29), Cp("║                   ┌─┐     ║"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 26, 21, 29), Cp("╙───────────────────────────╜"));
  EXPECT_EQ(VirtualScreen::TextOf(f, 28, 17, 17), "Verwerfen (J/N) ?");
  // The prompt fills columns 28 to 44, then come a gap and the frame, which puts the one-character
  // field on column 47.
  EXPECT_EQ(VirtualScreen::TextOf(f, 47, 17, 1), "N");
  EXPECT_EQ(VirtualScreen::TextOf(f, 28, 19, 25), "Arealiste wurde ge\x84ndert!");
  EXPECT_EQ(VirtualScreen::TextOf(f, 28, 20, 19), "\x8enderung verwerfen?");
}

}  // namespace
}  // namespace vk
