// Starting another program: a command line run by the shell ("/bin/sh
// -c"), as the operator's editor is started. The programs start nothing
// else. A test installs its own starter to see the command and to answer
// for the program.
#pragma once

#include <string>

namespace vk {

// How a started command ended.
struct CommandOutcome {
  // False when no process could be started; `error` is then its errno.
  bool started = false;
  int error = 0;
  // True with the exit code when it ended by itself, false with the
  // number of the signal that ended it otherwise.
  bool exited = false;
  int code = 0;
  int signal = 0;
};

class CommandStarter {
 public:
  virtual ~CommandStarter() = default;
  // Runs `command` by the shell and waits until it has ended. While it
  // runs, the operator's Ctrl-C and Ctrl-\ belong to it, not to us.
  virtual CommandOutcome RunShell(const std::string& command) = 0;
};

// The host's starter.
CommandStarter& HostCommandStarter();
// The starter every command goes through: the host's unless a test
// installed another.
CommandStarter& CurrentCommandStarter();
// Makes `starter` the current one (nullptr: the host's again) and returns
// the one before.
CommandStarter* InstallCommandStarter(CommandStarter* starter);

}  // namespace vk
