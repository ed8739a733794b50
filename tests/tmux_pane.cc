/*
 * Drives a full-screen program inside a private tmux server. Each action is a separate tmux client
 * command run through Tmux, which names the pane's socket and configuration. Start opens the
 * session, keys are sent to it, and the picture is fetched as text by Screen, on which the row and
 * waiting functions rest. Waiting goes through Poll, since tmux gives no sign when the program has
 * finished drawing or has ended.
 */
#include "tests/tmux_pane.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace vk::test {

namespace {
constexpr const char kSession[] = "pane";
}  // namespace

TmuxPane::TmuxPane(int cols, int rows) : cols_(cols), rows_(rows) {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at the same time, the counter the panes within
  // one of them.
  socket_ = "vk-pane-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  // Without the status line all rows belong to the program, and remain-on-exit keeps the last
  // picture readable after it has ended.
  WriteFile(Path("tmux.conf"),
            "set -g status off\nset -g remain-on-exit on\nset -g default-terminal tmux-256color\n"
            "set -g escape-time 0\n");
}

// The members outlive this body, so the directory that Tmux changes into still exists while the
// server is being stopped.
TmuxPane::~TmuxPane() { Tmux("kill-server"); }

bool TmuxPane::Start(const std::string& cwd, const std::string& command, const std::string& term) {
  // The shell creates the file before echo writes to it, so a reader can find it empty;
  // WaitForExit therefore waits for the newline.
  const std::string run = command + "; echo $? >" + ShellQuote(Path("exit-status"));
  const std::string inner =
      "env TERM=" + term + " LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC sh -c " + ShellQuote(run);
  // inner is quoted again because two shells read it: the one of RunIn takes off the outer quotes,
  // the one tmux starts the inner ones.
  const RunResult r =
      Tmux(std::string("new-session -d -s ") + kSession + " -x " + std::to_string(cols_) + " -y " +
           std::to_string(rows_) + " -c " + ShellQuote(cwd) + " " + ShellQuote(inner));
  start_error_ = r.err;
  return r.status == 0;
}

void TmuxPane::Keys(const std::string& names) {
  // The names go in unquoted so that the shell splits them into one argument a key.
  Tmux(std::string("send-keys -t ") + kSession + " " + names);
}

void TmuxPane::Type(const std::string& text) {
  Tmux(std::string("send-keys -t ") + kSession + " -l " + ShellQuote(text));
}

std::string TmuxPane::Screen(bool escapes) {
  return Tmux(std::string("capture-pane -p ") + (escapes ? "-e " : "") + "-t " + kSession).out;
}

std::string TmuxPane::SteadyScreen() {
  std::string last = Screen(true);
  Poll(5, [&] {
    const std::string now = Screen(true);
    const bool same = now == last;
    // Kept even when the captures differ, so each one is compared with its predecessor and a
    // timeout still returns the newest.
    last = now;
    return same;
  });
  return last;
}

std::vector<std::string> TmuxPane::Rows() {
  const std::string out = Screen();
  std::vector<std::string> rows;
  size_t p = 0;
  while (p < out.size()) {
    size_t e = out.find('\n', p);
    if (e == std::string::npos) e = out.size();
    rows.push_back(out.substr(p, e - p));
    p = e + 1;
  }
  // Brings the list to the pane's height; a failed capture gives that many empty rows, so Row can
  // index without a further check.
  rows.resize(static_cast<size_t>(rows_));
  return rows;
}

std::string TmuxPane::Row(int n) {
  if (n < 1 || n > rows_) return {};
  std::string row = Rows()[static_cast<size_t>(n - 1)];
  // For a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, which erases the
  // whole row.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::string TmuxPane::Display(const std::string& format) {
  std::string out =
      Tmux(std::string("display-message -p -t ") + kSession + " " + ShellQuote(format)).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool TmuxPane::Poll(double seconds, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  for (;;) {
    // Tested before the clock, so the condition is tried at least once, even with a time of 0.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxPane::WaitFor(const std::string& text, int row, double seconds) {
  std::vector<std::string> rows;
  const bool shown = Poll(seconds, [&] {
    // Kept outside the lambda so that a failure prints the very picture that was last searched.
    rows = Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
      if ((row == 0 || static_cast<size_t>(row - 1) == r) &&
          rows[r].find(text) != std::string::npos)
        return true;
    }
    return false;
  });
  if (!shown)
    for (const auto& r : rows) std::fprintf(stderr, "|%s\n", r.c_str());
  return shown;
}

int TmuxPane::WaitForExit(double seconds) {
  int status = -1;
  Poll(seconds, [&] {
    const std::string out = ReadFile(Path("exit-status"));
    if (out.empty() || out.back() != '\n') return false;
    status = std::stoi(out);
    return true;
  });
  return status;
}

RunResult TmuxPane::Tmux(const std::string& args) {
  return RunIn(dir_.path(), "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC tmux -L " + socket_ + " -f " +
                                ShellQuote(Path("tmux.conf")) + " " + args);
}

}  // namespace vk::test
