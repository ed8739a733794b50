// The Areafix request step: the pending actions of the area table turned
// into one request netmail for each run of consecutive marked lines of the
// same uplink (Enter), and the %LIST request for the uplink of the cursor
// line ("l"). Sender, own address and Areafix password come from the
// uplink's block in the mailbox configuration (QZ_CONFIG_FILE).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/host/clock.h"
#include "common/host/error.h"
#include "formats/mailbox_blocks.h"
#include "formats/request_forms.h"
#include "formats/stored_message.h"
#include "manager/state.h"

namespace vk {

// Where a request's date and its MSGID serial come from.
struct RequestStamp {
  std::function<LocalTime()> now;
  std::function<std::string()> serial;
};
// The clock and the random serial of the stored-message writer.
RequestStamp SystemStamp();

// The uplink address and the area name that a request for list line `n`
// names: the line's uplink, or, for a line of the subscribed-areas list
// (uplink "Linked"), the address that stands as its description. Throws
// RunError when the line's piece cannot be read.
void RequestTarget(ManagerLists& lists, const Configuration& cfg, long long n, std::string& uplink,
                   std::string& area);

// The request netmail to the Areafix of `uplink` from its block `b`:
// sender and password (the subject) of the block, the own address with
// and without its point part, `program_id` as PID and `body` as text.
RequestMessage AreafixRequest(const std::string& uplink, const MailboxBlock& b,
                              const std::string& program_id, const std::string& body);

// The blocks of the mailbox configuration named by QZ_CONFIG_FILE.
// Nothing, with the text of a notice that names the file in `problem`,
// when no file is named or it is missing or unreadable.
std::optional<std::vector<MailboxBlock>> LoadMailboxBlocks(const Configuration& cfg,
                                                           std::string& problem);

// The list request alone to `uplink` from its block `b`, in the list
// request form of `forms` (the uplink's format file), written into the
// netmail directory `netmail` (with its separator): the one writer of the
// list request for "l" and for "kesta /L". Returns the message file's
// name; throws RunError when it cannot be written.
std::string WriteListRequest(const std::string& netmail, const std::string& uplink,
                             const MailboxBlock& b, const RequestForms& forms,
                             const RequestStamp& stamp);

// The uplink a request for the record `r` goes to: its address, or for a
// line of the subscribed-areas list the address in its description.
std::string RequestUplink(const AreaRecord& r);

// A request that could not be written into the netmail directory: the
// failure's number, and the directory.
class RequestNotWritten : public RunError {
 public:
  RequestNotWritten(const RunError& e, std::string netmail)
      : RunError(e.number(), e.what()), netmail_(std::move(netmail)) {}
  const std::string& netmail() const { return netmail_; }

 private:
  std::string netmail_;
};

// The widest line a notice box can show on the 80 columns.
inline constexpr size_t kNoticeWidth = 76;

// A notice line of `head` and the file or path `name`, shortened in the
// middle so that the line fits a notice box.
std::string NoticeNaming(const std::string& head, const std::string& name);

// The notice for an uplink without a block in the mailbox configuration
// `file` (CP437), cut to fit the screen.
std::string NoBlockText(const std::string& uplink, const std::string& file);

// An uplink as a request to it needs it: its block of the mailbox
// configuration and the request forms of its format file (the defaults
// when its entry names none), or the notice that says why it cannot be
// asked.
struct ReadyUplink {
  MailboxBlock block;
  RequestForms forms;
  std::string problem;  // empty: the uplink can be asked
};

// Whether `uplink` can be asked with the mailbox configuration's `blocks`:
// without a block for it the problem is the notice that names the
// mailbox configuration (QZ_CONFIG_FILE) and its format file is not read;
// a format file that is missing or gives no usable forms gives the notice
// that says what is wrong and names the file.
ReadyUplink ReadyToAsk(const Configuration& cfg, const std::vector<MailboxBlock>& blocks,
                       const std::string& uplink);

// Enter with pending actions: asks whether "%LIST" goes into every
// request, reads the mailbox configuration and writes one request per run
// of consecutive marked lines of the same uplink; the actions of the lines
// sent are reset. The request lines and the list request take the forms
// of the uplink's format file (the defaults when its entry names none). An
// uplink without a block, or whose format file is missing or gives no
// usable forms, gets a notice that names it, and its lines keep their
// actions. Without a NETMAIL_PATH, or when the mailbox configuration is
// not named, missing or unreadable, a notice names what is wrong, nothing
// is written and every mark stays set. A request that cannot be written
// throws RunError; the requests written before it stay in the netmail
// directory (RequestNotWritten for the request itself). With the list
// request chosen, every uplink written to has its %LIST recorded as well.
void WriteAreafixRequests(const CommandParts& p, const RequestStamp& stamp);
// The Enter key's request step: a NETMAIL_PATH that is no readable
// directory gets a notice naming it before anything is asked or written,
// and a request that cannot be written gets a notice naming the netmail
// directory. Either way kesta goes on with every mark not yet sent.
void WriteAreafixRequests(const CommandParts& p);

// "l": the %LIST request alone to the uplink of the cursor line, in the
// list request form of the uplink's format file, written and recorded as
// open (kesta.anf) before the notice "Liste bestellt bei <uplink>" says
// so; the actions stay as they are. An uplink without a block or usable
// forms gets the notice that names it and nothing is written. A record
// that cannot be written is told after that notice. Notices and throws as
// WriteAreafixRequests. The lists are not read anew.
void OrderAreaList(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                   ManagerRequests& requests, const std::string& subscribed_list,
                   const RequestStamp& stamp);
// The "l" key: as above, with the netmail directory looked at first and a
// request that cannot be written told, as the Enter key's step does.
void OrderAreaList(ManagerLists& lists, const Configuration& cfg, ManagerScreen& screen,
                   ManagerRequests& requests, const std::string& subscribed_list);

// "kesta /L <uplink>": the %LIST request to an uplink of the configuration
// without the screen (for a schedule), then the line "Liste bestellt bei
// <uplink>: <file>"; the request is recorded as open beside the lists (a
// record that cannot be written is told, the status stays 0). An address
// that is no uplink entry, no NETMAIL_PATH or one that is no readable
// directory, an unusable mailbox configuration or no block for the uplink
// print a notice and end (ProgramEnd, status 2), and so do a format file
// that gives no usable request forms and a request that cannot be written.
// Notices go to `io`.
void OrderListFromCommandLine(ReaderIo& io, const Configuration& cfg, ManagerRequests& requests,
                              const std::string& uplink, const RequestStamp& stamp);

}  // namespace vk
