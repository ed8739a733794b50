// Netmail scanning: the selection of the new stored messages with the
// last-scan marker, the reply test, and the conversion of every Areafix
// list reply of a configured uplink into its working list file.
#pragma once

#include <string>
#include <string_view>

#include "common/host/file_io.h"
#include "converter/message_reader.h"
#include "converter/run.h"

namespace vk {

// The scan: selects the new stored messages, converts the Areafix list
// replies of the configured uplinks into their working list files (or,
// with run.scan.Direct set, straight into their pieces) and appends the
// run summary to the reject file. The uplinks' format files
// are those the run's set-up loaded and checked (LoadFormatFiles; a scan
// without it does that first): a reply only applies its uplink's.
void ScanNetmail(ConverterRun& run);
// The origin address of the INTL kludge among the first 10 lines of the
// message at `host_path` (the text after the line's last blank), or of the
// MSGID kludge. Leaves `reader` open after the kludge line. False when
// neither is found.
bool FindOriginAddress(const std::string& host_path, MessageReader& reader, std::string& origin);
// The 190 header bytes of the stored message at `host_path` (zero bytes
// where the file is shorter).
std::string ReadMessageHeader(const std::string& host_path);
// The reply test of the loaded format: the sender contains AREAFIX_ID and
// the subject AREAFIX_LIST_NEW, both compared upper-cased.
bool IsListReply(const UplinkFormat& format, const std::string& header);
// True when the message's CHRS (or CHARSET) kludge names UTF-8.
bool ReplyNamesUtf8(const std::string& host_path);
// The same from the first bytes of a message (`whole`: all of it): 1 or 0,
// or -1 when they do not tell (the file must be read).
int ReplyNamesUtf8InHead(std::string_view head, bool whole);
// What the conversion of a reply saw of its lines before its first area
// line.
struct ReplyOpening {
  // A line (the skipped ones included) matched the format's
  // AREAFIX_LIST_START: the reply opens a complete list.
  bool list_start = false;
  // The first line after the skipped ones that is neither empty nor a
  // kludge: -1 none yet, 1 an area line, 0 any other line.
  int first_line = -1;
};

// One reply's conversion: its text after its kludge line, line by line
// through the parser into `working`; an open continuation line is closed at
// the end. parser.ReplyAreaLines counts the reply's area lines; with
// `opening` the lines before the first of them are looked at too. The
// format is the one loaded last (format.Values).
void ConvertReplyText(const ParseContext& ctx, MessageReader& reader, OutFile& working,
                      ReplyOpening* opening = nullptr);

}  // namespace vk
