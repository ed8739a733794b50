// A virtual full screen for the tests: a ScreenLibrary on an 80 x 50 cell
// screen without a terminal, keys from a script, and the screen read back
// as text and attributes. Keys are written as plain characters with named
// keys in braces:
//   {Up} {Down} {Left} {Right} {PgUp} {PgDn} {Home} {End} {Ins} {Del}
//   {CtrlLeft} {CtrlRight} {Enter} {Esc} {Bksp} {Ctrl-A} .. {Ctrl-Z} {{
// Control characters in the text count as typed with Ctrl; bytes of 128 and
// above are plain keys (the text is CP437). Every wait for a key records
// the picture as it was shown then (frames(), shown()), so that a modal box
// can be checked while it waits.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/cp437.h"
#include "common/host/keys.h"
#include "common/video.h"
#include "common/windows.h"

namespace vk::test {

class VirtualScreen {
 public:
  explicit VirtualScreen(int rows = 50, DisplayType display = DisplayType::kColour)
      : lib(keys, &recorder_, rows, display) {}

 private:
  // The pictures shown at each wait for a key.
  struct Recorder : ScreenOutput {
    std::vector<CellScreen> frames;
    void Present(const CellScreen& s) override { frames.push_back(s); }
  };
  Recorder recorder_;

 public:
  // Declared before the library: it holds a reference to them.
  ScriptedKeys keys;
  ScreenLibrary lib;

  // Every picture shown so far (one per wait for a key), and the last one
  // (the current screen when nothing was shown yet).
  const std::vector<CellScreen>& frames() const { return recorder_.frames; }
  const CellScreen& shown() const {
    return recorder_.frames.empty() ? lib.screen : recorder_.frames.back();
  }
  // `width` characters (CP437) from (col, row) of a picture.
  static std::string TextOf(const CellScreen& s, int col, int row, int width) {
    std::string t;
    for (int c = col; c < col + width; ++c) t += static_cast<char>(CellChar(s.At(c, row)));
    return t;
  }

  CellScreen& screen() { return lib.screen; }

  // Appends keys in the notation above.
  void PushKeys(std::string_view script) {
    for (size_t i = 0; i < script.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(script[i]);
      if (c != '{') {
        keys.Push(c >= 128 ? Key{c, false, false} : PlainKey(c));
        continue;
      }
      if (i + 1 < script.size() && script[i + 1] == '{') {
        keys.Push(PlainKey('{'));
        ++i;
        continue;
      }
      const size_t close = script.find('}', i);
      if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name");
      PushNamed(script.substr(i + 1, close - i - 1));
      i = close;
    }
  }

  // The 80 characters (CP437) of `row`.
  std::string ScreenText(int row) const { return TextOf(lib.screen, 1, row, CellScreen::kColumns); }
  // The same as UTF-8, for readable expectations.
  std::string ScreenUtf8(int row) const { return Utf8FromCp437(ScreenText(row)); }
  // `width` characters (CP437) from (col, row).
  std::string TextAt(int col, int row, int width) const {
    return TextOf(lib.screen, col, row, width);
  }
  // The same from the picture last shown.
  std::string ShownText(int col, int row, int width) const {
    return TextOf(shown(), col, row, width);
  }
  int ShownAttr(int col, int row) const { return CellAttr(shown().At(col, row)); }
  int AttrAt(int col, int row) const { return CellAttr(lib.screen.At(col, row)); }
  unsigned char CharAt(int col, int row) const { return CellChar(lib.screen.At(col, row)); }

  // Fills every cell with a pattern that differs from cell to cell, so that
  // anything drawn or restored wrongly shows.
  void FillPattern() {
    auto cells = lib.screen.cells();
    for (size_t i = 0; i < cells.size(); ++i)
      cells[i] = MakeCell(static_cast<unsigned char>('!' + i % 90),
                          static_cast<unsigned char>(1 + i % 127));
  }

 private:
  void PushNamed(std::string_view name) {
    struct Named {
      std::string_view name;
      Key key;
    };
    static constexpr Named kNames[] = {
        {"Up", {'H', true, false}},       {"Down", {'P', true, false}},
        {"Left", {'K', true, false}},     {"Right", {'M', true, false}},
        {"PgUp", {'I', true, false}},     {"PgDn", {'Q', true, false}},
        {"Home", {'G', true, false}},     {"End", {'O', true, false}},
        {"Ins", {'R', true, false}},      {"Del", {'S', true, false}},
        {"CtrlLeft", {'s', true, false}}, {"CtrlRight", {'t', true, false}},
        {"Enter", {13, false, false}},    {"Esc", {27, false, false}},
        {"Bksp", {8, false, false}},
    };
    for (const Named& n : kNames) {
      if (n.name == name) {
        keys.Push(n.key);
        return;
      }
    }
    if (name.size() == 6 && name.substr(0, 5) == "Ctrl-" && name[5] >= 'A' && name[5] <= 'Z') {
      keys.Push(Key{static_cast<unsigned char>(name[5] - 'A' + 1), false, true});
      return;
    }
    throw std::invalid_argument("unknown key name: " + std::string(name));
  }
};

}  // namespace vk::test
