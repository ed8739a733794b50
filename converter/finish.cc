// The end of a converter run, after the list pieces: how long the
// conversion took, what becomes of the reject file (deleted when nothing
// was converted, shown in the operator's editor, posted to him as a report
// netmail) and the last-scan marker that the next run's selection reads.
#include "converter/finish.h"

#include <cmath>
#include <cstdio>

#include "common/files.h"
#include "common/host/clock.h"
#include "common/host/cp437.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/host/process.h"
#include "common/strings.h"
#include "converter/last_scan.h"
#include "converter/list_files.h"
#include "formats/list_journal.h"
#include "formats/stored_message.h"

namespace vk {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// One number field of the template: `width` characters, `decimals` after
// the point (0: a whole number).
std::string NumberField(double v, size_t width, int decimals) {
  std::string text;
  if (decimals > 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    text = buf;
  } else {
    text = std::to_string(std::llround(v));
  }
  if (text.size() > width) return "%" + text;
  return std::string(width - text.size(), ' ') + text;
}

// Shows the reject file in the operator's editor and waits for it.
void ShowRejectFile(Console& console, const Configuration& cfg) {
  const std::string& editor = cfg.Setting(EDITOR);
  if (Trim(editor).empty())
    throw RunError(kErrFileNotFound, "no EDITOR set to show the reject file");
  console.Flush();
  const int status = RunShellCommand(EditorCommand(editor, HostPath(cfg.Setting(REJECTFILE_PATH))));
  // An editor that fails does not stop the run.
  SetChildExitCode(status);
}

// Says how long the conversion took.
void PrintTiming(Console& c, const ScanResults& scan) {
  double elapsed = SecondsSinceMidnight() - scan.ScanStart;
  // The time of day starts again at 0 at midnight.
  if (elapsed < 0) elapsed += kSecondsPerDay;
  c.PrintLine(TimingLine(elapsed, scan.ConvertedCount, scan.LinesRead));
}

// Asks whether the operator wants to see the reject file, waiting
// WAIT_AFTER seconds for the key, and shows it when he does.
void AskToShowRejectFile(Console& c, KeySource& keys, const Configuration& cfg) {
  c.PrintLine(Tr("Reject-Datei ansehen ? (J/N) "));
  const long long n = NumberValue(cfg.Setting(WAIT_AFTER));
  Key k;
  bool got = false;
  if (n > 0) {
    c.PrintLine(TrFormat("Sleeping %1  seconds...(you may press a key)", {NumberItem(n)}));
    c.Flush();
    got = keys.Wait(k, static_cast<double>(n));
  }
  // Without a wait only a key typed before the question counts.
  if (!got) got = keys.Poll(k);
  if (got && IsJa(k)) ShowRejectFile(c, cfg);
}

// Shows the reject file of a run that converted replies, or asks first,
// as LIST_REJECTFILE says.
void OfferRejectFile(ConverterRun& run) {
  const std::string view = UpperAscii(Trim(run.Setting(LIST_REJECTFILE)));
  if ((view == "YES" || view == "ASK") && run.scan.ConvertedCount > 0 && !run.HasTerminal) {
    // A run from a schedule: nobody to look at the editor, whose output
    // would only go into the log.
    run.console.PrintLine(Tr("Kein Terminal, Reject-Datei nicht angezeigt: ") +
                          run.Setting(REJECTFILE_PATH));
  } else if (view == "YES" && run.scan.ConvertedCount > 0) {
    ShowRejectFile(run.console, run.cfg);
  } else if (view == "ASK" && run.scan.ConvertedCount > 0) {
    AskToShowRejectFile(run.console, run.keys, run.cfg);
  }
}

// The report netmail of a run that converted replies, when
// GENERATE_NETMAIL asks for one: written aside now and placed with the
// lists and the marker, so that a run that ends before them posts no
// report that its rerun posts again. Its host path, empty when none.
std::string WriteReport(std::string& position, const Configuration& cfg, const ScanResults& scan) {
  std::string report;
  if (UpperAscii(cfg.Setting(GENERATE_NETMAIL)) == "YES" && scan.ConvertedCount != 0) {
    position = "5.0.9";
    report = WriteReportAside(cfg.Setting(NETMAIL_PATH), cfg.Setting(USERNAME),
                              cfg.Setting(REJECTFILE_PATH));
    position = "6.0.0";
  }
  return report;
}

// Writes the new last-scan marker aside at the host path `marker` and
// syncs it; throws RunError when that fails.
void WriteLastScanMarker(const ScanResults& scan, const Configuration& cfg,
                         const std::string& marker) {
  // With LASTSCAN NO no run reads the marker's list of converted replies.
  const long long since =
      scan.ScanMinute != 0 ? scan.ScanMinute : ScanMinuteStart(EpochSecondsNow());
  // Created new: the start of the run removed what an earlier run left
  // under the name, and anything else there is not written through.
  OutFile m;
  if (!m.OpenHost(marker, WriteMode::kCreateNew))
    ThrowIoError(IoResult::NameTakenFailure(), marker);
  m.Write(LastScanMarkerText(since, cfg.Setting(LASTSCAN) == "NO" ? std::vector<std::string>{}
                                                                  : scan.ConvertedInScanMinute));
  m.Sync();
  m.Close();
}

}  // namespace

bool IsJa(const Key& k) {
  const char ch = static_cast<char>(k.ch);
  return !k.extended && k.ch != 0 && MeansYes(std::string_view(&ch, 1));
}

std::string FormatTemplate(std::string_view tmpl, const std::vector<double>& values) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] != '#') {
      out += tmpl[i++];
      continue;
    }
    const size_t start = i;
    while (i < tmpl.size() && tmpl[i] == '#') ++i;
    int decimals = 0;
    if (i + 1 < tmpl.size() && tmpl[i] == '.' && tmpl[i + 1] == '#') {
      ++i;
      while (i < tmpl.size() && tmpl[i] == '#') {
        ++i;
        ++decimals;
      }
    }
    if (next < values.size()) out += NumberField(values[next++], i - start, decimals);
  }
  return out;
}

std::string TimingLine(double elapsed, int converted, long long lines_read) {
  if (lines_read != 0)
    return FormatTemplate(
        Tr("###.## Sek. zum Umwandeln von #### Mails benötigt, ##### Zeilen, ###.## ms/Zeile"),
        {elapsed, static_cast<double>(converted), static_cast<double>(lines_read),
         elapsed / static_cast<double>(lines_read) * 1000.0});
  return FormatTemplate(Tr("###.## Sek. zum lesen von #### Mails benötigt."),
                        {elapsed, static_cast<double>(converted)});
}

std::string StampKeyOf(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d", t.year % 100, t.month % 100, t.day % 100,
                t.hour % 100, t.minute % 100);
  return buf;
}

std::string ShellQuote(std::string_view text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  q += '\'';
  return q;
}

std::string EditorCommand(std::string_view editor, std::string_view reject_host_path) {
  return std::string(editor) + " " + ShellQuote(reject_host_path);
}

int RunShellCommand(const std::string& command) {
  // The operator's Ctrl-C and Ctrl-\ belong to the editor while it runs.
  const CommandOutcome out = CurrentCommandStarter().RunShell(command);
  if (!out.started) ThrowErrno(out.error, "cannot run: " + command);
  if (!out.exited) return 128 + out.signal;
  const int code = out.code;
  if (code == 127 || code == 126)
    throw RunError(kErrFileNotFound, "the editor could not be started: " + command);
  return code;
}

std::string LastScanMarker(const Configuration& cfg) { return MailboxRunFile(cfg, "varno.scn"); }

void FinishRun(ConverterRun& run) {
  run.InternalPosition = "5.0.6";
  PrintTiming(run.console, run.scan);
  const std::string& reject = run.Setting(REJECTFILE_PATH);
  if (run.scan.ConvertedCount == 0 && !reject.empty() && FileExists(reject)) RemoveFile(reject);

  run.InternalPosition = "5.0.7";
  OfferRejectFile(run);

  run.InternalPosition = "5.0.8";
  const std::string report = WriteReport(run.InternalPosition, run.cfg, run.scan);
  // The new marker is written aside like the lists; the journal puts both
  // in place, with the report, or none of them.
  const std::string marker = LastScanMarkerAside(LastScanMarker(run.cfg));
  std::string journal;
  try {
    WriteLastScanMarker(run.scan, run.cfg, marker);
    journal = CommitListPieces(run.scan, run.cfg, marker, report);
  } catch (const RunError&) {
    // A journal in place (its directory could not be synced) names them:
    // the next run puts them in place.
    if (!EntryExists(HostPath(JournalPath(run.cfg)))) {
      RemoveHostFile(marker);
      if (!report.empty()) RemoveHostFile(report);
    }
    throw;
  }
  // The run wrote and synced every file its journal names.
  CarryOutOwnJournal(run.cfg, journal);
}

}  // namespace vk
