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
#include "manager/main_screen.h"
#include "manager/screen.h"

namespace vk {
namespace {

void Report(Console& c, std::initializer_list<std::string> lines) { PrintLines(c, lines); }

// True when the line's trimmed description ends with the mark of a
// subscribed area; the last character is looked at first, as most lines
// have none.
bool MarkedLine(std::string_view line) {
  size_t n = line.size();
  while (n > 0 && line[n - 1] == ' ') --n;
  if (n == 0 || kSubscribedMarks.find(line[n - 1]) == std::string_view::npos) return false;
  return SplitListLine(line).Marked;
}

// Appends the lines of the pieces from `from` (0-based) on to the table;
// with `note_subscribed` the subscribed areas among them are noted for the
// subscribed-areas list. Throws RunError when a piece cannot be read.
void IndexPieces(ManagerState& s, size_t from, bool note_subscribed) {
  PieceLineReader reader;
  for (size_t i = from; i < s.ListPieces.size(); ++i) {
    const int piece = static_cast<int>(i + 1);
    const std::string& address = s.ListPieces[i].Address;
    reader.Scan(s.ListPieces[i].HostPath, [&](long long start, std::string_view line) {
      s.Areas.Append(piece, start + 1);
      if (note_subscribed && MarkedLine(line)) {
        std::string l(SplitListLine(line).Name);
        l += "  ";
        l += address;
        s.SubscribedLines.push_back(std::move(l));
      }
    });
  }
}

// The number of a piece name's extension of three digits (1 to 999), or 0.
int PieceNumber(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != 4) return 0;
  int n = 0;
  for (size_t i = dot + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// The pieces of a list in number order: every name that the mask
// ListBase + ".0*" matches, and the pieces .100 to .999 that continue the
// numbering from .001 without a gap, as the converter writes a long list.
std::vector<DirEntry> ListPieceFiles(const std::string& list_base) {
  std::vector<DirEntry> found = ListFiles(list_base + ".*", 0);
  std::vector<bool> present(1000, false);
  for (const DirEntry& e : found) present[static_cast<size_t>(PieceNumber(e.name))] = true;
  int unbroken = 0;
  while (unbroken < 999 && present[static_cast<size_t>(unbroken) + 1]) ++unbroken;
  std::vector<DirEntry> pieces;
  for (DirEntry& e : found) {
    const size_t dot = e.name.rfind('.');
    const bool zero_mask =
        dot != std::string::npos && dot + 1 < e.name.size() && e.name[dot + 1] == '0';
    const int n = PieceNumber(e.name);
    if (zero_mask || (n >= 100 && n <= unbroken)) pieces.push_back(std::move(e));
  }
  // The converter splits a list into pieces in number order; a Linux
  // directory lists them in any order, and a list read out of order
  // would put a piece's first continuation line under the wrong area.
  std::sort(pieces.begin(), pieces.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return pieces;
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
  for (const UplinkEntry& u : uplinks)
    pieces += static_cast<long long>(ListPieceFiles(u.ListBase).size());
  s.PositionMarker = "1";
  s.ListPieces.clear();
  s.ListPieces.reserve(static_cast<size_t>(pieces) + 1);

  s.PositionMarker = "2";
  for (const UplinkEntry& u : uplinks) {
    std::vector<DirEntry> found = ListPieceFiles(u.ListBase);
    if (found.empty()) {
      Chirp();
      Console& c = s.console;
      c.SetColour(7);
      Report(c, {std::string("KESTA ") + kManagerVersion, "",
                 "Datei '" + Trim(u.ListBase) + ".0*' nicht gefunden!", "",
                 Cp("Ohne diese Datei läuft KESTA nicht."),
                 "Bitte Eintrag aus der VARNO.INI entfernen oder/und ", "eine neue Liste besorgen!",
                 "", Cp("Warte 20 Sek. oder Taste drücken ...")});
      WaitSecondsOrKey(s.io, 20);
      throw ProgramEnd{kExitSetupStop};
    }
    // The pieces are read from the directory of the entry's ListBase, or
    // from the current directory when it names none.
    std::string dir = CutAtLast(u.ListBase, "\\");
    if (!dir.empty() || (!u.ListBase.empty() && IsPathSeparator(u.ListBase.front())))
      dir += SeparatorFor(u.ListBase);
    for (DirEntry& e : found)
      s.ListPieces.push_back(ListPiece{e.name, u.Address, dir, e.host_path});
  }

  // One pass over every piece: the table of all lines and the subscribed
  // areas for the list that is written next.
  s.Areas.Reset(0);
  s.SubscribedLines.clear();
  IndexPieces(s, 0, true);
  s.Table = ManagerState::TableState::kLoaded;
  s.TotalLines = s.Areas.size();
}

void IndexLists(ManagerState& s) {
  ++s.IndexPass;
  s.Cache.Close();
  using State = ManagerState::TableState;
  if (s.Table == State::kLoaded) {
    // The table that LoadLists built holds every line already.
  } else if (s.Table == State::kListWritten) {
    // Only the pieces from the rewritten subscribed-areas list on can have
    // changed since LoadLists read them.
    s.Areas.Truncate(s.Areas.FirstLineOfPiece(static_cast<int>(s.RescanFrom) + 1));
    IndexPieces(s, s.RescanFrom, false);
    s.Table = State::kToBuild;
  } else {
    s.Areas.Reset(s.TotalLines);
    IndexPieces(s, 0, false);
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
  using State = ManagerState::TableState;
  if (s.Table == State::kLoaded) {
    // The subscribed areas were noted when LoadLists read the pieces.
    for (const std::string& l : s.SubscribedLines) write(l);
    count = static_cast<long long>(s.SubscribedLines.size());
    s.SubscribedLines.clear();
    s.SubscribedLines.shrink_to_fit();
    // The next index pass reads the pieces again from the list written
    // here on: the first piece that is this file, or every piece when none
    // is known to be it; nothing when the file could not be written.
    s.Table = State::kListWritten;
    s.RescanFrom = s.ListPieces.size();
    if (out.IsOpen()) {
      const std::string host = HostPath(s.SubscribedListPath);
      s.RescanFrom = 0;
      for (size_t i = 0; i < s.ListPieces.size(); ++i) {
        if (s.ListPieces[i].HostPath == host) {
          s.RescanFrom = i;
          break;
        }
      }
    }
  }
  std::string line;
  for (long long n = 1; s.Table != State::kListWritten && n <= s.TotalLines; ++n) {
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
  c.PrintLine(BannerLine(host.now()));
  if (AsksForNotice(command_line)) {
    c.PrintLine("Bitte letzten Abschnitt der Datei VARNO.INI lesen.");
    throw ProgramEnd{kExitDone};
  }
  if (!host.has_terminal()) {
    ShowNotice(s.io, "Die Vollbildanzeige braucht ein Terminal an Standardein- und -ausgabe.");
    throw ProgramEnd{kExitSetupStop};
  }
  std::string path = ConfigPathFromCommandLine(command_line);
  if (path.empty()) path = DefaultConfigPath("varno.ini");
  s.cfg.IniPath = path;
  CheckConfigurationFile(s);
  // Everything that can stop with a printed report runs while the
  // terminal still shows lines; the full screen opens after it.
  ReadConfiguration(s.cfg, s.io);
  CreateSubscribedList(s);
  LoadLists(s);
  ScreenLibrary& lib = host.open_screen();
  s.lib = &lib;
  IndexLists(s);
  MessageBox(lib, {"Starte KESTA..."}, 1, 112);
  lib.Flush();
  WriteSubscribedList(s);
  IndexLists(s);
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
