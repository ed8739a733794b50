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
#include "converter/parser.h"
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
  const int count = CountFiles(mask, 0);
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
  std::vector<std::string> stamps;
  std::vector<DirEntry> listed = ListStampedFiles(mask, 0, stamps);
  std::vector<DirEntry> kept;
  for (size_t i = 0; i < listed.size(); ++i)
    if (StampKeyOf(stamps[i]) > cut_off) kept.push_back(listed[i]);
  run.NewCount = static_cast<int>(kept.size());
  c.Print(", " + std::to_string(run.NewCount) + " neu, scanne...");
  c.EndLine();
  if (kept.empty()) return {};

  run.InternalPosition = "3.0.1";
  // Text order of the names padded on the left with zeros to 12 characters
  // is numeric order for the usual names; the index behind the key keeps
  // two names that differ only in case apart.
  std::vector<std::string> keys;
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string idx = std::to_string(i);
    keys.push_back(PadLeft(kept[i].name, "0", 12) + '\0' + PadLeft(idx, "0", 8));
  }
  run.InternalPosition = "3.0.2";
  SortStrings(keys, 0, static_cast<int>(keys.size()) - 1);
  run.InternalPosition = "3.0.5";
  std::vector<DirEntry> sorted;
  for (const auto& k : keys) sorted.push_back(kept[std::stoul(k.substr(k.size() - 8))]);
  run.MessageFiles.clear();
  for (const auto& e : sorted) run.MessageFiles.push_back(e.name);
  return sorted;
}

}  // namespace

// The origin address of the INTL kludge among the first 10 lines (the text
// after the line's last blank), or of the MSGID kludge. Leaves `reader`
// positioned after the kludge line. False when neither is found.
bool FindOriginAddress(const std::string& host_path, MessageReader& reader, std::string& origin) {
  reader.OpenHost(host_path);
  for (int i = 0; i < 10 && reader.HasMore(); ++i) {
    std::string line = reader.ReadLine();
    if (line.find("INTL") != std::string::npos) {
      size_t blank = line.rfind(' ');
      origin = Trim(blank == std::string::npos ? line : line.substr(blank + 1));
      return true;
    }
  }
  reader.Close();
  reader.OpenHost(host_path);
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

namespace {

std::string HeaderField(const std::string& header, size_t offset, size_t width) {
  if (header.size() <= offset) return std::string(width, '\0');
  std::string f = header.substr(offset, width);
  f.resize(width, '\0');
  return f;
}

void ConvertMessage(ConverterRun& run, const DirEntry& e) {
  Console& c = run.console;
  run.InternalPosition = "4.0.1";
  const std::string header = ReadMessageHeader(e.host_path);
  run.InternalPosition = "4.0.2";
  run.InternalPosition = "4.1.2";
  MessageReader reader(run.LinesRead);
  std::string origin;
  if (!FindOriginAddress(e.host_path, reader, origin)) {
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
  if (!IsListReply(run, header)) {
    c.Print(".");
    return;
  }
  c.Print("x");
  OutFile working(WorkingListFile(run.Uplink(run.CurrentUplink)), WriteMode::kAppend);
  reader.ConvertFromUtf8(ReplyNamesUtf8(e.host_path));
  ConvertReplyText(run, reader, working);
  reader.Close();
  working.Close();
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

std::string ReadMessageHeader(const std::string& host_path) {
  std::string header(kHeaderSize, '\0');
  InFile f;
  f.OpenHost(host_path);
  size_t got = f.Read(header.data(), kHeaderSize);
  // A message shorter than its header reads as zero bytes there; it cannot
  // pass the reply test and is skipped like any other message.
  std::fill(header.begin() + static_cast<long>(got), header.end(), '\0');
  return header;
}

bool IsListReply(const ConverterRun& run, const std::string& header) {
  const std::string from = UpperAscii(HeaderField(header, 0, 36));
  const std::string subject = UpperAscii(HeaderField(header, 72, 72));
  return from.find(UpperAscii(run.Format[kAreafixId])) != std::string::npos &&
         subject.find(UpperAscii(run.Format[kAreafixListNew])) != std::string::npos;
}

bool ReplyNamesUtf8(const std::string& host_path) {
  long long lines = 0;
  MessageReader reader(lines);
  reader.OpenHost(host_path);
  // The kludges stand at the top of the text; the first line also holds
  // the header's bytes.
  for (int i = 0; i < 20 && reader.HasMore(); ++i) {
    const std::string line = reader.ReadLine();
    size_t k = line.find("\001CHRS:");
    size_t skip = 6;
    if (k == std::string::npos) {
      k = line.find("\001CHARSET:");
      skip = 9;
    }
    if (k == std::string::npos) continue;
    const std::string value = UpperAscii(TrimLeft(line.substr(k + skip)));
    const std::string word = value.substr(0, value.find(' '));
    return word == "UTF-8" || word == "UTF8";
  }
  return false;
}

void ConvertReplyText(ConverterRun& run, MessageReader& reader, OutFile& working) {
  run.InternalPosition = "4.4.2";
  for (int i = 0; i < 3; ++i) reader.ReadLine();
  // One buffer for every line of the reply.
  std::string line;
  while (reader.HasMore()) {
    reader.ReadLine(line);
    ParseAreaLineInPlace(run, line, reader, working);
  }
  run.InternalPosition = "4.5.2";
  if (run.PendingContinuation) {
    working.WriteLine(" ");
    run.PendingContinuation = 0;
  }
}

void ScanNetmail(ConverterRun& run) {
  const std::string mask = run.Setting(NETMAIL_PATH) + "*.msg";
  std::vector<DirEntry> messages = SelectMessages(run, mask);
  run.InternalPosition = "4.0.0";
  run.ConvertedCount = 0;
  for (const DirEntry& e : messages) {
    ConvertMessage(run, e);
    run.InternalPosition = "4.0.3";
  }
  // The line of "x" and "." stays open: the next output ends it.
  WriteRunSummary(run);
}

}  // namespace vk
