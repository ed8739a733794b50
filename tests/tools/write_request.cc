// write_request: writes Areafix request netmails the way kesta's Enter key
// and its <L> key do, with the manager's request planning, the mailbox
// blocks and the stored-message writer, for end-to-end tests that need a
// request without driving the full screen.
//
//   write_request MAILBOX_CFG NETMAIL_DIR [--format FMT] [--list] MARK...
//   write_request MAILBOX_CFG NETMAIL_DIR [--format FMT] --order UPLINK
//
// A MARK is an action character, an area name, "@" and the uplink address,
// as the operator marks a line: "+LINUX@2:240/1" subscribe, "&BINKD@2:240/1"
// subscribe with rescan, "-AMIGA@2:240/1" unsubscribe. "--list" adds the
// list request to every request (the answer "J" to kesta's question);
// "--order" writes the list request alone (kesta's <L>). "--format" takes
// the request forms from the format file FMT, as kesta does from the
// uplink's format file; without it the forms of a format file without
// request keys. Prints the path of every message written. Exit status 0,
// or 1 with a message on standard error (bad arguments, unusable request
// forms, no mailbox block for an uplink, a file error).
#include <cstdio>
#include <string>
#include <vector>

#include "common/host/error.h"
#include "formats/request_forms.h"
#include "formats/stored_message.h"
#include "formats/mailbox_blocks.h"
#include "manager/request_plan.h"
#include "manager/requests.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "write_request: %s\n", why.c_str());
  return 1;
}

// One request to `uplink` with `body`, from the uplink's mailbox block.
std::string Write(const std::vector<vk::MailboxBlock>& blocks, const std::string& netmail,
                  const std::string& uplink, const std::string& program_id, const std::string& body) {
  const vk::MailboxBlock* b = vk::FindBlock(blocks, uplink);
  if (!b) throw std::runtime_error("no mailbox block for " + uplink);
  return vk::WriteRequestMessage(netmail, vk::AreafixRequest(uplink, *b, program_id, body));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4)
    return Fail("usage: write_request MAILBOX_CFG NETMAIL_DIR [--format FMT] "
                "[--list] MARK... | --order UPLINK");
  const std::string cfg = argv[1];
  const std::string netmail = argv[2];
  try {
    auto blocks = vk::ReadMailboxBlocks(cfg);
    if (!blocks) return Fail("mailbox configuration " + cfg + " not found");
    int next = 3;
    vk::RequestForms forms;
    if (std::string(argv[next]) == "--format") {
      if (argc < next + 3) return Fail("--format takes a format file");
      const std::string problem = vk::ReadRequestForms(argv[next + 1], forms);
      if (!problem.empty()) return Fail(problem + ": " + argv[next + 1]);
      next += 2;
    }
    std::vector<std::string> written;
    if (std::string(argv[next]) == "--order") {
      if (argc != next + 2) return Fail("--order takes one uplink address");
      written.push_back(
          Write(*blocks, netmail, argv[next + 1], "KESTA", vk::RequestBody("", true, forms)));
    } else {
      bool list = false;
      std::vector<vk::MarkedEntry> marked;
      for (int i = next; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list") {
          list = true;
          continue;
        }
        const size_t at = a.rfind('@');
        const std::string actions = "+&-";
        if (a.size() < 4 || actions.find(a[0]) == std::string::npos || at == std::string::npos || at < 2)
          return Fail("bad mark " + a);
        marked.push_back({a.substr(at + 1), a.substr(1, at - 1), static_cast<int>(actions.find(a[0])) + 1});
      }
      const auto forms_of = [&](const std::string&) -> const vk::RequestForms& { return forms; };
      for (const auto& r : vk::PlanRequests(marked, forms_of))
        written.push_back(
            Write(*blocks, netmail, r.uplink, r.program_id, vk::RequestBody(r.lines, list, forms)));
    }
    for (const auto& p : written) std::printf("%s\n", p.c_str());
  } catch (const vk::RunError& e) {
    return Fail("error " + std::to_string(e.number()) + " (" + e.what() + ")");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}
