// kesta, the area manager: installs the real host (console, keys, the
// terminal renderer), runs the manager and is its general error handler,
// which gives the terminal back before it prints its report.
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/host/console.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/terminal.h"
#include "common/windows.h"
#include "manager/startup.h"

namespace {

// A failure's own text for standard error, with every control byte
// replaced: no byte of a path or a list can act on the terminal.
void PrintDiagnostic(const char* what) {
  std::string s = std::string("kesta: ") + what;
  for (char& ch : s) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b < 32 || b == 127 || (b >= 128 && b < 160)) ch = '?';
  }
  vk::WriteErrorLine(s);
}

// The command line as one text: the arguments with a blank between them.
std::string CommandLineOf(int argc, char** argv) {
  std::string command_line;
  for (int i = 1; i < argc; ++i) command_line += (i > 1 ? " " : "") + std::string(argv[i]);
  return command_line;
}

// Opens the full screen on the terminal, kept in `terminal` and `lib`;
// any terminal from 80 x 25 on, the list takes the rows there are. A
// terminal that cannot be opened ends the start with its notice.
vk::ScreenLibrary& OpenFullScreen(vk::ReaderIo& io, std::unique_ptr<vk::Terminal>& terminal,
                                  std::unique_ptr<vk::ScreenLibrary>& lib) {
  using namespace vk;
  try {
    terminal = Terminal::Open(25);
  } catch (const ScreenOpenError& e) {
    ShowNotice(io, e.what());
    throw ProgramEnd{kExitSetupStop};
  }
  lib = std::make_unique<ScreenLibrary>(
      terminal->keys(), terminal.get(), terminal->rows(),
      terminal->monochrome() ? DisplayType::kMonochrome : DisplayType::kColour);
  terminal->SetResizeHandler([&lib](int rows) {
    if (lib) lib->Resize(rows);
  });
  return *lib;
}

// The real host of the start: the standard streams, the clock and the
// full screen opened into `terminal` and `lib`.
vk::ManagerHost RealHost(vk::ReaderIo& io, std::unique_ptr<vk::Terminal>& terminal,
                         std::unique_ptr<vk::ScreenLibrary>& lib) {
  vk::ManagerHost host;
  host.has_terminal = [] { return vk::StandardStreamsAreTerminals(); };
  host.now = [] { return vk::Now(); };
  host.open_screen = [&io, &terminal, &lib]() -> vk::ScreenLibrary& {
    return OpenFullScreen(io, terminal, lib);
  };
  return host;
}

// Runs the manager; returns its exit status. A failure goes to the
// general error handler: the terminal first, then the report.
int RunWithErrorHandler(vk::ManagerState& s, const std::string& command_line,
                        const vk::ManagerHost& host,
                        const std::unique_ptr<vk::Terminal>& terminal) {
  using namespace vk;
  auto handler = [&](int number, const char* what) {
    s.screen.lib = nullptr;
    if (terminal) terminal->Restore();
    if (what) PrintDiagnostic(what);
    return GeneralErrorReport(s, number);
  };
  int status = kExitDone;
  try {
    RunManager(s, command_line, host);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const RunError& e) {
    status = handler(e.number(), e.what());
  } catch (const std::bad_alloc&) {
    status = handler(kErrOutOfMemory, nullptr);
  } catch (const std::out_of_range& e) {
    status = handler(kErrIndexOutOfRange, e.what());
  } catch (const std::exception& e) {
    status = handler(kErrInvalidArgument, e.what());
  }
  return status;
}

// Gives the terminal back at the end: the screen closed, the cursor on a
// line of its own, and for the shell after us the terminal's own colours.
void GiveTerminalBack(vk::Console& console, vk::ManagerScreen& screen,
                      std::unique_ptr<vk::ScreenLibrary>& lib,
                      std::unique_ptr<vk::Terminal>& terminal) {
  screen.lib = nullptr;
  lib.reset();
  if (terminal) terminal->Restore();
  terminal.reset();
  if (console.Column() > 1) console.EndLine();
  console.ResetAttributes();
  console.Flush();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vk;
  SetUpLanguage();
  const std::string command_line = CommandLineOf(argc, argv);
  Console& console = Console::Standard();
  ManagerState s(console, StdinKeys::Instance());
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<ScreenLibrary> lib;
  const ManagerHost host = RealHost(s.io, terminal, lib);
  const int status = RunWithErrorHandler(s, command_line, host, terminal);
  GiveTerminalBack(console, s.screen, lib, terminal);
  return status;
}
