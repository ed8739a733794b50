// A small full-screen program for the terminal tests (not installed): it
// takes the terminal at 80 x 50, draws a frame, a coloured line and the
// search input box, and after the box one line with what was typed; a
// further key ends it. Afterwards, with the terminal restored, it prints
// "result=<text> key=<code>" on standard output.
//
//   screen_probe [status-dir]   writes its process id to status-dir/pid
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "common/host/cp437.h"
#include "common/editor.h"
#include "common/host/error.h"
#include "common/host/terminal.h"
#include "common/video.h"
#include "common/windows.h"

namespace {

void PrintLine(const std::string& cp437) {
  const std::string text = vk::Utf8FromCp437(cp437) + "\n";
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0) {
    // Nowhere left to report to.
  }
}

int Run(int argc, char** argv) {
  if (argc > 1) std::ofstream(std::string(argv[1]) + "/pid") << getpid() << "\n";
  std::unique_ptr<vk::Terminal> term;
  try {
    term = vk::Terminal::Open(50);
  } catch (const vk::ScreenOpenError& e) {
    PrintLine("SCREEN_PROBE: " + std::string(e.what()));
    return vk::kExitSetupStop;
  }
  vk::ScreenLibrary lib(term->keys(), term.get());
  vk::DrawFrame(lib, 1, 1, 80, 3, 112, 4);
  vk::FastPrint(lib.screen, 3, 2, "Bildschirmprobe", 112);
  vk::FastPrint(lib.screen, 3, 5, "Gelb auf Blau", 0x1E);
  vk::FastPrint(lib.screen, 3, 6, vk::Cp("Hellrot auf Rot, blinkend ☺"), 0xCC);

  std::string text = "alt", key;
  vk::InputBox(lib, {"Suche ab aktueller Position!"}, 1, "Suche nach:", text, 12, lib.KeyboardChars,
               std::string("\x1b") + lib.EnterKey, key);
  const std::string code =
      key.empty() ? "none" : std::to_string(static_cast<unsigned char>(key[0]));
  vk::FastPrint(lib.screen, 3, 30, "Ergebnis: [" + text + "] Taste: " + code, 7);
  int flag;
  std::string last;
  vk::ReadKey(lib, last, flag);
  term->Restore();
  PrintLine("result=" + text + " key=" + code);
  return vk::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    vk::RestoreTerminal();
    PrintLine(std::string("SCREEN_PROBE: ") + e.what());
    return vk::kExitError;
  }
}
