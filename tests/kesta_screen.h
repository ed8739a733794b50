// kesta's whole run without a terminal: RunManager with the host's full
// screen a virtual screen of any height, keys pushed step by step, and
// the pictures read back as text the way a terminal shows them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/console.h"
#include "common/host/cp437.h"
#include "common/host/error.h"
#include "manager/main_screen.h"
#include "manager/startup.h"
#include "tests/screen_fixture.h"
#include "tests/test_util.h"

namespace vk::test {

class KestaScreen {
 public:
  // A screen of `rows` rows and an empty temporary directory for the
  // mailbox.
  explicit KestaScreen(int rows = 50) : vs_(rows) {
    host_.has_terminal = [] { return true; };
    host_.open_screen = [this]() -> ScreenLibrary& { return vs_.lib; };
    host_.now = [] {
      LocalTime t;
      t.year = 1998;
      t.month = 12;
      t.day = 24;
      t.hour = 18;
      t.minute = 5;
      return t;
    };
  }
  const TempDir& dir() const { return dir_; }

  // The start-up with the configuration dir()/varno.ini through the main
  // screen: -1 when it returned at the end of the keys, else the status
  // kesta ended with.
  int Start() {
    return Run([&] { RunManager(s_, dir_ / "varno.ini", host_); });
  }
  // Keys in the notation of VirtualScreen::PushKeys, carried out until
  // they are used up; the status as Start.
  int Press(const std::string& keys) {
    first_frame_ = vs_.frames().size();
    vs_.PushKeys(keys);
    return Run([&] { RunMainKeys(s_); });
  }

  // Row `n` of the screen as UTF-8 without its trailing blanks, as a
  // terminal shows it.
  std::string Row(int n) const { return RowOf(vs_.lib.screen, n); }
  static std::string RowOf(const CellScreen& screen, int n) {
    std::string row = Utf8FromCp437(VirtualScreen::TextOf(screen, 1, n, CellScreen::kColumns));
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }
  // Every row of a picture, each ended by a line feed.
  static std::string TextOf(const CellScreen& screen) {
    std::string all;
    for (int r = 1; r <= screen.rows(); ++r) all += RowOf(screen, r) + "\n";
    return all;
  }
  // The first picture shown during the last Press whose row `row` holds
  // `text` (row 0: any row); null when none did.
  const CellScreen* Shown(const std::string& text, int row = 0) const {
    for (size_t i = first_frame_; i < vs_.frames().size(); ++i) {
      const CellScreen& f = vs_.frames()[i];
      for (int r = row ? row : 1; r <= (row ? row : f.rows()); ++r)
        if (RowOf(f, r).find(text) != std::string::npos) return &f;
    }
    return nullptr;
  }
  // The status area names `area` and its state begins with `state`.
  bool StatusShows(const std::string& area, const std::string& state) const {
    return Row(3) == "Area     " + area && Row(4).rfind("Status   " + state, 0) == 0;
  }
  // Every picture shown during the last Press (after Start: since the
  // start).
  std::vector<const CellScreen*> Pictures() const {
    std::vector<const CellScreen*> all;
    for (size_t i = first_frame_; i < vs_.frames().size(); ++i) all.push_back(&vs_.frames()[i]);
    return all;
  }
  const CellScreen& screen() const { return vs_.lib.screen; }
  int rows() const { return vs_.lib.screen.rows(); }
  // What kesta printed outside the full screen.
  const std::string& out() const { return out_; }

 private:
  int Run(const std::function<void()>& step) {
    try {
      step();
    } catch (const ProgramEnd& e) {
      return e.status;
    }
    return -1;
  }

  TempDir dir_;
  std::string out_;
  Console console_{[this](std::string_view b) { out_.append(b); }, false, false};
  VirtualScreen vs_;
  ManagerState s_{console_, vs_.keys};
  ManagerHost host_;
  size_t first_frame_ = 0;
};

}  // namespace vk::test
