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

}  // namespace

int main(int argc, char** argv) {
  using namespace vk;
  SetUpLanguage();
  std::string command_line;
  for (int i = 1; i < argc; ++i) command_line += (i > 1 ? " " : "") + std::string(argv[i]);

  Console& console = Console::Standard();
  ManagerState s(console, StdinKeys::Instance());
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<ScreenLibrary> lib;
  ManagerHost host;
  host.has_terminal = [] { return StandardStreamsAreTerminals(); };
  host.now = [] { return Now(); };
  host.open_screen = [&]() -> ScreenLibrary& {
    // Any terminal from 80 x 25 on; the list takes the rows there are.
    try {
      terminal = Terminal::Open(25);
    } catch (const ScreenOpenError& e) {
      ShowNotice(s.io, e.what());
      throw ProgramEnd{kExitSetupStop};
    }
    lib = std::make_unique<ScreenLibrary>(
        terminal->keys(), terminal.get(), terminal->rows(),
        terminal->monochrome() ? DisplayType::kMonochrome : DisplayType::kColour);
    terminal->SetResizeHandler([&lib](int rows) {
      if (lib) lib->Resize(rows);
    });
    return *lib;
  };

  // The general error handler: the terminal first, then the report.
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
  s.screen.lib = nullptr;
  lib.reset();
  if (terminal) terminal->Restore();
  terminal.reset();
  if (console.Column() > 1) console.EndLine();
  // The shell after us gets the terminal's own colours back.
  console.ResetAttributes();
  console.Flush();
  return status;
}
