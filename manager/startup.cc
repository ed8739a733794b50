#include "manager/startup.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/files.h"
#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "common/windows.h"
#include "formats/config_paths.h"
#include "formats/program_info.h"
#include "formats/setup_check.h"
#include "manager/list_lock.h"
#include "manager/main_screen.h"
#include "manager/request_record.h"
#include "manager/requests.h"
#include "manager/screen.h"

namespace vk {
namespace {

void Report(Console& c, std::initializer_list<std::string> lines) { PrintLines(c, lines); }

// A line of the subscribed-areas list: the area's name, two blanks and
// the address of its uplink.
std::string SubscribedLine(std::string_view name, const std::string& address) {
  std::string line(name);
  line += "  ";
  line += address;
  return line;
}

// Notes the area of `line` of the uplink `address` for the subscribed-areas
// list when the line carries the mark of a subscribed area. Kept out of
// the pass's line loop: few lines get here.
[[gnu::noinline]] void NoteSubscribed(std::vector<std::string>& noted, std::string_view line,
                                      const std::string& address) {
  const ListLineParts parts = SplitListLine(line);
  if (parts.Marked) noted.push_back(SubscribedLine(parts.Name, address));
}

// The one line of an uplink without a list, or of a piece that cannot be
// read, as line `piece` of the table (noted when it is a subscribed area).
void TakePieceText(ManagerLists& lists, int piece, const std::string& text,
                   std::vector<std::string>* noted, const std::string& address) {
  lists.Areas.Append(piece, 1);
  if (noted) NoteSubscribed(*noted, text, address);
}

// Appends the lines of the piece at `i` (0-based) to the table, noting its
// subscribed areas when `noted` is given. Throws RunError when it cannot be
// read.
void ScanPiece(ManagerLists& lists, PieceLineReader& reader, size_t i,
               std::vector<std::string>* noted) {
  const int piece = static_cast<int>(i + 1);
  const std::string& address = lists.ListPieces[i].Address;
  AreaTable::PieceAppender table(lists.Areas, piece);
  const auto append = [&table](long long at, uint64_t starts) {
    table.AppendStarts(at + 1, starts);
  };
  if (noted)
    reader.IndexLines(lists.ListPieces[i].HostPath, append,
                      [noted, &address](long long, std::string_view line) {
                        NoteSubscribed(*noted, line, address);
                      });
  else
    reader.IndexLines(lists.ListPieces[i].HostPath, append);
}

// The piece at `i` read again under the running screen: one that cannot be
// read becomes one line that names it, and the program goes on.
void RescanPiece(ManagerLists& lists, PieceLineReader& reader, size_t i,
                 std::vector<std::string>* noted) {
  const long long lines_before = lists.Areas.size();
  const size_t noted_before = lists.SubscribedLines.size();
  try {
    ScanPiece(lists, reader, i, noted);
  } catch (const RunError&) {
    lists.Areas.Truncate(lines_before);
    lists.SubscribedLines.resize(noted_before);
    ListPiece& p = lists.ListPieces[i];
    p.NoList = true;
    p.Text = Tr("--- Liste nicht lesbar: ") + p.FileName;
    lists.UnreadablePieces.push_back(p.HostPath);
    TakePieceText(lists, static_cast<int>(i + 1), p.Text, noted, p.Address);
  }
}

// Appends the lines of the pieces from `from` (0-based) on to the table;
// with `note_subscribed` the subscribed areas among them are noted for the
// subscribed-areas list. Throws RunError when a piece cannot be read.
void IndexPieces(ManagerLists& lists, const std::string& subscribed_list, size_t from,
                 bool note_subscribed) {
  PieceLineReader reader;
  // The pass that the subscribed-areas list is written from reads that
  // list as empty: the one of the last start stays in place until the new
  // one replaces it.
  const std::string subscribed =
      note_subscribed && !subscribed_list.empty() ? HostPath(subscribed_list) : "";
  std::vector<std::string>* const noted = note_subscribed ? &lists.SubscribedLines : nullptr;
  for (size_t i = from; i < lists.ListPieces.size(); ++i) {
    const ListPiece& p = lists.ListPieces[i];
    if (!subscribed.empty() && p.HostPath == subscribed) continue;
    // An uplink without a list has its one line in the table.
    if (p.NoList)
      TakePieceText(lists, static_cast<int>(i + 1), p.Text, noted, p.Address);
    else if (!lists.Reloading)
      ScanPiece(lists, reader, i, noted);
    else
      RescanPiece(lists, reader, i, noted);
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

}  // namespace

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

bool CurrentIdentity(const ListPiece& p, PieceIdentity& identity) {
  for (const DirEntry& e : ListFiles(p.HostPath, 0)) {
    if (e.host_path != p.HostPath) continue;
    identity = IdentityOf(e);
    return true;
  }
  return false;
}

PieceIdentity IdentityOf(const DirEntry& e) {
  return PieceIdentity{e.device, e.inode, e.size, static_cast<long long>(e.mtime), e.mtime_nsec};
}

namespace {

// The report for a list whose directory does not exist, then the end.
[[noreturn]] void MissingListStop(ReaderIo& io, const UplinkEntry& u) {
  Chirp();
  Console& c = io.console;
  c.SetColour(7);
  Report(c, {std::string("KESTA ") + kManagerVersion, "",
             Tr("Datei '") + Trim(u.ListBase) + Tr(".0*' nicht gefunden!"), "",
             Tr("Ohne diese Datei läuft KESTA nicht."),
             Tr("Bitte Eintrag aus der VARNO.INI entfernen oder/und "),
             Tr("eine neue Liste besorgen!"), "", Tr("Warte 20 Sek. oder Taste drücken ...")});
  WaitSecondsOrKey(io, 20);
  throw ProgramEnd{kExitSetupStop};
}

// The one line of an uplink without a list: no area, with the uplink's
// address and note.
ListPiece NoListPiece(const UplinkEntry& u) {
  ListPiece p;
  p.FileName = Tr("(keine Liste)");
  p.Address = u.Address;
  p.NoList = true;
  // The note as the status area shows it.
  std::string note;
  AppendNote(note, &u.Note);
  p.Text = Tr("--- Keine Liste von ") + u.Address + (note.empty() ? "" : " " + note);
  return p;
}

// The identities of the pieces from `from` (0-based) on, taken again
// before they are read: the subscribed-areas list was rewritten since the
// pieces were found.
void RefreshIdentities(ManagerLists& lists, size_t from) {
  for (size_t i = from; i < lists.ListPieces.size(); ++i) {
    ListPiece& p = lists.ListPieces[i];
    if (!p.HostPath.empty()) CurrentIdentity(p, p.Identity);
  }
}

}  // namespace

bool AsksForNotice(std::string_view command_line) {
  return command_line.find('?') != std::string_view::npos;
}

std::string ConfigPathFromCommandLine(std::string_view command_line) {
  const std::string line = Trim(command_line);
  if (HasSwitchWord(line, "/AM")) return {};
  const size_t blank = line.find(' ');
  if (blank != std::string::npos) return line.substr(0, blank);
  if (ReadsAsNonZeroNumber(line)) return {};
  return line;
}

bool ListRequestArguments(std::string_view command_line, std::string& uplink, std::string& path) {
  const std::vector<std::string> words = CommandWords(Trim(command_line));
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
      c, {Tr("Aufruf: kesta [Konfiguration]      Arealiste bearbeiten, Requests schreiben"),
          Tr("        kesta /L <Uplink> [Konfiguration]  %LIST-Request ohne Bildschirm"),
          Tr("        kesta ?  |  --help, -h  |  --version"),
          Tr("Konfiguration: varno.ini im aktuellen Verzeichnis oder der angegebene Pfad;"),
          Tr("  relative Pfade darin zählen ab dem Verzeichnis der Konfiguration."),
          Tr("Dateien: Listen <Listenbasis>.0*, bestellte Areas (letzter Eintrag Linked),"),
          Tr("  QZ_CONFIG_FILE, Requests *.msg in NETMAIL_PATH, kesta.col. Terminal ab 80 x 25."),
          Tr("Exit-Status: 0 fertig, 1 unerwarteter Fehler, 2 Abbruch wegen der Einrichtung.")});
}

std::string BannerLine(const LocalTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d, %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  return std::string("KESTA: v") + kManagerVersion + ", " + buf;
}

void CheckConfigurationFile(const Configuration& cfg, ReaderIo& io,
                            const std::string& position_marker) {
  int code = 0;
  try {
    InFile f(cfg.IniPath);
    f.Close();
    return;
  } catch (const RunError& e) {
    code = e.number();
  }
  Console& c = io.console;
  c.SetColour(7);
  Report(c, {"", Tr("Ini-File nicht gefunden."), Tr("File             : ") + cfg.IniPath,
             Tr("Basic Error-Code : ") + NumberItem(code) + " ",
             Tr("Internal Position: ") + position_marker});
  WaitSecondsOrKey(io, 20);
  throw ProgramEnd{kExitSetupStop};
}

std::string SubscribedListPathOf(const Configuration& cfg) {
  if (cfg.UplinkTable.empty()) throw RunError(kErrIndexOutOfRange, "the uplink table is empty");
  return cfg.UplinkTable.back().ListBase + ".001";
}

std::string CreateSubscribedList(const Configuration& cfg) {
  std::string path = SubscribedListPathOf(cfg);
  // The list of the last start stays until the new one replaces it whole
  // (the cross-check reads it too); the pass that the new one is written
  // from reads it as empty, and the pass after it reads the new one.
  // An entry under the name (a link someone put there) is only read; the
  // new list is renamed over it.
  EntryInfo st;
  if (CurrentFileSystem().LookUpEntry(HostPath(path), false, st) == 0) return path;
  OutFile f;
  if (f.OpenHost(HostPath(path), WriteMode::kCreateNew)) f.Close();
  return path;
}

namespace {

// Each uplink's directory searched once, in the order of the uplinks; `pieces`
// is the count of the pieces found, to size the piece list.
std::vector<std::vector<DirEntry>> ListEveryUplink(const std::vector<UplinkEntry>& uplinks,
                                                   long long& pieces) {
  std::vector<std::vector<DirEntry>> listed;
  listed.reserve(uplinks.size());
  pieces = 0;
  for (const UplinkEntry& u : uplinks) {
    listed.push_back(ListPieceFiles(u.ListBase));
    pieces += static_cast<long long>(listed.back().size());
  }
  return listed;
}

// An uplink with no list at the start, said under the version line (printed
// once): a new uplink, or a wrong path that stops the start.
void ReportUplinkWithoutList(ReaderIo& io, const UplinkEntry& u, bool& reported) {
  // A directory that does not exist is a wrong path: nothing can ever
  // arrive there.
  const std::string base_dir = CutAtLast(u.ListBase, "\\");
  if (!base_dir.empty() && !FileExists(base_dir)) MissingListStop(io, u);
  // A new uplink: its line stands in the list, and <L> on it asks for the
  // first list.
  io.console.SetColour(7);
  if (!reported) Report(io.console, {std::string("KESTA ") + kManagerVersion, ""});
  reported = true;
  Report(io.console,
         {Tr("Datei '") + Trim(u.ListBase) + Tr(".0*' nicht gefunden!"),
          Tr("Noch keine Liste von ") + u.Address + Tr(": <L> auf ihrer Zeile bestellt sie."), ""});
}

// The pieces `found` of uplink `u` in the piece list, or its one line when it
// has none.
void TakeUplinkPieces(ManagerLists& lists, const UplinkEntry& u, std::vector<DirEntry>& found,
                      ReaderIo& io, bool& reported) {
  if (found.empty()) {
    // Under the running screen a list that went away is a line that says
    // so; nothing is printed and nothing ends.
    if (!lists.Reloading) ReportUplinkWithoutList(io, u, reported);
    lists.ListPieces.push_back(NoListPiece(u));
    return;
  }
  // The pieces are read from the directory of the entry's ListBase, or
  // from the current directory when it names none.
  const std::string dir = DirectoryWithSeparator(u.ListBase);
  for (DirEntry& e : found) {
    lists.ListPieces.push_back(ListPiece{e.name, u.Address, dir, e.host_path});
    lists.ListPieces.back().Identity = IdentityOf(e);
  }
}

// One pass over every piece: the table of all lines and the subscribed areas
// for the list that is written next.
void IndexAllPieces(ManagerLists& lists, const std::string& subscribed_list) {
  lists.Areas.Reset(0);
  lists.SubscribedLines.clear();
  IndexPieces(lists, subscribed_list, 0, true);
  lists.Table = ManagerLists::TableState::kLoaded;
  lists.TotalLines = lists.Areas.size();
  lists.ListsLoaded = true;
}

}  // namespace

void LoadLists(ManagerLists& lists, const Configuration& cfg, const std::string& subscribed_list,
               ReaderIo& io, std::string& position_marker) {
  const std::vector<UplinkEntry>& uplinks = cfg.UplinkTable;
  long long pieces = 0;
  std::vector<std::vector<DirEntry>> listed = ListEveryUplink(uplinks, pieces);
  position_marker = "1";
  lists.ListPieces.clear();
  lists.ListPieces.reserve(static_cast<size_t>(pieces) + 1);

  position_marker = "2";
  bool reported = false;  // the version line heads the reports once
  for (size_t k = 0; k < uplinks.size(); ++k)
    TakeUplinkPieces(lists, uplinks[k], listed[k], io, reported);
  IndexAllPieces(lists, subscribed_list);
}

void IndexLists(ManagerLists& lists, const std::string& subscribed_list) {
  ++lists.IndexPass;
  lists.Cache.Close();
  using State = ManagerLists::TableState;
  if (lists.Table == State::kLoaded) {
    // The table that LoadLists built holds every line already.
  } else if (lists.Table == State::kListWritten) {
    // Only the pieces from the rewritten subscribed-areas list on can have
    // changed since LoadLists read them.
    lists.Areas.Truncate(lists.Areas.FirstLineOfPiece(static_cast<int>(lists.RescanFrom) + 1));
    RefreshIdentities(lists, lists.RescanFrom);
    IndexPieces(lists, subscribed_list, lists.RescanFrom, false);
    lists.Table = State::kToBuild;
  } else {
    lists.Areas.Reset(lists.TotalLines);
    RefreshIdentities(lists, 0);
    IndexPieces(lists, subscribed_list, 0, false);
  }
  lists.TotalLines = lists.Areas.size();
}

namespace {

// The bytes of the file at the host path when it holds exactly `size`
// bytes; nothing when it does not, or cannot be read.
std::optional<std::string> FileBytesOfSize(const std::string& host_path, size_t size) {
  EntryInfo st;
  if (CurrentFileSystem().LookUpEntry(host_path, true, st) != 0 || st.kind != EntryKind::kRegular ||
      st.size != static_cast<long long>(size))
    return std::nullopt;
  try {
    InFile f;
    f.OpenHost(host_path, true);
    std::string bytes(size, '\0');
    if (f.Read(bytes.data(), size) != size || !f.AtEnd()) return std::nullopt;
    return bytes;
  } catch (const RunError&) {
    return std::nullopt;
  }
}

// Appends one line of the subscribed-areas list, with its CR LF.
void AppendListLine(std::string& content, std::string_view line) {
  content += line;
  content += "\r\n";
}

// Appends the subscribed areas that LoadLists noted when it read the
// pieces, and lets go of them; returns their number.
long long AppendNotedLines(ManagerLists& lists, std::string& content) {
  for (const std::string& l : lists.SubscribedLines) AppendListLine(content, l);
  const long long count = static_cast<long long>(lists.SubscribedLines.size());
  lists.SubscribedLines.clear();
  lists.SubscribedLines.shrink_to_fit();
  return count;
}

// Appends every marked line of the table as its name and its uplink's
// address; a line that cannot be read is passed over. Returns their number.
long long AppendMarkedLines(ManagerLists& lists, std::string& content) {
  long long count = 0;
  std::string line;
  for (long long n = 1; n <= lists.TotalLines; ++n) {
    // The record's subscribed marker, read without building the record.
    ListLineParts parts;
    try {
      parts = SplitListLine(ReadAreaLine(lists, n));
    } catch (const RunError&) {
      continue;
    }
    if (parts.Marked) {
      line = SubscribedLine(parts.Name, lists.Piece(lists.Areas.Piece(n)).Address);
      AppendListLine(content, line);
      ++count;
    }
  }
  return count;
}

// The subscribed-areas list's text: its heading and its areas, taken from
// what LoadLists noted when the table is `loaded`, else from the table's
// marks; `count` becomes the number of areas.
std::string SubscribedListText(ManagerLists& lists, bool loaded, long long& count) {
  std::string content;
  const std::string rule = "-------------------------------  ------------------+++---------------";
  AppendListLine(content, rule);
  AppendListLine(content, "Bestellte_Areas      Node");
  AppendListLine(content, rule);
  count = loaded ? AppendNotedLines(lists, content) : AppendMarkedLines(lists, content);
  return content;
}

// Puts `content` in place as the subscribed-areas list unless the file
// (at `host`) holds it already; true when the file holds it now, false
// when it could not be written and the old one stays.
bool PutSubscribedList(const std::string& subscribed_list, const std::string& host,
                       const std::string& content) {
  std::optional<std::string> on_disk = FileBytesOfSize(host, content.size());
  if (on_disk && *on_disk == content) return true;
  try {
    ReplacingFile out(subscribed_list);
    out.Write(content);
    out.Commit();
    return true;
  } catch (const RunError&) {
    return false;
  }
}

// The next index pass reads the pieces again from this list on, the new
// one or, when it could not be written, the one of the last start that
// LoadLists passed over; every piece when the list is in place and none
// is known to be it.
void NoteRescanFrom(ManagerLists& lists, const std::string& host, bool in_place) {
  lists.Table = ManagerLists::TableState::kListWritten;
  lists.RescanFrom = in_place ? 0 : lists.ListPieces.size();
  for (size_t i = 0; i < lists.ListPieces.size(); ++i) {
    if (lists.ListPieces[i].HostPath == host) {
      lists.RescanFrom = i;
      break;
    }
  }
}

}  // namespace

bool SubscribedListHolds(const ManagerLists& lists, const std::string& subscribed_list,
                         const ListPiece& p, const PieceIdentity& now) {
  if (!lists.SubscribedListContent || p.HostPath.empty() || p.HostPath != HostPath(subscribed_list))
    return false;
  if (now == lists.SubscribedListSeen) return true;
  const std::optional<std::string> bytes =
      FileBytesOfSize(p.HostPath, lists.SubscribedListContent->size());
  if (!bytes || *bytes != *lists.SubscribedListContent) return false;
  lists.SubscribedListSeen = now;
  return true;
}

long long WriteSubscribedList(ManagerLists& lists, const std::string& subscribed_list) {
  // Nothing on the way stops the start. The list is built first and
  // replaces the file only when its content changes (another manager on
  // the same lists would take a rewritten file for a change) and only
  // when it is complete: a list that cannot be written leaves the old one
  // in place.
  const bool loaded = lists.Table == ManagerLists::TableState::kLoaded;
  long long count = 0;
  std::string content = SubscribedListText(lists, loaded, count);
  lists.Cache.Close();
  const std::string host = HostPath(subscribed_list);
  const bool in_place = PutSubscribedList(subscribed_list, host, content);
  // What the file holds now, as far as it is known: a rewrite with the
  // same content is no change of the lists.
  lists.SubscribedListContent.reset();
  lists.SubscribedListSeen = {};
  if (in_place) lists.SubscribedListContent = std::move(content);
  if (loaded) NoteRescanFrom(lists, host, in_place);
  lists.TotalLines += count + 3;
  return count;
}

namespace {

// The start's lines: the answer to "--help" and "--version", then the
// banner with the time `now` gives, and for "?" the pointer to the
// configuration's last section.
void StartLines(Console& c, const std::string& command_line,
                const std::function<LocalTime()>& now) {
  if (const InfoRequest info = InfoRequested(command_line); info != InfoRequest::kNone) {
    AnswerInfoRequest(c, info);
    throw ProgramEnd{kExitDone};
  }
  c.PrintLine(BannerLine(now()));
  if (AsksForNotice(command_line)) {
    c.PrintLine(Tr("Bitte letzten Abschnitt der Datei VARNO.INI lesen."));
    throw ProgramEnd{kExitDone};
  }
}

// The configuration's path: the one "/L" names (`list_path`), or the
// command line's, or the default. The full screen stops the start here
// when no terminal is attached.
std::string ConfigurationPath(ReaderIo& io, const std::string& command_line, bool list_request,
                              const std::function<bool()>& has_terminal, std::string list_path) {
  if (!list_request && !has_terminal()) {
    ShowNotice(io, Tr("Die Vollbildanzeige braucht ein Terminal an Standardein- und -ausgabe."));
    throw ProgramEnd{kExitSetupStop};
  }
  std::string path = list_request ? std::move(list_path) : ConfigPathFromCommandLine(command_line);
  if (path.empty()) path = DefaultConfigPath("varno.ini");
  return path;
}

// Checks the configuration file and its lines and reads it, with its
// relative paths resolved. Everything that can stop with a printed report
// runs while the terminal still shows lines; the full screen opens after
// it.
void ReadCheckedConfiguration(Configuration& cfg, ReaderIo& io,
                              const std::string& position_marker) {
  CheckConfigurationFile(cfg, io, position_marker);
  CheckSetupLines(cfg.IniPath, ConfigurationKeys(), io);
  ReadConfiguration(cfg, io);
  ResolveRelativePaths(cfg);
}

// The lists are read, and the subscribed-areas list written from them,
// under the converter's lock: no run replaces a piece meanwhile, and the
// pieces of a run that ended on the way are all put in place first. The
// full screen opens on the way and shows the start's box; the start ends
// when the lock cannot be had. The lock is given up on return.
void ReadListsUnderLock(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                        ReaderIo& io, std::string& position_marker, std::string& subscribed_list,
                        const ManagerHost& host) {
  FileLock lists_lock;
  if (!TakeListsLock(cfg, screen, io, lists_lock)) {
    ShowNotice(io, Tr("KESTA wird beendet, nichts wurde verändert."));
    throw ProgramEnd{kExitSetupStop};
  }
  subscribed_list = CreateSubscribedList(cfg);
  LoadLists(lists, cfg, subscribed_list, io, position_marker);
  ScreenLibrary& lib = host.open_screen();
  screen.lib = &lib;
  IndexLists(lists, subscribed_list);
  MessageBox(lib, {Tr("Starte KESTA...")}, 1, 112);
  lib.Flush();
  WriteSubscribedList(lists, subscribed_list);
  IndexLists(lists, subscribed_list);
}

}  // namespace

void RunManager(ManagerState& s, const std::string& command_line, const ManagerHost& host) {
  StartLines(s.console, command_line, host.now);
  std::string uplink, path;
  const bool list_request = ListRequestArguments(command_line, uplink, path);
  s.cfg.IniPath =
      ConfigurationPath(s.io, command_line, list_request, host.has_terminal, std::move(path));
  ReadCheckedConfiguration(s.cfg, s.io, s.PositionMarker);
  if (list_request) {
    OrderListFromCommandLine(s.io, s.cfg, s.requests, uplink, SystemStamp());
    return;
  }
  CheckSubscribedListEntry(s.cfg, s.io, true);
  ReadListsUnderLock(s.lists, s.cfg, s.screen, s.io, s.PositionMarker, s.SubscribedListPath, host);
  LoadRequestRecord(s.requests, s.cfg, s.SubscribedListPath, host.now());
  MainScreen(s);
}

int GeneralErrorReport(ManagerState& s, int error_number) {
  Console& c = s.console;
  c.SetColour(7);
  if (c.Column() > 1) c.EndLine();
  Report(c, {"", Tr("Unbekannter Fehler aufgetreten."),
             Tr("Basic Error-Code : ") + NumberItem(error_number) + " ",
             Tr("Internal Position: ") + s.PositionMarker});
  WaitSecondsOrKey(s.io, 20);
  return kExitError;
}

}  // namespace vk
