// The netmail scan: selects the stored messages that arrived since the last
// complete run, recognises the Areafix list replies of the configured
// uplinks by the origin address of their INTL or MSGID kludge and the reply
// test of the uplink's format, and hands every text line of a reply to the
// area-line parser. Ends with the run summary in the reject file.
#include <cstdio>

#include "common/files.h"
#include "common/host/clock.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "common/strings.h"
#include "converter/format_file.h"
#include "converter/message_reader.h"
#include "converter/phases.h"
#include "formats/stored_message.h"

namespace vk {
namespace {

struct Selected {
  std::string sort_key;
  DirEntry entry;
};

// YYMMDDHHMM from the stamp text DD.MM.YY HH.MM.
std::string StampKeyOf(const std::string& stamp) {
  if (stamp.size() < 14) return {};
  return stamp.substr(6, 2) + stamp.substr(3, 2) + stamp.substr(0, 2) + stamp.substr(9, 2) +
         stamp.substr(12, 2);
}

std::string CutOffKey(ConverterRun& run) {
  std::string key = "0";
  const std::string marker = LastScanMarker(run);
  if (!marker.empty() && FileExists(marker)) {
    InFile f(marker);
    std::string line;
    key = f.ReadLine(line) ? line : std::string();
  }
  if (!run.ScanOverride.empty()) key = run.ScanOverride;
  return key;
}

std::vector<DirEntry> SelectMessages(ConverterRun& run, const std::string& mask) {
  Console& c = run.console;
  run.InternalPosition = "3.0.0";
  run.ScanStart = SecondsSinceMidnight();
  // The directory is listed once: the count is the listing's length.
  std::vector<std::string> stamps;
  std::vector<DirEntry> listed = ListStampedFiles(mask, 0, stamps);
  const int count = static_cast<int>(listed.size());
  c.Print(std::to_string(count) + " Netmail(s) gefunden");
  std::string cut_off = CutOffKey(run);
  if (run.Setting(LASTSCAN) == "NO")
    cut_off.clear();
  else
    c.Print(", mit LastScan");
  if (count == 0) {
    c.EndLine();
    return {};
  }
  // The new messages are kept in place: the listing is compacted.
  size_t new_count = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (StampKeyOf(stamps[i]) <= cut_off) continue;
    if (new_count != i) listed[new_count] = std::move(listed[i]);
    ++new_count;
  }
  listed.resize(new_count);
  std::vector<std::string>().swap(stamps);
  std::vector<DirEntry>& kept = listed;
  run.NewCount = static_cast<int>(kept.size());
  c.Print(", " + std::to_string(run.NewCount) + " neu, scanne...");
  c.EndLine();
  if (kept.empty()) return {};

  run.InternalPosition = "3.0.1";
  // Text order of the names padded on the left with zeros to 12 characters
  // is numeric order for the usual names; the index behind the key keeps
  // two names that differ only in case apart.
  std::vector<std::string> keys;
  keys.reserve(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string idx = std::to_string(i);
    keys.push_back(PadLeft(kept[i].name, "0", 12) + '\0' + PadLeft(idx, "0", 8));
  }
  run.InternalPosition = "3.0.2";
  SortStrings(keys, 0, static_cast<int>(keys.size()) - 1);
  run.InternalPosition = "3.0.5";
  std::vector<DirEntry> sorted;
  sorted.reserve(kept.size());
  for (const auto& k : keys) sorted.push_back(std::move(kept[std::stoul(k.substr(k.size() - 8))]));
  std::vector<std::string>().swap(keys);
  run.MessageFiles.clear();
  run.MessageFiles.reserve(sorted.size());
  for (const auto& e : sorted) run.MessageFiles.push_back(e.name);
  return sorted;
}

// The origin address of the INTL kludge among the first 10 lines (the text
// after the line's last blank), or of the MSGID kludge, in the opened
// message. Leaves `reader` positioned after the kludge line. False when
// neither is found.
bool FindOriginAddress(MessageReader& reader, std::string& origin) {
  for (int i = 0; i < 10 && reader.HasMore(); ++i) {
    std::string line = reader.ReadLine();
    if (line.find("INTL") != std::string::npos) {
      size_t blank = line.rfind(' ');
      origin = Trim(blank == std::string::npos ? line : line.substr(blank + 1));
      return true;
    }
  }
  reader.Rewind();
  for (int i = 0; i < 10 && reader.HasMore(); ++i) {
    std::string line = reader.ReadLine();
    size_t m = line.find("MSGID");
    if (m == std::string::npos) continue;
    // p is the blank after "MSGID:"; the address starts behind it and ends
    // at the first separator three characters behind p or later.
    const size_t p = m + 6;
    const char sep = line.find('@') != std::string::npos ? '@' : ' ';
    size_t end = p + 3 < line.size() ? line.find(sep, p + 3) : std::string::npos;
    // A MSGID without a separator after its address: the address runs to
    // the end of the line. Netmail comes from anyone; one such message must
    // not stop every later run.
    if (end == std::string::npos) end = line.size();
    origin = p + 1 < end ? Trim(line.substr(p + 1, end - p - 1)) : std::string();
    return true;
  }
  return false;
}

std::string HeaderField(const std::string& header, size_t offset, size_t width) {
  if (header.size() <= offset) return std::string(width, '\0');
  std::string f = header.substr(offset, width);
  f.resize(width, '\0');
  return f;
}

// The working list file of the uplink whose reply was converted last stays
// open for the uplink's next reply; it is closed when another uplink's
// reply comes and at the end of the conversion.
struct OpenWorkingFile {
  int uplink = 0;
  OutFile file;
};

void ConvertMessage(ConverterRun& run, const DirEntry& e, MessageReader& reader,
                    OpenWorkingFile& working_file) {
  Console& c = run.console;
  run.InternalPosition = "4.0.1";
  // The message is opened once: its header is the first bytes of the
  // stream that the kludge search and the parser then read as lines.
  reader.OpenHost(e.host_path);
  std::string header = reader.Peek(kHeaderSize);
  // A message shorter than its header reads as zero bytes there; it cannot
  // pass the reply test and is skipped like any other message.
  header.resize(kHeaderSize, '\0');
  run.InternalPosition = "4.0.2";
  run.InternalPosition = "4.1.2";
  std::string origin;
  if (!FindOriginAddress(reader, origin)) {
    c.Print(".");
    return;
  }
  run.InternalPosition = "4.2.2";
  run.CurrentUplink = 0;
  for (int i = 1; i <= run.cfg.UplinkCount; ++i) {
    if (run.Uplink(i).Address == origin) {
      run.CurrentUplink = i;
      break;
    }
  }
  run.InternalPosition = "4.3.2";
  if (run.CurrentUplink == 0) {
    c.Print(".");
    return;
  }
  ReadFormatFile(run);
  const std::string from = UpperAscii(HeaderField(header, 0, 36));
  const std::string subject = UpperAscii(HeaderField(header, 72, 72));
  if (from.find(UpperAscii(run.Format[kAreafixId])) == std::string::npos ||
      subject.find(UpperAscii(run.Format[kAreafixListNew])) == std::string::npos) {
    c.Print(".");
    return;
  }
  c.Print("x");
  if (working_file.uplink != run.CurrentUplink) {
    if (working_file.file.IsOpen()) working_file.file.Close();
    working_file.uplink = 0;
    working_file.file.Open(WorkingListFile(run.Uplink(run.CurrentUplink)), WriteMode::kAppend);
    working_file.uplink = run.CurrentUplink;
  }
  OutFile& working = working_file.file;
  run.InternalPosition = "4.4.2";
  for (int i = 0; i < 3; ++i) reader.ReadLine();
  while (reader.HasMore()) ParseAreaLine(run, reader.ReadLine(), reader, working);
  run.InternalPosition = "4.5.2";
  if (run.PendingContinuation) {
    working.WriteLine(" ");
    run.PendingContinuation = 0;
  }
  reader.Close();
  ++run.ConvertedCount;
}

void WriteRunSummary(ConverterRun& run) {
  run.InternalPosition = "4.0.4";
  const std::string& reject = run.Setting(REJECTFILE_PATH);
  const LocalTime t = Now();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d %02d:%02d:%02d", t.month, t.day, t.year,
                t.hour, t.minute, t.second);
  WriteLineToFile(reject, 1, "\r\r");
  WriteLineToFile(reject, 1, " VARNO");
  WriteLineToFile(reject, 1, "--------");
  WriteLineToFile(reject, 1, stamp);
  WriteLineToFile(reject, 1, std::to_string(run.NewCount) + " Netmail(s) gelesen.");
  WriteLineToFile(reject, 1, std::to_string(run.ConvertedCount) + " Netmail(s) umgewaldelt.");
}

}  // namespace

void ScanNetmail(ConverterRun& run) {
  const std::string mask = run.Setting(NETMAIL_PATH) + "*.msg";
  std::vector<DirEntry> messages = SelectMessages(run, mask);
  run.InternalPosition = "4.0.0";
  run.ConvertedCount = 0;
  // The reject file stays open while the messages are converted.
  run.KeepRejectOpen = true;
  MessageReader reader(run.LinesRead);
  OpenWorkingFile working;
  for (const DirEntry& e : messages) {
    ConvertMessage(run, e, reader, working);
    run.InternalPosition = "4.0.3";
  }
  if (working.file.IsOpen()) working.file.Close();
  run.CloseRejectLines();
  // The line of "x" and "." stays open: the next output ends it.
  WriteRunSummary(run);
}

}  // namespace vk
