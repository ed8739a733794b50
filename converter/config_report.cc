#include "converter/config_report.h"

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"

namespace vk {

std::vector<std::string> ConverterKeyTips() {
  return {Tr("- Mag sein obiger Parameter ist garnicht mehr aktiv!"),
          Tr("  Verwendest du die neuesten .INI oder .FMT-Files?!"),
          Tr("- Alles richtig geschrieben?! "), "", ""};
}

void ConverterConfigStop(ReaderIo& io, const ConfigProblem& problem) {
  if (problem.fault == ConfigFault::kNoSection) NoSectionStop(io);
  // The report names the file as it was written, which the operator can
  // open, and the line, like the other set-up stops; the same goes to the
  // error output, for a run from the mailer's schedule.
  io.console.Flush();
  WriteErrorLine("varno: " +
                 TrFormat("%1, Zeile %2: unbekannter Parameter '%3'",
                          {problem.file, std::to_string(problem.line), UpperAscii(problem.key)}));
  PrintLines(io.console,
             {"", "", Tr("Eieiei!     :("),
              Tr("Fehler in Datei ") + problem.file + Tr(", Zeile ") + std::to_string(problem.line),
              TrFormat("Parameter '%1' ist nicht korrekt.", {UpperAscii(problem.key)}),
              Tr("Bitte prüfen, muss leider abbrechen..."), "", Tr("Tip:")});
  PrintLines(io.console, ConverterKeyTips());
  WaitSecondsOrKey(io, 30);
  throw ProgramEnd{kExitSetupStop};
}

// A problem that tests true never returns from here, so code after this call can count on a
// configuration read without a reported fault.
void ReadIniFile(Configuration& cfg, ReaderIo& io) {
  if (const ConfigProblem problem = ReadConfigurationFile(cfg)) ConverterConfigStop(io, problem);
}

}  // namespace vk
