// The phases of a converter run after the start-up, in the order the run
// driver calls them.
#pragma once

#include <string>

#include "common/host/file_io.h"
#include "converter/message_reader.h"
#include "converter/replacement.h"
#include "converter/run.h"

namespace vk {

// Start of the run ("2.0.3", "2.0.4"): deletes every uplink's working list
// file left from an earlier run.
void DeleteWorkingFiles(ConverterRun& run);
// "3.0.0" to "4.0.4": selects the new stored messages, converts the
// Areafix list replies of the configured uplinks into their working list
// files and appends the run summary to the reject file.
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
bool IsListReply(const ConverterRun& run, const std::string& header);
// True when the message's CHRS (or CHARSET) kludge names UTF-8.
bool ReplyNamesUtf8(const std::string& host_path);
// The same from the first bytes of a message (`whole`: all of it): 1 or 0,
// or -1 when they do not tell (the file must be read).
int ReplyNamesUtf8InHead(std::string_view head, bool whole);
// "4.4.2" to "4.5.2": the reply's text after its kludge line, line by line
// through the parser into `working`; an open continuation line is closed
// at the end.
void ConvertReplyText(ConverterRun& run, MessageReader& reader, OutFile& working);
// "7.0.0" to "7.0.40": turns one reply line into list lines of the open
// working list file, or a reject-file line; in next-line mode it reads the
// description line from `message` itself.
void ParseAreaLine(ConverterRun& run, std::string line, MessageReader& message, OutFile& working);
// "5.0.0": deletes the old list pieces of every uplink that received a new
// list (whose working list file exists).
void DeleteOldPieces(ConverterRun& run);
// "5.0.1.1" to "5.0.5": splits every working list file into numbered list
// pieces, replacing descriptions when that is on.
void GenerateListPieces(ConverterRun& run, ReplacementIndex& index);
// "5.0.6" to "6.0.0": timing line, reject file, editor, report netmail and
// the last-scan marker.
void FinishRun(ConverterRun& run);
// The last step of a normal run: offers the cross-check.
void AskForCrossCheck(ConverterRun& run);
// The cross-check ("/X" or after the question); ends the program.
void RunAreaChecker(ConverterRun& run);

// "/T <format file> <message>": converts one stored message (a name
// ending in .msg) or a reply saved as text with that format file into a
// temporary directory and prints the list lines and the rejected lines;
// touches no file of the mailbox. A missing file ends with status 2.
void TryFormatFile(ConverterRun& run, const std::string& arguments);

// The working list file and list piece names of an uplink's ListBase.
std::string WorkingListFile(const UplinkEntry& u);
std::string ListPiece(const UplinkEntry& u, int n);
// The last-scan marker "varno.scn" in the directory of the reject file.
std::string LastScanMarker(const ConverterRun& run);

}  // namespace vk
