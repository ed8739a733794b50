// kesta end to end: the real build/kesta in a tmux pane of 80 x 50 (see
// tests/tmux_pane.h), with the waits that read kesta's status area and its
// search.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/test_util.h"
#include "tests/tmux_pane.h"

namespace vk::test {

class KestaPane : public TmuxPane {
 public:
  // Starts build/kesta with the command-line arguments `args` in `dir`.
  explicit KestaPane(const std::string& dir, const std::string& args = "varno.ini",
                     const std::string& term = "tmux-256color") {
    EXPECT_TRUE(Start(dir, ShellQuote(std::string(VK_BUILD_DIR) + "/kesta") + " " + args, term))
        << start_error();
  }
  // The same in a pane of `cols` x `rows`, running the program `kesta`.
  KestaPane(int cols, int rows, const std::string& dir, const std::string& args = "varno.ini",
            const std::string& term = "tmux-256color",
            const std::string& kesta = std::string(VK_BUILD_DIR) + "/kesta")
      : TmuxPane(cols, rows) {
    EXPECT_TRUE(Start(dir, ShellQuote(kesta) + " " + args, term)) << start_error();
  }

  // Waits until the status area names `area` and its state begins with
  // `state`.
  bool StatusShows(const std::string& area, const std::string& state) {
    return Poll(10, [&] {
      return Row(3) == "Area     " + area && Row(4).rfind("Status   " + state, 0) == 0;
    });
  }

  // Searches for `area` from the first line ("s"; the field takes 12
  // characters); the hit becomes the cursor line. The lists of the uplinks
  // come before the subscribed-areas list, so the hit is the uplink's line.
  bool SearchTo(const std::string& area, const std::string& state) {
    Keys("Home");
    if (!Poll(10, [&] { return Row(1) == "Zeile    1"; })) return false;
    Type("s");
    if (!WaitFor("Suche nach:")) return false;
    Type(area.substr(0, 12));
    Keys("Enter");
    return StatusShows(area, state);
  }

  // Enter: the marks become request netmails. The question whether "%LIST"
  // goes along is answered "j" (`with_list`) or with Enter alone ("N").
  // False when the question did not come.
  bool EnterRequests(bool with_list) {
    Keys("Enter");
    if (!WaitFor("Echolistupdate (J/N) ?")) return false;
    if (with_list) Type("j");
    Keys("Enter");
    return true;
  }

  // Leaves with marks pending: Escape, "j" to the question whether they
  // are dropped, and kesta ends with status 0.
  void LeaveDiscarding() {
    Keys("Escape");
    ASSERT_TRUE(WaitFor("Verwerfen (J/N) ?"));
    Type("j");
    Keys("Enter");
    EXPECT_EQ(WaitForExit(), 0);
  }
};

}  // namespace vk::test
