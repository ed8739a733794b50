#include "converter/run.h"

#include <new>

#include "common/files.h"
#include "common/host/console.h"
#include "common/host/cp437.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/cross_check.h"
#include "converter/finish.h"
#include "converter/list_files.h"
#include "converter/parser.h"
#include "converter/scan.h"
#include "converter/try_format.h"
#include "formats/config_paths.h"
#include "formats/list_journal.h"
#include "formats/program_info.h"
#include "formats/setup_check.h"

namespace vk {
namespace {

void EvaluateCommandLine(ConverterRun& run, const std::string& raw, std::string& ini_path) {
  std::string line = Trim(raw);
  run.CommandLine = UpperAscii(line);
  if (HasSwitchWord(run.CommandLine, "/AM")) {
    run.ManagerRequested = 1;
    run.CommandLine.clear();
  }
  if (HasSwitchWord(run.CommandLine, "/X")) {
    run.ManagerRequested = 0;
    run.CrossCheckOnly = 1;
    run.CommandLine.clear();
  }
  if (run.CommandLine.empty()) line.clear();
  // The switches are judged upper-cased; a path or stamp keeps the case
  // the operator typed.
  size_t blank = line.find(' ');
  if (blank != std::string::npos) {
    ini_path = line.substr(0, blank);
    run.ScanOverride = TrimLeft(line.substr(blank + 1));
  } else if (!ReadsAsNonZeroNumber(line)) {
    ini_path = line;
  } else {
    run.ScanOverride = line;
  }
}

// The uplink table's headings, in their colours.
void PrintUplinkHeadings(Console& c) {
  c.SetColour(14);
  c.PrintLine(
      Tr("Nodes          Listenpfade                  Format-Files                  FCount"));
  c.SetColour(10);
  c.PrintLine("-----          -----------                  ------------                  ------");
  c.SetColour(7);
}

// Uplink `i`'s line of the table: its address, list base and format file,
// a missing format file marked. A list base that cannot be written stops
// the run. Returns whether the format file is there.
bool PrintUplinkLine(Console& c, int i, const UplinkEntry& u) {
  // A file of the list base's own name (one that an earlier probe left,
  // or the operator's) does not stop the run: only the pieces and the
  // working file beside it are written.
  if (!CanWriteFile(u.ListBase)) {
    c.PrintLine(TrFormat("Node %1 : Pfad oder Dateiname nicht korrekt.", {NumberItem(i)}));
    c.PrintLine(Tr("File: ") + u.ListBase);
    throw ProgramEnd{kExitSetupStop};
  }
  c.Print(u.Address);
  c.GotoColumn(16);
  c.Print(UpperAscii(ShortenMiddle(u.ListBase, 25)));
  c.GotoColumn(45);
  c.Print(UpperAscii(ShortenMiddle(u.FormatFile, 30)));
  if (FileExists(u.FormatFile) && !u.FormatFile.empty()) {
    c.EndLine();
    return true;
  }
  c.SetColour(12);
  c.Print(" !!");
  c.EndLine();
  c.SetColour(7);
  return false;
}

// Stops the run after a key, saying how many format files are missing.
[[noreturn]] void StopForMissingFormats(Console& c, KeySource& keys, int missing) {
  c.PrintLine(TrFormat("Vermisse %1  FormatFile(s)", {NumberItem(missing)}));
  c.PrintLine(Tr("Kann leider nicht weitermachen..."));
  c.Flush();
  std::string key;
  int ext;
  WaitKey(keys, key, ext);
  throw ProgramEnd{kExitSetupStop};
}

// The uplink table on the screen: each uplink's address, list base and
// format file, a missing format file marked. A list base that cannot be
// written, or missing format files, stop the run (after a key for the
// latter). Returns the screen row of the table's first uplink.
int PrintUplinkTable(Console& c, KeySource& keys, std::string& position, const Configuration& cfg) {
  position = "2.0.1";
  PrintUplinkHeadings(c);
  const int table_row = c.Row();
  int missing = 0;
  for (int i = 1; i <= cfg.UplinkCount; ++i)
    if (!PrintUplinkLine(c, i, cfg.UplinkTable[static_cast<size_t>(i - 1)])) ++missing;
  c.PrintLine();
  if (missing > 0) StopForMissingFormats(c, keys, missing);
  return table_row;
}

// One run at a time on a mailbox: a second run (the schedule's while the
// operator's runs) stops before it changes anything. A lock file that
// cannot be created leaves the run unguarded; the marker beside it could
// not be written either, and that ends the run as before. Without a
// REJECTFILE_PATH the lock has no place of its own (it would stand in the
// root directory, shared by every mailbox): the run takes none and stops
// at the check of the reject file before it touches anything.
void TakeRunLock(Console& c, const Configuration& cfg, FileLock& run_lock) {
  if (Trim(cfg.Setting(REJECTFILE_PATH)).empty()) return;
  const std::string lock = RunLockPath(cfg);
  if (TryRunLock(run_lock, lock)) return;
  c.PrintLine(Tr("VARNO läuft schon für diese Mailbox, Sperrdatei: ") + lock);
  c.PrintLine(Tr("Dieser Lauf wird beendet, nichts wurde verändert."));
  throw ProgramEnd{kExitSetupStop};
}

// Whether the reject file cannot be: no REJECTFILE_PATH, or one in a
// directory that does not exist. Then neither the reject file nor the
// marker beside it can be written, and the run stops before it touches
// anything, naming the line of the configuration.
bool RejectFileImpossible(ReaderIo& io, const Configuration& cfg) {
  const std::string& reject = cfg.Setting(REJECTFILE_PATH);
  int line_no = 0;
  for (int i = 1; i <= kSectionLines; ++i) {
    const SectionLine& l = cfg.Sections.at(kSlotSummary, i);
    if (UpperAscii(l.field2) == kSettingNames[REJECTFILE_PATH]) line_no = l.line_no;
  }
  const std::string where =
      line_no > 0 ? TrFormat("%1, Zeile %2", {cfg.IniPath, std::to_string(line_no)}) : cfg.IniPath;
  if (reject.empty()) {
    ShowNotice(io, where + Tr(": REJECTFILE_PATH fehlt, ohne Rejectdatei kein Lauf"));
    return true;
  }
  const std::string dir = CutAtLast(reject, "\\");
  if (EntryExists(HostPath(dir.empty() ? std::string(1, reject[0]) : dir))) return false;
  ShowNotice(io, where + TrFormat(": REJECTFILE_PATH, das Verzeichnis %1 gibt es nicht", {dir}));
  return true;
}

// "--help" and "--version": a few lines, then the end with status 0.
void AnswerInfoRequest(Console& c, InfoRequest request) {
  if (request == InfoRequest::kVersionText) {
    c.PrintLine(std::string("varno ") + kVersion);
    throw ProgramEnd{kExitDone};
  }
  PrintLines(
      c, {Tr("Aufruf: varno [Konfiguration] [Stempel JJMMTTHHMM]  Listen-Antworten umsetzen"),
          Tr("        varno /X      Abgleich der Areas der Mailbox (QZ_BBS) mit den Listen"),
          Tr("        varno ?  |  --help, -h  |  --version"),
          Tr("Konfiguration: varno.ini im aktuellen Verzeichnis oder der angegebene Pfad;"),
          Tr("  relative Pfade darin zählen ab dem Verzeichnis der Konfiguration."),
          Tr("Dateien: *.msg in NETMAIL_PATH, Listen <Listenbasis>.001 ..., REJECTFILE_PATH"),
          Tr("  und daneben varno.scn (Stand des letzten Laufs), <Konfiguration>.rep."),
          Tr("Die erste Liste eines Uplinks bestellt 'kesta /L <Adresse>' oder <L> in kesta."),
          Tr("Exit-Status: 0 fertig, 1 unerwarteter Fehler, 2 Abbruch wegen der Einrichtung.")});
  throw ProgramEnd{kExitDone};
}

// The screen's start: the answer to "--help" and "--version", then the
// banner, and for "?" the pointer to the configuration's last section.
void StartScreen(Console& c, const std::string& raw_command_line) {
  if (const InfoRequest info = InfoRequested(raw_command_line); info != InfoRequest::kNone)
    AnswerInfoRequest(c, info);
  c.ClearScreen();
  Banner(c);
  if (raw_command_line.find('?') != std::string::npos) {
    c.PrintLine(Tr("Lesen sie den letzten Abschnitt der Datei VARNO.INI..."));
    throw ProgramEnd{kExitDone};
  }
  c.PrintLine();
}

// Takes the switches, the configuration's path and the stamp from the
// command line; ends the run when the manager is asked for or the
// configuration is not there.
void FindConfiguration(ConverterRun& run, const std::string& raw_command_line) {
  Console& c = run.console;
  std::string ini_path;
  EvaluateCommandLine(run, raw_command_line, ini_path);

  run.InternalPosition = "1.0.0.1";
  if (ini_path.empty()) ini_path = DefaultConfigPath("varno.ini");
  run.cfg.IniPath = ini_path;

  run.InternalPosition = "1.0.1";
  if (run.ManagerRequested == 1) {
    c.PrintLine(Tr("Areamanager not available."));
    c.PrintLine(Tr("Please start the seperate Modul KESTA.EXE !"));
    throw ProgramEnd{kExitDone};
  }
  if (!FileExists(run.cfg.IniPath)) {
    c.PrintLine(TrFormat("Config file %1 nicht gefunden.", {run.cfg.IniPath}));
    throw ProgramEnd{kExitSetupStop};
  }
}

// Checks the configuration's lines and reads it, with its relative paths
// resolved and its subscribed list's entry checked.
void ReadConfiguration(std::string& position, Configuration& cfg, ReaderIo& io) {
  position = "1.0.2";
  position = "8.0.0";
  // A typo stops here, before any list, reject file or marker is touched.
  CheckSetupLines(cfg.IniPath, ConfigurationKeys(), io);
  ReadIniFile(cfg, io);
  ResolveRelativePaths(cfg);
  // A reject file named without a directory lies in the configuration's
  // directory like every other relative path; written with it, the
  // marker, the journal and the lock beside it lie there too.
  std::string& reject_path = cfg.Setting(REJECTFILE_PATH);
  if (!reject_path.empty() && reject_path.find_first_of("\\/:") == std::string::npos)
    reject_path = std::string(".") + SeparatorFor(reject_path) + reject_path;
  CheckSubscribedListEntry(cfg, io, false);
}

// Completes the netmail directory's path with its separator; true, after
// saying so, when the directory is not there or cannot be read.
bool ReportNetmailMissing(Console& c, std::string& netmail) {
  if (netmail.empty() || !IsPathSeparator(netmail.back())) netmail += SeparatorFor(netmail);
  const std::string netmail_host = HostPath(netmail);
  const bool netmail_missing = !IsReadableDirectory(netmail_host);
  if (!FileExists(netmail + "lastread"))
    c.PrintLine(Tr("Finde NetMailPath nicht, bitte Datei LASTREAD prüfen."));
  if (netmail_missing)
    c.PrintLine(TrFormat("NETMAIL_PATH %1 nicht gefunden oder nicht lesbar.", {netmail}));
  return netmail_missing;
}

// Without the netmail directory, or with a stamp that is none, the run
// cannot do its job: after the other checks it ends with the set-up stop,
// naming what is wrong. Says what is wrong; true when the run cannot go on.
bool ReportConversionFaults(Console& c, ReaderIo& io, Configuration& cfg,
                            const std::string& stamp) {
  const bool netmail_missing = ReportNetmailMissing(c, cfg.Setting(NETMAIL_PATH));
  // A stamp with other characters than digits selects no message at all.
  const bool bad_stamp =
      !stamp.empty() && cfg.Setting(LASTSCAN) != "NO" &&
      (stamp.size() > 10 || stamp.find_first_not_of("0123456789") != std::string::npos);
  if (bad_stamp)
    c.PrintLine(TrFormat("Zeitpunkt %1 ist nicht JJMMTTHHMM (bis zu zehn Ziffern).", {stamp}));
  const std::string& reject = cfg.Setting(REJECTFILE_PATH);
  bool reject_impossible = false;
  if (!CanCreateFile(reject) && !FileExists(reject)) {
    c.PrintLine(Tr("Rejectdatei: Pfad oder Dateiname nicht korrekt..."));
    reject_impossible = RejectFileImpossible(io, cfg);
  }
  return netmail_missing || bad_stamp || reject_impossible;
}

// Says every fault of the set-up that the conversion needs, shows the
// uplink table, and checks and loads every format file; a fault
// ends the run with the set-up stop after all of them are shown.
void CheckConversionSetup(ConverterRun& run) {
  const bool cannot_go_on = ReportConversionFaults(run.console, run.io, run.cfg, run.ScanOverride);
  run.TableRow = PrintUplinkTable(run.console, run.keys, run.InternalPosition, run.cfg);
  CheckFormatFiles(run.cfg, run.io);
  LoadFormatFiles(run.format, run.cfg, run.io);
  if (cannot_go_on) {
    run.console.PrintLine(Tr("Kann leider nicht weitermachen..."));
    throw ProgramEnd{kExitSetupStop};
  }

  CheckReplacementLimit(run.InternalPosition, run.cfg);
}

// Starts the run's protocol afresh: the last run's reject file goes.
void EmptyRejectFile(const std::string& reject) {
  if (reject.empty() || !FileExists(reject)) return;
  const IoResult removed = RemoveFile(reject);
  if (!removed && !removed.NotFound()) {
    // A reject file that cannot be removed is replaced by an empty one
    // written aside: the run's protocol is never appended to the last
    // run's, nor mailed with it.
    ReplacingFile empty(reject);
    empty.Commit();
  }
}

}  // namespace

std::vector<int> ScanResults::NewPieceCounts() const {
  std::vector<int> counts;
  counts.reserve(NewPieces.size());
  for (const std::vector<NewPiece>& pieces : NewPieces)
    counts.push_back(static_cast<int>(pieces.size()));
  return counts;
}

void RejectFile::Append(const std::string& path, std::string_view line) {
  if (!KeepRejectOpen) {
    WriteLineToFile(path, WriteMode::kAppend, line);
    return;
  }
  if (!RejectLines.IsOpen()) RejectLines.Open(path, WriteMode::kAppend);
  RejectLines.WriteLine(line);
}

void RejectFile::Close() {
  KeepRejectOpen = false;
  RejectLines.Close();
}

void ConverterRun::AppendRejectLine(std::string_view line) {
  reject.Append(Setting(REJECTFILE_PATH), line);
}

void ConverterRun::CloseRejectLines() { reject.Close(); }

ParseContext ConverterRun::Parsing() { return {InternalPosition, format, cfg, parser, reject}; }

void Banner(Console& c) {
  c.SetColour(12);
  c.Print("VARNO ");
  c.SetColour(13);
  c.Print(std::string("v") + kVersion);
  c.GotoColumn(25);
  c.SetColour(10);
  c.Print("Echolist-Converter");
  c.EndLine();
  c.SetColour(7);
}

void RunConverter(ConverterRun& run, const std::string& raw_command_line) {
  run.InternalPosition = "1.0.0";
  StartScreen(run.console, raw_command_line);
  // "/T" first: its paths may hold what the other switches look for.
  const std::string trimmed = Trim(raw_command_line);
  if (UpperAscii(trimmed.substr(0, 3)) == "/T " || UpperAscii(trimmed) == "/T") {
    TryFormatFile(run, trimmed.substr(2));
    return;
  }
  FindConfiguration(run, raw_command_line);
  ReadConfiguration(run.InternalPosition, run.cfg, run.io);
  TakeRunLock(run.console, run.cfg, run.RunLock);

  if (run.CrossCheckOnly == 1) {
    CheckFormatFiles(run.cfg, run.io);
    // Read once; a file's fault is told at the first list piece that
    // needs it.
    ReadUplinkFormats(run.format, run.cfg);
    RunAreaChecker(run);
    return;
  }

  run.InternalPosition = "2.0.0";
  CheckConversionSetup(run);

  run.InternalPosition = "2.0.2";
  run.format.IgnoreCount = CountBeforeEmpty(run.cfg.Sections, kSlotIgnore);
  EmptyRejectFile(run.Setting(REJECTFILE_PATH));
  DeleteWorkingFiles(run.InternalPosition, run.cfg);

  {
    // Without a description replacement the new lists go straight into
    // their pieces while the replies are converted.
    DirectPiecesOfRun direct(run.scan, run.cfg);
    ScanNetmail(run);
    DeleteOldPieces(run.InternalPosition);
    ReplacementIndex index;
    LoadReplacementIndex(run.console, run.InternalPosition, run.cfg, run.scan, index);
    CheckPieceCounts(run.io, run.format, run.cfg, index, direct.pieces());
    GenerateListPieces(run.console, run.InternalPosition, run.TableRow, run.format, run.cfg, index,
                       run.scan);
  }
  FinishRun(run);
  AskForCrossCheck(run);
}

int ErrorHandler(ConverterRun& run, int error_number) {
  Console& c = run.console;
  c.SetColour(7);
  c.PrintLine();
  c.PrintLine(Tr("Unbekannter Fehler,  Programm beendet."));
  c.PrintLine(Tr("Fehlernummer: ") + NumberItem(error_number) + " ");
  c.PrintLine(Tr("Interne Position: ") + run.InternalPosition);
  c.PrintLine();
  c.PrintLine(Tr("Taste drücken..."));
  WaitSecondsOrKey(run.io, 30);
  return kExitError;
}

// ProgramEnd passes its own status on without an error report. The handlers for bad_alloc and
// out_of_range must stay above the one for std::exception, their base class, or their own error
// numbers would be lost.
int RunConverterHandled(ConverterRun& run, const std::string& raw) {
  int status = kExitDone;
  try {
    RunConverter(run, raw);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const RunError& e) {
    WriteErrorLine(std::string("varno: ") + e.what());
    status = ErrorHandler(run, e.number());
  } catch (const std::bad_alloc&) {
    status = ErrorHandler(run, kErrOutOfMemory);
  } catch (const std::out_of_range& e) {
    WriteErrorLine(std::string("varno: ") + e.what());
    status = ErrorHandler(run, kErrIndexOutOfRange);
  } catch (const std::exception& e) {
    WriteErrorLine(std::string("varno: ") + e.what());
    status = ErrorHandler(run, kErrInvalidArgument);
  }
  return status;
}

int ConverterMain(int argc, char** argv) {
  std::string raw;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) raw += ' ';
    raw += argv[i];
  }
  Console& console = Console::Standard();
  ConverterRun run(console, StdinKeys::Instance());
  run.HasTerminal = ProcessHasTerminal();
  const int status = RunConverterHandled(run, raw);
  if (console.Column() > 1) console.EndLine();
  // The shell after us gets the terminal's own colours, not our grey.
  console.ResetAttributes();
  console.Flush();
  return status;
}

}  // namespace vk
