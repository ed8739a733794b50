// kesta's start-up: banner and command line, the configuration check and
// reading, discovery of the list pieces of every uplink, the two index
// passes that build the area table with the subscribed-areas list
// rewritten between them, and the manager's two error reports. The
// sequence ends in the main list screen.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/host/clock.h"
#include "common/host/dir_search.h"
#include "formats/program_info.h"
#include "manager/state.h"

namespace vk {

// True when the command line holds a "?" anywhere (the pointer to the
// configuration file's last section).
bool AsksForNotice(std::string_view command_line);

// The configuration path that the command line names, in the case the
// operator typed; empty when it names none: "/AM" anywhere (compared
// upper-cased) ignores the whole line; with a blank the first word is the
// path; a single word is the path unless it reads as a non-zero number.
std::string ConfigPathFromCommandLine(std::string_view command_line);

// "/L <uplink> [configuration]" (the switch compared without regard to
// case): the command-line list request for a schedule. Sets the uplink
// address and the configuration path (empty when not given); false when
// the command line is no such request.
bool ListRequestArguments(std::string_view command_line, std::string& uplink, std::string& path);

// "--help": the command lines, files and exit statuses; "--version": the
// name and the version.
void AnswerInfoRequest(Console& c, InfoRequest request);

// "KESTA: v1.40, DD.MM.YYYY, HH:MM:SS".
std::string BannerLine(const LocalTime& t);

// Opens the configuration file and closes it again. When that fails:
// prints the "not found" report with the path and the error number, waits
// 20 seconds or a key and ends (ProgramEnd, status 2).
void CheckConfigurationFile(const Configuration& cfg, ReaderIo& io,
                            const std::string& position_marker);

// The subscribed-areas list: ListBase of the last uplink entry + ".001".
// Throws RunError for an empty uplink table.
std::string SubscribedListPathOf(const Configuration& cfg);
// Creates the subscribed-areas list empty where no entry stands under its
// name, and returns its path (SubscribedListPathOf). Throws RunError for
// an empty uplink table.
std::string CreateSubscribedList(const Configuration& cfg);

// The pieces of a list in number order: every name that the mask
// ListBase + ".0*" matches, and the pieces .100 to .999 that continue the
// numbering from .001 without a gap, as the converter writes a long list.
std::vector<DirEntry> ListPieceFiles(const std::string& list_base);

// The identity of the file that a directory entry reports.
PieceIdentity IdentityOf(const DirEntry& e);
// The identity of the piece's own entry as it is now; false when it is
// gone. Its exact path counts, also where its name holds "?" or "*".
bool CurrentIdentity(const ListPiece& p, PieceIdentity& identity);

// Finds the pieces of every uplink entry of `cfg` (ListBase + ".0*",
// directory order) and counts their lines into TotalLines; the pass reads
// the subscribed-areas list `subscribed_list` as empty. An entry without
// any piece gets its one line, told on `io`; one whose directory does not
// exist prints the missing-list report instead, waits 20 seconds or a key
// and ends (ProgramEnd, status 2). `position_marker`
// becomes "1" after the pieces are counted and "2" before they are listed.
// Throws RunError when a piece cannot be read. While lists.Reloading, a
// missing list becomes its one line and an unreadable piece one line
// naming it (listed in lists.UnreadablePieces): nothing is printed and
// nothing ends.
void LoadLists(ManagerLists& lists, const Configuration& cfg, const std::string& subscribed_list,
               ReaderIo& io, std::string& position_marker);

// One index pass: a fresh area table with room for TotalLines lines, then
// every line of every piece with its piece number and byte position;
// TotalLines becomes the number of lines found. Throws RunError when a
// piece cannot be read.
void IndexLists(ManagerLists& lists, const std::string& subscribed_list);

// Rewrites the subscribed-areas list from the lines the uplinks' lists
// mark as subscribed: the heading of three lines, then per area its name,
// two blanks and the uplink address. Adds the count + 3 to TotalLines.
// The file is replaced only when its content changes. Errors on the way
// are passed over, line by line. Returns the count.
long long WriteSubscribedList(ManagerLists& lists, const std::string& subscribed_list);
// True when the piece `p` is the subscribed-areas list and holds, with the
// identity `now`, exactly what this manager wrote or found in it: another
// manager rewrote it with the same content, which changes no line.
bool SubscribedListHolds(const ManagerLists& lists, const std::string& subscribed_list,
                         const ListPiece& p, const PieceIdentity& now);

// The start-up through the second index pass, without the screen parts:
// used by the full sequence and by the tests. `show_start` is called
// before the subscribed-areas list is written (the "Starte KESTA..." box).
template <typename ShowStart>
void PrepareLists(ManagerState& s, ShowStart&& show_start) {
  s.SubscribedListPath = CreateSubscribedList(s.cfg);
  LoadLists(s.lists, s.cfg, s.SubscribedListPath, s.io, s.PositionMarker);
  IndexLists(s.lists, s.SubscribedListPath);
  show_start();
  WriteSubscribedList(s.lists, s.SubscribedListPath);
  IndexLists(s.lists, s.SubscribedListPath);
}

// What the start-up needs from the host beside the console and the keys.
struct ManagerHost {
  // True when standard input and output are a terminal.
  std::function<bool()> has_terminal;
  // Opens the full screen of 80 x 50 and returns its library (owned by the
  // host). Throws ProgramEnd after printing its message when it cannot.
  std::function<ScreenLibrary&()> open_screen;
  std::function<LocalTime()> now;
};

// The whole run of the manager: banner, command line, configuration,
// lists, full screen, both index passes and the main screen; "--help",
// "--version" and "/L" end after their answer. Ends by
// returning (the input has ended) or by throwing ProgramEnd; run-time
// failures leave it as RunError for the general error handler.
void RunManager(ManagerState& s, const std::string& command_line, const ManagerHost& host);

// The report of the general error handler ("Unbekannter Fehler
// aufgetreten.", the error number and the position marker) with its wait
// of 20 seconds or a key. Returns the exit status (1).
int GeneralErrorReport(ManagerState& s, int error_number);

}  // namespace vk
