#include "converter/config_report.h"

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/paths.h"
#include "common/strings.h"

namespace vk {

std::vector<std::string> ConverterKeyTips() {
  return {"- Mag sein obiger Parameter ist garnicht mehr aktiv!",
          "  Verwendest du die neuesten .INI oder .FMT-Files?!", "- Alles richtig geschrieben?! ",
          "", ""};
}

void ConverterConfigStop(ReaderIo& io, const ConfigProblem& problem) {
  if (problem.fault == ConfigFault::kNoSection) NoSectionStop(io);
  // The report shows the path upper-cased, as it always has; the path as
  // written, which a Linux operator can open, and the line go to the
  // error output beside it.
  io.console.Flush();
  WriteErrorLine("varno: " + problem.file + ", Zeile " + std::to_string(problem.line) +
                 ": unbekannter Parameter '" + UpperAscii(problem.key) + "'");
  PrintLines(io.console, {"", "", "Eieiei!     :(", "Fehler in Datei " + UpperAscii(problem.file),
                          "Parameter '" + UpperAscii(problem.key) + "' ist nicht korrekt.",
                          Cp("Bitte prüfen, muss leider abbrechen..."), "", "Tip:"});
  PrintLines(io.console, ConverterKeyTips());
  WaitSecondsOrKey(io, 30);
  throw ProgramEnd{kExitSetupStop};
}

void ReadIniFile(Configuration& cfg, ReaderIo& io) {
  if (const ConfigProblem problem = ReadConfigurationFile(cfg)) ConverterConfigStop(io, problem);
}

}  // namespace vk
