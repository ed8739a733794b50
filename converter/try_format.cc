// "varno /T <format file> <message>": one stored message, or a reply saved
// as plain text, converted with one format file, and the list lines and
// the rejected lines shown on the terminal. The conversion writes into a
// private temporary directory only: no list, marker or reject file of the
// mailbox is touched. The operator's way to write and check the format
// file of a new uplink.
#include "converter/try_format.h"

#include "common/files.h"
#include "common/host/cp437.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/message_reader.h"
#include "converter/parser.h"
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

// The lines of a file written by the converter (CR LF line ends).
void PrintFileLines(Console& c, const std::string& host_path, const std::string& title) {
  std::string bytes = FileExists(host_path) ? ReadAll(host_path) : std::string();
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t e = bytes.find("\r\n", pos);
    if (e == std::string::npos) e = bytes.size();
    lines.push_back(std::string_view(bytes).substr(pos, e - pos));
    pos = e + 2;
  }
  c.PrintLine(title + " (" + std::to_string(lines.size()) + "):");
  for (std::string_view l : lines) c.PrintLine(std::string(l));
}

[[noreturn]] void TryStop(Console& c, const std::string& text) {
  c.PrintLine(text);
  throw ProgramEnd{kExitSetupStop};
}

}  // namespace

void TryFormatFile(ConverterRun& run, const std::string& arguments) {
  Console& c = run.console;
  run.InternalPosition = "9.0.0";
  const std::string args = Trim(arguments);
  const size_t blank = args.find(' ');
  if (blank == std::string::npos)
    TryStop(c, "Aufruf: VARNO /T <Format-File> <Nachricht oder Textdatei>");
  const std::string format = args.substr(0, blank);
  const std::string message = Trim(args.substr(blank + 1));
  if (!FileExists(format) || format.empty()) TryStop(c, "FormatFile: " + format + " not found!");
  if (!FileExists(message)) TryStop(c, "Datei " + message + " nicht gefunden.");

  ScratchDir dir;
  run.cfg.UplinkTable = {UplinkEntry{"", dir / "list", format, ""}};
  run.cfg.UplinkCount = 1;
  run.CurrentUplink = 1;
  run.Setting(REJECTFILE_PATH) = dir / "reject.txt";
  // The same check of the file's text as before a run.
  CheckFormatFiles(run);
  ReadFormatFile(run);

  long long lines = 0;
  MessageReader reader(lines);
  const std::string host = HostPath(message);
  const bool stored = EqualsIgnoreCase(
      std::string_view(host).substr(host.size() - std::min<size_t>(host.size(), 4)), ".msg");
  OutFile working(dir / "list.vrl", WriteMode::kCreate);
  if (stored) {
    std::string origin;
    if (!FindOriginAddress(host, reader, origin))
      TryStop(c, "Keine INTL- oder MSGID-Zeile in den ersten 10 Zeilen: " + message);
    c.PrintLine("Absender laut Kludge: " + origin);
    // The reply test as a run applies it: a message that fails it would
    // not be converted.
    if (!IsListReply(run, ReadMessageHeader(host)))
      c.PrintLine(
          Cp("Absender oder Betreff passen nicht zu AREAFIX_ID/AREAFIX_LIST_NEW: "
             "ein Lauf würde diese Nachricht nicht umwandeln."));
    reader.ConvertFromUtf8(ReplyNamesUtf8(host));
    ConvertReplyText(run, reader, working);
  } else {
    // A reply saved as text: every line is a line of the reply, whatever
    // its line ends.
    std::string text = ReadAll(host);
    std::string cr;
    cr.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      cr.push_back(text[i] == '\n' ? '\r' : text[i]);
    }
    {
      OutFile copy(dir / "reply.txt", WriteMode::kCreate);
      copy.Write(cr);
      copy.Close();
    }
    reader.OpenHost(dir / "reply.txt");
    reader.ConvertFromUtf8(ReplyNamesUtf8(dir / "reply.txt"));
    while (reader.HasMore()) ParseAreaLine(run, reader.ReadLine(), reader, working);
    CloseContinuation(run, working);
  }
  reader.Close();
  working.Close();
  PrintFileLines(c, dir / "list.vrl", "Listenzeilen");
  PrintFileLines(c, dir / "reject.txt", "Abgelehnte Zeilen");
}

}  // namespace vk
