/*
 * Runs the configuration reader and turns a problem it returns into a console report and a
 * ProgramEnd exception, so the caller gets control back only when no problem was returned.
 */
#include "manager/config_report.h"

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"

namespace vk {

void ManagerConfigStop(ReaderIo& io, const ConfigProblem& problem) {
  if (problem.fault == ConfigFault::kNoSection) NoSectionStop(io);
  PrintLines(io.console,
             {"", "", Tr("Hoppla!"),
              Tr("Fehler in Datei ") + problem.file + Tr(", Zeile ") + std::to_string(problem.line),
              Tr("Parameter '") + UpperAscii(problem.key) + Tr("' nicht in interner Liste."),
              Tr("Bitte prüfen..."), "", Tr("Tip:"), Tr("- Ist der Parameter noch aktiv?!"),
              Tr("  Verwendest du die neuesten .INI oder .FMT-Files?!"),
              Tr("- Alles richtig geschrieben? "), ""});
  WaitSecondsOrKey(io, 30);
  // The function is declared [[noreturn]], so this path must leave by an exception; falling off
  // the end would be undefined behaviour.
  throw ProgramEnd{kExitSetupStop};
}

void ReadConfiguration(Configuration& cfg, ReaderIo& io) {
  // `problem` is tested as the condition and lives until the call ends, which the reference
  // parameter needs.
  if (const ConfigProblem problem = ReadConfigurationFile(cfg)) ManagerConfigStop(io, problem);
}

}  // namespace vk
