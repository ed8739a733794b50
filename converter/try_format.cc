// "varno /T <format file> <message>": one stored message, or a reply saved
// as plain text, converted with one format file, and the list lines and
// the rejected lines shown on the terminal. The conversion writes into a
// private temporary directory only: no list, marker or reject file of the
// mailbox is touched. The operator's way to write and check the format
// file of a new uplink.
#include "converter/try_format.h"

#include <algorithm>
#include <vector>

#include "common/files.h"
#include "common/host/cp437.h"
#include "common/host/dir_search.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/language.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/message_reader.h"
#include "converter/parser.h"
#include "converter/run.h"
#include "converter/scan.h"

namespace vk {
namespace {

// The temporary directory of one test conversion, removed at the end.
class ScratchDir {
 public:
  ScratchDir() : path_(MakeScratchDirectory("varno-test")) {
    if (path_.empty()) throw RunError(kErrFileNotFound, "temporary directory");
  }
  ~ScratchDir() { RemoveTree(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& host_path) {
  InFile f;
  f.OpenHost(host_path);
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = f.Read(buf, sizeof buf)) > 0) bytes.append(buf, n);
  return bytes;
}

[[noreturn]] void TryStop(Console& c, const std::string& text) {
  c.PrintLine(text);
  throw ProgramEnd{kExitSetupStop};
}

// What one format file makes of one reply.
struct Trial {
  bool stored = false;      // a stored message, with a header to test
  bool reply_test = false;  // its reply test passed
  bool patterns = false;    // the file reads by line patterns
  std::vector<std::string> list, rejects;
};

std::vector<std::string> FileLines(const std::string& host_path) {
  std::string bytes = FileExists(host_path) ? ReadAll(host_path) : std::string();
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t e = bytes.find("\r\n", pos);
    if (e == std::string::npos) e = bytes.size();
    lines.push_back(bytes.substr(pos, e - pos));
    pos = e + 2;
  }
  return lines;
}

bool IsStoredMessage(const std::string& host) {
  return EqualsIgnoreCase(
      std::string_view(host).substr(host.size() - std::min<size_t>(host.size(), 4)), ".msg");
}

// Makes the format file `format` the one uplink's, with its list and the
// reject file in `dir`, checked, loaded and applied as before a run.
void SetUpTrialUplink(Configuration& cfg, UplinkFormat& uf, ReaderIo& io, const std::string& format,
                      const ScratchDir& dir) {
  cfg.UplinkTable = {UplinkEntry{"", dir / "list", format, ""}};
  cfg.UplinkCount = 1;
  uf.CurrentUplink = 1;
  cfg.Setting(REJECTFILE_PATH) = dir / "reject.txt";
  // The same check of the file's text as before a run.
  CheckFormatFiles(cfg, io);
  LoadFormatFiles(uf, cfg, io);
  ApplyFormat(LoadedFormatFor(uf, cfg), uf, cfg);
}

// Converts the stored message `message` (at `host`) as a run would, after
// showing its sender by the kludge and whether the reply test passes;
// stops the trial when no kludge names the sender. Returns whether the
// reply test passed.
bool ConvertStoredReply(Console& c, const ParseContext& ctx, const std::string& message,
                        const std::string& host, MessageReader& reader, OutFile& working) {
  std::string origin;
  if (!FindOriginAddress(host, reader, origin))
    TryStop(c, Tr("Keine INTL- oder MSGID-Zeile in den ersten 10 Zeilen: ") + message);
  c.PrintLine(Tr("Absender laut Kludge: ") + origin);
  // The reply test as a run applies it: a message that fails it would
  // not be converted.
  const bool reply_test = IsListReply(ctx.format, ReadMessageHeader(host));
  if (!reply_test)
    c.PrintLine(
        Tr("Absender oder Betreff passen nicht zu AREAFIX_ID/AREAFIX_LIST_NEW: "
           "ein Lauf würde diese Nachricht nicht umwandeln."));
  reader.ConvertFromUtf8(ReplyNamesUtf8(host));
  ConvertReplyText(ctx, reader, working);
  return reply_test;
}

// A reply saved as text, copied to `copy` with CR line ends: every line
// is a line of the reply, whatever its line ends.
void CopySavedReply(const std::string& host, const std::string& copy) {
  std::string text = ReadAll(host);
  std::string cr;
  cr.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    cr.push_back(text[i] == '\n' ? '\r' : text[i]);
  }
  OutFile out(copy, WriteMode::kCreate);
  out.Write(cr);
  out.Close();
}

// Converts the reply saved as text at `host` line by line, read from its
// copy in `dir`.
void ConvertSavedReply(const ParseContext& ctx, const std::string& host, const ScratchDir& dir,
                       MessageReader& reader, OutFile& working) {
  CopySavedReply(host, dir / "reply.txt");
  reader.OpenHost(dir / "reply.txt");
  reader.ConvertFromUtf8(ReplyNamesUtf8(dir / "reply.txt"));
  std::string_view view;
  while (reader.HasMore()) {
    reader.ReadLineView(view);
    ParseAreaLine(ctx, ctx.format.Values, view, reader, working);
  }
  CloseContinuation(ctx.parser, working);
}

// Converts `message` with the format file `format` in the run `run`
// (which prints to its console what the trial of one file shows) into
// `dir`, and returns the list lines and the rejected lines.
Trial Convert(ConverterRun& run, const std::string& format, const std::string& message,
              const ScratchDir& dir) {
  Trial trial;
  SetUpTrialUplink(run.cfg, run.format, run.io, format, dir);
  long long lines = 0;
  MessageReader reader(lines);
  const std::string host = HostPath(message);
  OutFile working(dir / "list.vrl", WriteMode::kCreate);
  trial.patterns = !run.format.Patterns.area.empty();
  trial.stored = IsStoredMessage(host);
  const ParseContext ctx = run.Parsing();
  if (trial.stored)
    trial.reply_test = ConvertStoredReply(run.console, ctx, message, host, reader, working);
  else
    ConvertSavedReply(ctx, host, dir, reader, working);
  reader.Close();
  working.Close();
  trial.list = FileLines(dir / "list.vrl");
  trial.rejects = FileLines(dir / "reject.txt");
  return trial;
}

void PrintLines(Console& c, const std::vector<std::string>& lines, const std::string& title) {
  c.PrintLine(Tr(title) + " (" + std::to_string(lines.size()) + "):");
  for (const std::string& l : lines) c.PrintLine(l);
}

// The areas of a list: the names of the lines that name an area (neither
// a group header's lines nor a continuation line), each name once. A
// layout read with the wrong format file gives the same few "names" on
// many lines.
size_t AreaCount(const std::vector<std::string>& list) {
  std::vector<std::string_view> names;
  for (const std::string& l : list)
    if (!l.empty() && l[0] != '-' && l[0] != kContinuationMark)
      names.push_back(std::string_view(l).substr(0, l.find(' ')));
  std::sort(names.begin(), names.end());
  return static_cast<size_t>(std::unique(names.begin(), names.end()) - names.begin());
}

// One format file's line in the ranking.
struct Ranked {
  std::string name;  // the file's name as it stands in the directory
  bool tried = false;
  bool stored = false;
  bool reply_test = false;
  bool patterns = false;
  size_t list = 0, areas = 0, rejects = 0;
  std::string first_reject;
};

// Best first: the reply test passed; line patterns that found areas (a
// pattern fits its robot's lines, columns take any line for an area); the
// most areas; the fewest rejected lines; a file that could not be tried
// last; then by name.
bool Better(const Ranked& a, const Ranked& b) {
  if (a.tried != b.tried) return a.tried;
  if (a.reply_test != b.reply_test) return a.reply_test;
  const bool pa = a.patterns && a.areas > 0, pb = b.patterns && b.areas > 0;
  if (pa != pb) return pa;
  if (a.areas != b.areas) return a.areas > b.areas;
  if (a.rejects != b.rejects) return a.rejects < b.rejects;
  return a.name < b.name;
}

std::string RightAligned(size_t n, size_t width) {
  std::string s = std::to_string(n);
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// The example format files shipped with the program: in the
// documentation under the prefix the program is installed in, or in the
// sources it was built from.
std::string ExampleFormatsDirectory() {
  const std::string program = ProgramDirectory();
  const size_t up = program.rfind('/');
  if (up != std::string::npos) {
    const std::string installed = program.substr(0, up) + "/" + VK_FORMATS_UNDER_PREFIX;
    if (IsReadableDirectory(installed)) return installed;
  }
  if (IsReadableDirectory(VK_FORMATS_IN_SOURCES)) return VK_FORMATS_IN_SOURCES;
  return {};
}

// Shows the sender of the stored message `message` by its kludge before
// the ranking; stops when no kludge names it. A reply saved as text shows
// nothing.
void ShowKludgeSender(Console& c, const std::string& message) {
  if (!IsStoredMessage(HostPath(message))) return;
  long long lines = 0;
  MessageReader reader(lines);
  std::string origin;
  if (!FindOriginAddress(HostPath(message), reader, origin))
    TryStop(c, Tr("Keine INTL- oder MSGID-Zeile in den ersten 10 Zeilen: ") + message);
  reader.Close();
  c.PrintLine(Tr("Absender laut Kludge: ") + origin);
}

// The format file at `host_path` tried on `message` on its own, as if it
// were the only one: a fresh run that keeps what it would print to
// itself. A file that stops the trial or fails counts as not tried.
Ranked TryQuietly(KeySource& keys, const std::string& host_path, const std::string& message) {
  Ranked r;
  r.name = HostFileNameOf(host_path);
  Console quiet([](std::string_view) {}, false, false);
  ConverterRun trial_run(quiet, keys);
  try {
    ScratchDir dir;
    const Trial t = Convert(trial_run, host_path, message, dir);
    r.tried = true;
    r.stored = t.stored;
    r.reply_test = t.reply_test;
    r.patterns = t.patterns;
    r.list = t.list.size();
    r.areas = AreaCount(t.list);
    r.rejects = t.rejects.size();
    if (!t.rejects.empty()) r.first_reject = t.rejects.front();
  } catch (const ProgramEnd&) {
  } catch (const RunError&) {
  }
  return r;
}

// One format file's line of the ranking, its name `width` wide.
std::string RankedLine(const Ranked& r, size_t width) {
  std::string line = PadRight(r.name, width) + " ";
  if (!r.tried) return line + Tr("Fehler im Format-File (einzeln mit VARNO /T prüfen)");
  line += (!r.stored      ? std::string("-   ")
           : r.reply_test ? Tr("ja  ")
                          : Tr("nein")) +
          " " + RightAligned(r.list, 6) + " " + RightAligned(r.areas, 5) + " " +
          RightAligned(r.rejects, 9) + "  ";
  // The first rejected line as far as the screen line reaches.
  const size_t room = line.size() < 79 ? 79 - line.size() : 0;
  return line + r.first_reject.substr(0, std::max<size_t>(room, 20));
}

// The ranking of the format files in `directory`: its title, the columns'
// headings and one line per file, in the order given.
void PrintRanking(Console& c, const std::string& directory, const std::vector<Ranked>& ranked) {
  size_t width = 11;
  for (const Ranked& r : ranked) width = std::max(width, r.name.size());
  c.PrintLine(TrFormat("Format-Files in %1, das passendste zuerst:", {directory}));
  // The columns' headings stand over the numbers' fields (6, 5 and 9 wide).
  c.PrintLine(PadRight(Tr("Format-File"), width) +
              Tr(" Test Zeilen Areas Abgelehnt  erste abgelehnte Zeile"));
  for (const Ranked& r : ranked) c.PrintLine(RankedLine(r, width));
}

// "/T [directory] <message>": every format file of the directory tried on
// the reply, one line per file, best first.
void RankFormatFiles(Console& c, KeySource& keys, const std::string& directory,
                     const std::string& message) {
  std::vector<DirEntry> files = ListFiles(WithTrailingSeparator(directory) + "*.fmt", 0);
  if (files.empty()) TryStop(c, TrFormat("Keine Format-Files (*.fmt) in %1", {directory}));
  ShowKludgeSender(c, message);
  std::vector<Ranked> ranked;
  for (const DirEntry& e : files) ranked.push_back(TryQuietly(keys, e.host_path, message));
  std::stable_sort(ranked.begin(), ranked.end(), Better);
  PrintRanking(c, directory, ranked);
}

}  // namespace

void TryFormatFile(ConverterRun& run, const std::string& arguments) {
  Console& c = run.console;
  run.InternalPosition = "9.0.0";
  const std::string args = Trim(arguments);
  const size_t blank = args.find(' ');
  // One argument is the reply, tried with the example format files; a
  // format file alone lacks its reply.
  const bool alone = blank == std::string::npos;
  const std::string first = alone ? args : args.substr(0, blank);
  if (args.empty() || (alone && (IsReadableDirectory(HostPath(first)) ||
                                 EqualsIgnoreCase(std::string_view(first).substr(
                                                      first.size() - std::min<size_t>(first.size(), 4)),
                                                  ".fmt")))) {
    c.PrintLine(Tr("Aufruf: VARNO /T <Format-File> <Nachricht oder Textdatei>"));
    TryStop(c, Tr("       VARNO /T [Verzeichnis mit Format-Files] <Nachricht oder Textdatei>"));
  }
  const std::string message = alone ? args : Trim(args.substr(blank + 1));
  if (alone || IsReadableDirectory(HostPath(first))) {
    if (!FileExists(message)) TryStop(c, TrFormat("Datei %1 nicht gefunden.", {message}));
    const std::string directory = alone ? ExampleFormatsDirectory() : first;
    if (directory.empty())
      TryStop(c, Tr("Die mitgelieferten Format-Files sind nicht zu finden: "
                    "VARNO /T <Verzeichnis> <Nachricht> nennt ein Verzeichnis."));
    return RankFormatFiles(c, run.keys, directory, message);
  }
  const std::string& format = first;
  if (!FileExists(format) || format.empty())
    TryStop(c, TrFormat("FormatFile: %1 not found!", {format}));
  if (!FileExists(message)) TryStop(c, TrFormat("Datei %1 nicht gefunden.", {message}));

  ScratchDir dir;
  const Trial t = Convert(run, format, message, dir);
  PrintLines(c, t.list, N_("Listenzeilen"));
  PrintLines(c, t.rejects, N_("Abgelehnte Zeilen"));
}

}  // namespace vk
