#include "common/host/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/host/language.h"

namespace vk {
namespace {

class HostStarter : public CommandStarter {
 public:
  CommandOutcome RunShell(const std::string& command) override {
    // As the shell's own system(): the operator's Ctrl-C and Ctrl-\ belong
    // to the command while it runs.
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    const pid_t pid = fork();
    if (pid == 0) {
      sigaction(SIGINT, &old_int, nullptr);
      sigaction(SIGQUIT, &old_quit, nullptr);
      // The editor speaks the operator's language, not the one set up here.
      RestoreOperatorLanguage();
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int err = errno;
    int status = 0;
    pid_t waited = -1;
    if (pid > 0) {
      do {
        waited = waitpid(pid, &status, 0);
      } while (waited < 0 && errno == EINTR);
      err = errno;
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    CommandOutcome out;
    if (pid < 0 || waited < 0) {
      out.error = err;
      return out;
    }
    out.started = true;
    out.exited = WIFEXITED(status);
    out.code = out.exited ? WEXITSTATUS(status) : 0;
    out.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return out;
  }
};

CommandStarter* g_current = nullptr;

}  // namespace

CommandStarter& HostCommandStarter() {
  static HostStarter host;
  return host;
}

CommandStarter& CurrentCommandStarter() { return g_current ? *g_current : HostCommandStarter(); }

// The pointer is borrowed, so `starter` must outlive its installation. Passing the result back,
// nullptr included, restores the earlier state.
CommandStarter* InstallCommandStarter(CommandStarter* starter) {
  CommandStarter* before = g_current;
  g_current = starter;
  return before;
}

}  // namespace vk
