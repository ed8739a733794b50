// The whole cycle with a second real tosser: hpt (Husky), built from the
// peer's sources in the shared directory beside the project. Two hpt
// systems, the uplink U 2:240/1 with hpt's Areafix and the operator's node
// N 2:240/5, run with the peer's example configurations. The request is
// written into N's netmail area in the forms of hpt.fmt, "hpt pack" sends
// it, U's "hpt toss" runs its Areafix, the answers come back through "hpt
// pack" and N's "hpt toss", varno turns the list into list pieces with
// hpt.fmt, and kesta shows the areas subscribed.
//
// How an operator couples the programs to hpt:
//  1. hpt's netmail area is a *.msg directory ("netmailarea NETMAIL <dir>
//     -b msg"); varno.ini names the same directory in NETMAIL_PATH, and the
//     mailer's "lastread" file stands there.
//  2. The uplink's entry in varno.ini names hpt.fmt; its request forms
//     are hpt's: "+AREA", "-AREA", "AREA /r=N" for a rescan, "%LIST".
//  3. The mailbox configuration holds the operator's name, the node's
//     address, the uplink and the areafixPwd that U has for the node.
//  4. In the schedule: kesta writes requests; "hpt pack" packs them; the
//     mailer sends and receives; "hpt toss" stores the answers in the
//     netmail area; then varno converts them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>
#include <tuple>

#include "tests/e2e/kesta_pane.h"
#include "tests/e2e/netmail_files.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::AgeFiles;
using test::CrLf;
using test::MessagesWithSubject;
using test::ReadFile;
using test::RunIn;
using test::ShellQuote;
using test::TempDir;
using test::Text;
using test::WaitForFile;
using test::WriteFile;

using test::kVarno;
using test::kWriteRequest;
#ifdef VK_HPT
const std::string kHpt = VK_HPT;
const std::string kExample = VK_HPT_EXAMPLE;
#else
const std::string kHpt;
const std::string kExample;
#endif

// Why the hpt tests cannot run here, or empty.
std::string HptMissing() {
  if (kHpt.empty())
    return "the hpt peer (../shared/peers/hpt beside the project, or -DVK_SHARED_DIR) was not "
           "there when "
           "the build was configured";
  if (!test::Exists(kHpt)) return "hpt was not built: " + kHpt;
  if (!test::Exists(kWriteRequest)) return "write_request is built with the stored-message writer";
  return {};
}

// The two hpt systems under sys/ as the peer's example sets them up, and
// the operator's files of N in node/: varno.ini, mailbox.cfg, hpt.fmt and
// the lists.
struct Systems {
  TempDir t;
  std::string u = t / "sys/U";
  std::string n = t / "sys/N";
  std::string node = t / "node";
  std::string netmail = n + "/msgbase/netmail";
  int packets = 0;

  Systems() {
    for (const std::string& s : {u, n})
      for (const char* d : {"etc", "in", "in.insecure", "in.local", "out", "tmp.in", "tmp.out",
                            "log", "dupe", "msgbase/netmail"})
        test::MakeDirs(s + "/" + d);
    for (const char* f : {"config", "links", "areas", "uplink.lst", "areafix.hlp"})
      Install("U/", f, u);
    Install("N/", "config", n);
    WriteFile(u + "/etc/areafix.queue", "");  // hpt's queueFile must exist
    WriteFile(netmail + "/lastread", "");

    test::MakeDirs(node + "/lists");
    fs::copy_file(std::string(VK_SOURCE_DIR) + "/examples/formats/hpt.fmt", node + "/hpt.fmt");
    WriteFile(node + "/varno.ini",
              CrLf({"[Node and filename]", "2:240/1 lists/up1 hpt.fmt hpt_Uplink",
                    "Linked lists/bestellt hpt.fmt Bestellte_Areas", "[Summary]",
                    "NETMAIL_PATH " + netmail + "/", "REJECTFILE_PATH ./reject.txt", "LINESIZE 500",
                    "QZ_CONFIG_FILE mailbox.cfg", "USERNAME Nina Node", "WAIT_AFTER 0",
                    "LIST_REJECTFILE NO", "GENERATE_NETMAIL NO"}));
    WriteFile(node + "/mailbox.cfg", CrLf({"Name      Nina Node", "Adresse   2:240/5",
                                           "Uplink    2:240/1", "Passwort  N5Afix", "*EOF#"}));
  }

  // A file of the example with its directories (@TOP@) set to ours.
  void Install(const std::string& from, const std::string& name, const std::string& sys) {
    std::string text = ReadFile(kExample + "/" + from + name);
    for (size_t p; (p = text.find("@TOP@")) != std::string::npos;) text.replace(p, 5, t.path());
    WriteFile(sys + "/etc/" + name, text);
  }

  test::RunResult Hpt(const std::string& sys, const std::string& what) {
    return RunIn(sys, ShellQuote(kHpt) + " -q -c " + ShellQuote(sys + "/etc/config") + " " + what);
  }

  // The mailer's part: the packets that `from`'s outbound holds for the
  // node with the outbound name `hex` arrive in `to`'s protected inbound.
  // Netmail packets (.out, .cut ...) are packets; flow files (.flo ...)
  // name the files to send, with a leading "^", "#" or "~".
  int Deliver(const std::string& from, const std::string& to, const std::string& hex) {
    int moved = 0;
    const auto arrive = [&](const fs::path& file) {
      char name[16];
      std::snprintf(name, sizeof name, "%08x.pkt", ++packets);
      fs::rename(file, to + "/in/" + name);
      ++moved;
    };
    for (const auto& e : fs::directory_iterator(from + "/out")) {
      const std::string stem = e.path().stem().string(), ext = e.path().extension().string();
      if (stem != hex || ext.size() != 4) continue;
      if (ext.substr(2) == "ut") {
        arrive(e.path());
      } else if (ext.substr(2) == "lo") {
        const std::string list = ReadFile(e.path().string());
        size_t pos = 0;
        while (pos < list.size()) {
          size_t end = list.find('\n', pos);
          if (end == std::string::npos) end = list.size();
          std::string file = list.substr(pos, end - pos);
          pos = end + 1;
          if (!file.empty() && file.back() == '\r') file.pop_back();
          if (!file.empty() && (file[0] == '^' || file[0] == '#' || file[0] == '~'))
            file.erase(0, 1);
          if (!file.empty() && test::Exists(file)) arrive(file);
        }
        fs::remove(e.path());
      }
    }
    return moved;
  }

  // One round after the request is written: N packs and sends, U's
  // Areafix answers inside its toss (unless `answered` is false), N stores
  // the answers.
  void Round(bool answered = true) {
    auto pack = Hpt(n, "pack");
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    ASSERT_GT(Deliver(n, u, "00f00001"), 0) << "hpt did not pack the request:\n"
                                            << pack.out << pack.err;
    auto toss = Hpt(u, "toss");
    ASSERT_EQ(toss.status, 0) << toss.out << toss.err;
    auto back = Hpt(u, "pack");
    ASSERT_EQ(back.status, 0) << back.out << back.err;
    const int back_packets = Deliver(u, n, "00f00005");
    if (!answered) return;
    ASSERT_GT(back_packets, 0) << "U's Areafix did not answer:\n" << ReadFile(u + "/log/hpt.log");
    auto store = Hpt(n, "toss");
    ASSERT_EQ(store.status, 0) << store.out << store.err;
  }
};

// The path of the message that the next request into `dir` gets: one
// above the highest number there.
std::string NextMessage(const std::string& dir) {
  int high = 1;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".msg") high = std::max(high, std::atoi(e.path().stem().c_str()));
  return dir + "/" + std::to_string(high + 1) + ".msg";
}

// The list line of an area that the uplink marks linked: the description
// filled to 36 characters, then the mark.
std::string Active(const std::string& area, const std::string& desc) {
  return area + " " + desc + std::string(36 - desc.size(), ' ') + "*\r\n";
}

// The lines of the subscribed-areas list that kesta writes at start: the
// area name, blanks and the uplink.
std::vector<std::string> SubscribedAreas(const std::string& list) {
  std::vector<std::string> areas;
  const std::regex line("\n([^ \r\n]+) +2:240/1 *\r");
  for (std::sregex_iterator i(list.begin(), list.end(), line), end; i != end; ++i)
    areas.push_back((*i)[1]);
  return areas;
}

TEST(HptCycleTest, RequestInHptsFormsAnswerListAndSubscribedAreas) {
  if (const std::string why = HptMissing(); !why.empty()) GTEST_SKIP() << why;
  Systems s;
  // Three messages in FN_SYSOP at U, so that the rescan has something to
  // send.
  for (int k = 1; k <= 3; ++k) {
    auto post = RunIn(s.u, "printf 'Message " + std::to_string(k) + " in FN_SYSOP.\\n' | " +
                               ShellQuote(kHpt) + " -q -c " + ShellQuote(s.u + "/etc/config") +
                               " post -nf 'Uwe Uplink' -nt All -s 'Test' -e FN_SYSOP -z '' -");
    ASSERT_EQ(post.status, 0) << post.out << post.err;
  }

  // Round 1: the list request alone, in hpt.fmt's form, as kesta's <L>
  // writes it (write_request, with kesta's request step and writer).
  const std::string fmt = " mailbox.cfg " + ShellQuote(s.netmail) + " --format hpt.fmt";
  auto w = RunIn(s.node, kWriteRequest + fmt + " --order 2:240/1");
  ASSERT_EQ(w.status, 0) << w.err;
  ASSERT_NE(Text(w.out.substr(0, w.out.size() - 1)).find("\n%LIST\n\n--- KESTA 1.40\n"),
            std::string::npos);
  ASSERT_NO_FATAL_FAILURE(s.Round());
  const auto lists = MessagesWithSubject(s.netmail, "Areafix reply: list request");
  ASSERT_EQ(lists.size(), 1u);
  auto v = RunIn(s.node, kVarno + " varno.ini");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  ASSERT_TRUE(test::Exists(s.node + "/lists/up1.001")) << v.out;

  // The list names every area exactly, linked or not.
  const std::string list = ReadFile(s.node + "/lists/up1.001");
  for (const std::string& line :
       {std::string("BINKD binkd mailer discussion\r\n"),
        std::string("FN_SYSOP FidoNet sysop discussion\r\n"), Active("FIDOTEST", "Test messages"),
        Active("GER.TALK", "Allgemeines Geplauder f\x81r jedermann")})
    EXPECT_NE(list.find(line), std::string::npos) << line << "\n" << list;

  // Round 2, two hours later in the test's clock. In kesta the operator
  // marks BINKD to subscribe ("+"), FN_SYSOP to subscribe with rescan
  // ("&"), FIDOTEST, linked already, to be rescanned ("&") and GER.TALK
  // to unsubscribe ("-"), presses Enter and answers "j" for the list
  // request; kesta writes them in the forms of hpt.fmt.
  AgeFiles(s.netmail, 7200);
  const std::string request = NextMessage(s.netmail);
  {
    test::KestaPane k(s.node, "varno.ini", "screen");
    ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
    for (const auto& [area, state, key] : {std::tuple{"BINKD", "Verf", "+"},
                                           {"FN_SYSOP", "Verf", "&"},
                                           {"FIDOTEST", "Bestellt", "&"},
                                           {"GER.TALK", "Bestellt", "-"}}) {
      ASSERT_TRUE(k.SearchTo(area, state)) << area << "\n" << k.Screen();
      k.Type(key);
    }
    ASSERT_TRUE(k.EnterRequests(true)) << k.Screen();
    ASSERT_TRUE(WaitForFile(request)) << k.Screen();
    k.Keys("Escape");
    ASSERT_EQ(k.WaitForExit(), 0) << k.Screen();
  }
  EXPECT_NE(Text(request).find(
                "\n+BINKD\nFIDOTEST /r=50\nFN_SYSOP /r=50\n-GER.TALK\n%LIST\n\n--- KESTA 1.40\n"),
            std::string::npos)
      << Text(request);
  ASSERT_NO_FATAL_FAILURE(s.Round());

  // hpt's Areafix took every line: subscribed, rescanned, unsubscribed; our
  // tear line ends the request.
  const auto changes = MessagesWithSubject(s.netmail, "Areafix reply: node change request");
  ASSERT_EQ(changes.size(), 1u);
  const std::string ack = Text(changes[0]);
  for (const char* line :
       {" BINKD ............................................  added\n",
        " FN_SYSOP .........................................  added\n",
        " FN_SYSOP .........................................  rescanned 3 mails\n",
        " GER.TALK .........................................  unlinked\n",
        " FIDOTEST .........................................  rescanned 0 mails\n"})
    EXPECT_NE(ack.find(line), std::string::npos) << line << ack;
  EXPECT_EQ(ack.find("KESTA"), std::string::npos) << "the tear line is no command:\n" << ack;
  const auto lists2 = MessagesWithSubject(s.netmail, "Areafix reply: list request");
  ASSERT_EQ(lists2.size(), 2u);
  std::smatch counts;
  const std::string reply = Text(lists2[1]);
  ASSERT_TRUE(std::regex_search(
      reply, counts, std::regex(" [0-9]+ area\\(s\\) available, ([0-9]+) area\\(s\\) linked")))
      << reply;

  // varno converts the new list (the last run was an hour ago).
  auto v2 = RunIn(s.node, kVarno + " varno.ini " + test::StampKeyAgo(3600));
  ASSERT_EQ(v2.status, 0) << v2.out << v2.err;

  // kesta's start shows BINKD and FN_SYSOP subscribed and GER.TALK
  // available, and writes the subscribed-areas list: every area hpt links
  // for the node, with its exact name.
  {
    test::KestaPane k(s.node, "varno.ini", "screen");
    ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
    EXPECT_TRUE(k.SearchTo("BINKD", "Bestellt")) << k.Screen();
    EXPECT_TRUE(k.SearchTo("FN_SYSOP", "Bestellt")) << k.Screen();
    EXPECT_TRUE(k.SearchTo("GER.TALK", "Verf")) << k.Screen();
    k.Keys("Escape");
    EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
  }
  const std::string linked = ReadFile(s.node + "/lists/bestellt.001");
  const std::vector<std::string> subscribed = SubscribedAreas(linked);
  EXPECT_EQ(subscribed.size(), std::stoul(counts[1])) << linked;
  for (const char* area :
       {"BINKD", "FN_SYSOP", "FIDOTEST", "GER.SYSOP", "XPOST.TEST",
        "FIDONET.INTERNATIONAL.ANNOUNCEMENTS", "ANOTHER.LONG.AREATAG.WITH.OVER.THIRTY"})
    EXPECT_NE(std::find(subscribed.begin(), subscribed.end(), area), subscribed.end())
        << area << "\n"
        << linked;
  EXPECT_EQ(std::find(subscribed.begin(), subscribed.end(), "GER.TALK"), subscribed.end())
      << linked;
}

// hpt's Areafix does not know the rescan form of a format file without
// request forms: "+FN_SYSOP, R" is taken as a command for an area named
// "FN_SYSOP, R", nothing is linked and no answer comes back; the loss is
// silent. hpt.fmt therefore sets hpt's own forms.
TEST(HptLessonsTest, RescanWithoutHptsFormIsLostSilently) {
  if (const std::string why = HptMissing(); !why.empty()) GTEST_SKIP() << why;
  Systems s;
  auto w = RunIn(s.node,
                 kWriteRequest + " mailbox.cfg " + ShellQuote(s.netmail) + " '&FN_SYSOP@2:240/1'");
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_NE(Text(w.out.substr(0, w.out.size() - 1)).find("\n+FN_SYSOP, R\n"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(s.Round(false));
  EXPECT_NE(ReadFile(s.u + "/log/hpt.log").find("Process command: +FN_SYSOP, R\n"),
            std::string::npos);
  EXPECT_TRUE(MessagesWithSubject(s.netmail, "Areafix reply").empty());
  const std::string areas = ReadFile(s.u + "/etc/areas");
  const size_t at = areas.find("EchoArea FN_SYSOP ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(areas.substr(at, areas.find('\n', at) - at).find("2:240/5"), std::string::npos);
}

}  // namespace
}  // namespace vk
