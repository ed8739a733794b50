// A terminal for the end-to-end tests: one tmux server of its own (its own
// -L socket and tmux.conf) with one detached pane that runs a program with
// TERM, LANG, LC_ALL and TZ pinned. Keys go in with send-keys, the picture
// comes back with capture-pane and is polled against a deadline; the
// program's exit status lands in a file of the pane's own directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace vk::test {

class TmuxPane {
 public:
  // A pane of `cols` x `rows`; nothing runs until Start.
  explicit TmuxPane(int cols = 80, int rows = 50);
  // Ends the tmux server and with it the program.
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Runs the shell command line `command` through sh -c in `cwd` with TERM
  // set to `term`; its exit status goes into a file (tmux does not always
  // reap a pane's process in time to report it). Returns false when tmux
  // could not open the session (its message is in start_error()).
  bool Start(const std::string& cwd, const std::string& command,
             const std::string& term = "tmux-256color");
  const std::string& start_error() const { return start_error_; }

  // Keys as tmux send-keys takes them: key names ("Down", "Enter",
  // "Escape", "C-y"), separated by blanks.
  void Keys(const std::string& names);
  // Literal text, typed character by character.
  void Type(const std::string& text);

  // The pane's picture as UTF-8 text, one line a row; with `escapes` the
  // colours and attributes as SGR sequences (capture-pane -e).
  std::string Screen(bool escapes = false);
  // The picture with its attributes once two captures in a row agree
  // (after at most 5 seconds, the last capture).
  std::string SteadyScreen();
  // The pane's rows, exactly as many as it has.
  std::vector<std::string> Rows();
  // Row `n` (1-based) without its trailing blanks; empty below the last.
  std::string Row(int n);
  // A tmux format (e.g. "#{cursor_x}") expanded for the pane.
  std::string Display(const std::string& format);

  // Polls `done` every 20 ms; true as soon as it holds, false when it still
  // does not after `seconds`.
  static bool Poll(double seconds, const std::function<bool()>& done);
  // Polls until `text` stands in row `row` (1-based; 0: in any row). False
  // after the deadline, with the picture written to standard error.
  bool WaitFor(const std::string& text, int row = 0, double seconds = 20);
  // The program's exit status once it has ended; -1 when it still runs at
  // the deadline.
  int WaitForExit(double seconds = 20);

  // The pane's own directory (its tmux.conf, the exit status; free for the
  // program's own files) and a file in it.
  const std::string& dir() const { return dir_.path(); }
  std::string Path(const std::string& name) const { return dir_ / name; }
  // Any tmux command on the pane's server.
  RunResult Tmux(const std::string& args);

 private:
  TempDir dir_;
  int cols_, rows_;
  std::string socket_;
  std::string start_error_;
};

}  // namespace vk::test
