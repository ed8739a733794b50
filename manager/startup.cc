#include "manager/startup.h"

#include <algorithm>
#include <cstdio>

#include "common/cp437.h"
#include "common/files.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "common/windows.h"
#include "formats/config_paths.h"
#include "formats/program_info.h"
#include "formats/setup_check.h"
#include "manager/main_screen.h"
#include "manager/requests.h"
#include "manager/request_record.h"
#include "manager/screen.h"

namespace vk {
namespace {

void Report(Console& c, std::initializer_list<std::string> lines) { PrintLines(c, lines); }

// The report for a list whose directory does not exist, then the end.
[[noreturn]] void MissingListStop(ManagerState& s, const UplinkEntry& u) {
  Chirp();
  Console& c = s.console;
  c.SetColour(7);
  Report(c, {std::string("KESTA ") + kManagerVersion, "",
             "Datei '" + Trim(u.ListBase) + ".0*' nicht gefunden!", "",
             Cp("Ohne diese Datei läuft KESTA nicht."),
             "Bitte Eintrag aus der VARNO.INI entfernen oder/und ", "eine neue Liste besorgen!", "",
             Cp("Warte 20 Sek. oder Taste drücken ...")});
  WaitSecondsOrKey(s.io, 20);
  throw ProgramEnd{kExitSetupStop};
}

// The one line of an uplink without a list: no area, with the uplink's
// address and note.
ListPiece NoListPiece(const UplinkEntry& u) {
  ListPiece p;
  p.FileName = "(keine Liste)";
  p.Address = u.Address;
  p.NoList = true;
  // An underscore in the note stands for a blank, as in the status area.
  std::string note = u.Note;
  for (char& c : note)
    if (c == '_') c = ' ';
  p.Text = "--- Keine Liste von " + u.Address + (note.empty() ? "" : " " + note);
  return p;
}

}  // namespace

bool AsksForNotice(std::string_view command_line) {
  return command_line.find('?') != std::string_view::npos;
}

std::string ConfigPathFromCommandLine(std::string_view command_line) {
  const std::string line = Trim(command_line);
  if (UpperAscii(line).find("/AM") != std::string::npos) return {};
  const size_t blank = line.find(' ');
  if (blank != std::string::npos) return line.substr(0, blank);
  if (ReadsAsNonZeroNumber(line)) return {};
  return line;
}

bool ListRequestArguments(std::string_view command_line, std::string& uplink, std::string& path) {
  std::vector<std::string> words;
  const std::string line = Trim(command_line);
  size_t pos = 0;
  while (pos < line.size()) {
    size_t blank = line.find(' ', pos);
    if (blank == std::string::npos) blank = line.size();
    if (blank > pos) words.push_back(line.substr(pos, blank - pos));
    pos = blank + 1;
  }
  if (words.empty() || UpperAscii(words[0]) != "/L") return false;
  uplink = words.size() > 1 ? words[1] : std::string();
  path = words.size() > 2 ? words[2] : std::string();
  return true;
}

void AnswerInfoRequest(Console& c, InfoRequest request) {
  if (request == InfoRequest::kVersionText) {
    c.PrintLine(std::string("kesta ") + kManagerVersion);
    return;
  }
  PrintLines(
      c, {Cp("Aufruf: kesta [Konfiguration]      Arealiste bearbeiten, Requests schreiben"),
          Cp("        kesta /L <Uplink> [Konfiguration]  %LIST-Request ohne Bildschirm"),
          Cp("        kesta ?  |  --help, -h  |  --version"),
          Cp("Konfiguration: varno.ini im aktuellen Verzeichnis oder der angegebene Pfad;"),
          Cp("  relative Pfade darin zählen ab dem Verzeichnis der Konfiguration."),
          Cp("Dateien: Listen <Listenbasis>.0*, bestellte Areas (letzter Eintrag Linked),"),
          Cp("  QZ_CONFIG_FILE, Requests *.msg in NETMAIL_PATH, kesta.col. Terminal ab 80 x 25."),
          Cp("Exit-Status: 0 fertig, 1 unerwarteter Fehler, 2 Abbruch wegen der Einrichtung.")});
}

std::string BannerLine(const LocalTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d, %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  return std::string("KESTA: v") + kManagerVersion + ", " + buf;
}

void CheckConfigurationFile(ManagerState& s) {
  int code = 0;
  try {
    InFile f(s.cfg.IniPath);
    f.Close();
    return;
  } catch (const RunError& e) {
    code = e.number();
  }
  Console& c = s.console;
  c.SetColour(7);
  Report(c, {"", "Ini-File nicht gefunden.", "File             : " + s.cfg.IniPath,
             "Basic Error-Code : " + NumberItem(code) + " ",
             "Internal Position: " + s.PositionMarker});
  WaitSecondsOrKey(s.io, 20);
  throw ProgramEnd{kExitSetupStop};
}

void CreateSubscribedList(ManagerState& s) {
  if (s.cfg.UplinkTable.empty()) throw RunError(kErrIndexOutOfRange, "the uplink table is empty");
  s.SubscribedListPath = s.cfg.UplinkTable.back().ListBase + ".001";
  OutFile f(s.SubscribedListPath, WriteMode::kCreate);
  f.Close();
}

void LoadLists(ManagerState& s) {
  const std::vector<UplinkEntry>& uplinks = s.cfg.UplinkTable;
  long long pieces = 0;
  for (const UplinkEntry& u : uplinks) pieces += CountFiles(u.ListBase + ".0*", 0);
  s.PositionMarker = "1";
  s.ListPieces.clear();
  s.ListPieces.reserve(static_cast<size_t>(pieces) + 1);

  s.PositionMarker = "2";
  bool reported = false;  // the version line heads the reports once
  for (const UplinkEntry& u : uplinks) {
    const std::string mask = u.ListBase + ".0*";
    std::vector<DirEntry> found = ListFiles(mask, 0);
    if (found.empty()) {
      // A directory that does not exist is a wrong path: nothing can ever
      // arrive there.
      const std::string base_dir = CutAtLast(u.ListBase, "\\");
      if (!base_dir.empty() && !FileExists(base_dir)) MissingListStop(s, u);
      // A new uplink: its line stands in the list, and <L> on it asks for
      // the first list.
      s.console.SetColour(7);
      if (!reported) Report(s.console, {std::string("KESTA ") + kManagerVersion, ""});
      reported = true;
      Report(s.console,
             {"Datei '" + Trim(u.ListBase) + ".0*' nicht gefunden!",
              "Noch keine Liste von " + u.Address + ": <L> auf ihrer Zeile bestellt sie.", ""});
      s.ListPieces.push_back(NoListPiece(u));
      continue;
    }
    // The converter splits a list into pieces in number order; a Linux
    // directory lists them in any order, and a list read out of order
    // would put a piece's first continuation line under the wrong area.
    std::sort(found.begin(), found.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    // The pieces are read from the directory of the entry's ListBase, or
    // from the current directory when it names none.
    std::string dir = CutAtLast(u.ListBase, "\\");
    if (!dir.empty() || (!u.ListBase.empty() && IsPathSeparator(u.ListBase.front())))
      dir += SeparatorFor(u.ListBase);
    for (DirEntry& e : found)
      s.ListPieces.push_back(ListPiece{e.name, u.Address, dir, e.host_path});
  }

  s.TotalLines = 0;
  for (const ListPiece& p : s.ListPieces)
    s.TotalLines += p.NoList ? 1 : CountPieceLines(p.HostPath);
}

void IndexLists(ManagerState& s) {
  ++s.IndexPass;
  s.Cache.Close();
  s.Areas.Reset(s.TotalLines);
  for (size_t i = 0; i < s.ListPieces.size(); ++i) {
    const int piece = static_cast<int>(i + 1);
    if (s.ListPieces[i].NoList) {
      s.Areas.Append(piece, 1);
      continue;
    }
    ScanPieceLines(s.ListPieces[i].HostPath,
                   [&s, piece](long long start) { s.Areas.Append(piece, start + 1); });
  }
  s.TotalLines = s.Areas.size();
}

long long WriteSubscribedList(ManagerState& s) {
  long long count = 0;
  // Nothing on the way stops the start: an error passes over the line (or
  // the file) it concerns, and the list may then be incomplete or missing.
  OutFile out;
  try {
    out.Open(s.SubscribedListPath, WriteMode::kCreate);
  } catch (const RunError&) {
  }
  const std::string rule = "-------------------------------  ------------------+++---------------";
  auto write = [&out](const std::string& line) {
    try {
      if (out.IsOpen()) out.WriteLine(line);
    } catch (const RunError&) {
    }
  };
  write(rule);
  write("Bestellte_Areas      Node");
  write(rule);
  std::string line;
  for (long long n = 1; n <= s.TotalLines; ++n) {
    // The record's subscribed marker, read without building the record.
    ListLineParts parts;
    try {
      parts = SplitListLine(ReadAreaLine(s, n));
    } catch (const RunError&) {
      continue;
    }
    if (parts.Marked) {
      line.assign(parts.Name);
      line += "  ";
      line += s.Piece(s.Areas.Piece(n)).Address;
      write(line);
      ++count;
    }
  }
  try {
    out.Close();
  } catch (const RunError&) {
  }
  s.Cache.Close();
  s.TotalLines += count + 3;
  return count;
}

void RunManager(ManagerState& s, const std::string& command_line, const ManagerHost& host) {
  Console& c = s.console;
  if (const InfoRequest info = InfoRequested(command_line); info != InfoRequest::kNone) {
    AnswerInfoRequest(c, info);
    throw ProgramEnd{kExitDone};
  }
  c.PrintLine(BannerLine(host.now()));
  if (AsksForNotice(command_line)) {
    c.PrintLine("Bitte letzten Abschnitt der Datei VARNO.INI lesen.");
    throw ProgramEnd{kExitDone};
  }
  std::string uplink, path;
  const bool list_request = ListRequestArguments(command_line, uplink, path);
  if (!list_request && !host.has_terminal()) {
    ShowNotice(s.io, "Die Vollbildanzeige braucht ein Terminal an Standardein- und -ausgabe.");
    throw ProgramEnd{kExitSetupStop};
  }
  if (!list_request) path = ConfigPathFromCommandLine(command_line);
  if (path.empty()) path = DefaultConfigPath("varno.ini");
  s.cfg.IniPath = path;
  CheckConfigurationFile(s);
  // Everything that can stop with a printed report runs while the
  // terminal still shows lines; the full screen opens after it.
  CheckSetupLines(s.cfg.IniPath, ConfigurationKeys(), s.io);
  ReadConfiguration(s.cfg, s.io);
  ResolveRelativePaths(s.cfg);
  if (list_request) {
    OrderListFromCommandLine(s, uplink, SystemStamp());
    return;
  }
  CheckSubscribedListEntry(s.cfg, s.io, true);
  CreateSubscribedList(s);
  LoadLists(s);
  ScreenLibrary& lib = host.open_screen();
  s.lib = &lib;
  IndexLists(s);
  MessageBox(lib, {"Starte KESTA..."}, 1, 112);
  lib.Flush();
  WriteSubscribedList(s);
  IndexLists(s);
  LoadRequestRecord(s, host.now());
  MainScreen(s);
}

int GeneralErrorReport(ManagerState& s, int error_number) {
  Console& c = s.console;
  c.SetColour(7);
  if (c.Column() > 1) c.EndLine();
  Report(c, {"", "Unbekannter Fehler aufgetreten.",
             "Basic Error-Code : " + NumberItem(error_number) + " ",
             "Internal Position: " + s.PositionMarker});
  WaitSecondsOrKey(s.io, 20);
  return kExitError;
}

}  // namespace vk
