#include "manager/config_report.h"

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/paths.h"
#include "common/strings.h"

namespace vk {

void ManagerConfigStop(ReaderIo& io, const ConfigProblem& problem) {
  if (problem.fault == ConfigFault::kNoSection) NoSectionStop(io);
  PrintLines(io.console, {"", "", "Hoppla!",
                          "Fehler in Datei " + problem.file + ", Zeile " +
                              std::to_string(problem.line),
                          "Parameter '" + UpperAscii(problem.key) + "' nicht in interner Liste.",
                          Cp("Bitte prüfen..."), "", "Tip:", "- Ist der Parameter noch aktiv?!",
                          "  Verwendest du die neuesten .INI oder .FMT-Files?!",
                          "- Alles richtig geschrieben? ", ""});
  WaitSecondsOrKey(io, 30);
  throw ProgramEnd{kExitSetupStop};
}

void ReadConfiguration(Configuration& cfg, ReaderIo& io) {
  if (const ConfigProblem problem = ReadConfigurationFile(cfg)) ManagerConfigStop(io, problem);
}

}  // namespace vk
