// The whole cycle with a real tosser: Debian's crashmail (CrashMail II)
// runs both ends, the operator's node 2:240/5 and its uplink 2:240/1 with
// CrashMail's built-in Areafix. kesta writes the request into the node's
// netmail directory, CrashMail sends it, the uplink's Areafix answers with
// its area list, CrashMail stores the answer, varno turns it into the list
// pieces, and the next start of kesta shows the areas as subscribed.
//
// How an operator couples the programs to CrashMail, step by step (the
// fixture is tests/data/crashmail/, see its README.md):
//
//  1. CrashMail's netmail area is a *.msg directory ("NETMAIL ... MSG
//     <dir>"); varno.ini names the same directory in NETMAIL_PATH. The
//     mailer's "lastread" file must be there too (varno checks for it;
//     CrashMail itself does not write it).
//  2. The uplink's entry in varno.ini names its address exactly as its INTL
//     kludge writes it (2:240/1) and the format file crashmail.fmt.
//  3. The mailbox configuration (QZ_CONFIG_FILE) holds the operator's name,
//     his address, the uplink and the Areafix password that the uplink's
//     AREAFIXINFO expects.
//  4. In the schedule: kesta (by hand) writes requests; "crashmail SCAN"
//     packs them for the uplink; the mailer sends and receives;
//     "crashmail TOSS" stores the answers in the netmail directory; then
//     "varno" converts them. The next kesta start shows the result.
//
// What CrashMail taught us, each shown by a test below:
//  - its Areafix signs the answers with the SYSOP name of the uplink's
//    configuration, not "Areafix": crashmail.fmt leaves AREAFIX_ID empty and
//    tells the list from the acknowledgement by the subject;
//  - the header text fields of the messages it stores carry leftover bytes
//    after the terminating NUL;
//  - it marks every message it sends or stores as Sent and keeps our
//    requests (their KillSent is not honoured without ALLOWKILLSENT): varno
//    meets the operator's own requests in the netmail directory and skips
//    them;
//  - its Areafix wants a rescan as "AREA,R=<n>"; the request line "AREA, R"
//    of a format file without request forms subscribes without the rescan
//    ("Unknown option R"), so crashmail.fmt sets CrashMail's own forms;
//  - a long list comes in parts, "(part 2)" and so on; each part repeats the
//    INTL line, and the three lines after it are not converted: the first
//    area of every later part is among them, so crashmail.fmt skips one
//    line only and tells the parts by their subject.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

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
using test::TempDir;
using test::Text;
using test::WaitForFile;
using test::WriteFile;

const std::string kBuild = VK_BUILD_DIR;
const std::string kFixture = std::string(VK_SOURCE_DIR) + "/tests/data/crashmail/";
using test::kVarno;
using test::kWriteRequest;
const std::string kMark = "\xff";
constexpr uint16_t kSent = 0x0008;
constexpr uint16_t kKillSent = 0x0080;

std::string Active(const std::string& area, const std::string& desc) {
  return area + " " + desc + std::string(36 - desc.size(), ' ') + "*";
}

// The attribute word of a stored message.
uint16_t Attribute(const std::string& path) {
  const std::string m = ReadFile(path);
  return m.size() < 190 ? 0 : static_cast<uint16_t>(static_cast<unsigned char>(m[186]) |
                                                    static_cast<unsigned char>(m[187]) << 8);
}

// Asked in a directory of its own: the runner's input file in a shared
// directory would be one file for all tests running at the same time.
bool CrashmailInstalled() {
  TempDir t;
  return RunIn(t.path(), "command -v crashmail >/dev/null").status == 0;
}

// The column format file of CrashMail's layout that these expectations
// were made with (the shipped crashmail.fmt reads the list by line
// patterns, real_layouts_test.cc); with `parts_keys` it carries the keys
// for CrashMail's parts that the shipped file sets.
std::string ColumnCrashmailFormat(bool parts_keys) {
  std::string fmt = ReadFile(std::string(VK_SOURCE_DIR) + "/tests/data/column_formats/crashmail.fmt");
  if (parts_keys)
    fmt.insert(fmt.find("[Ignore]"), "SKIP_LINES_AFTER_KLUDGE 1\r\nAREAFIX_LIST_PART '(part #)'\r\n");
  return fmt;
}

// The request-form lines of the shipped crashmail.fmt.
std::string RequestForms(const std::string& fmt) {
  std::string out;
  for (size_t pos = 0; pos < fmt.size();) {
    size_t end = fmt.find('\n', pos);
    end = end == std::string::npos ? fmt.size() : end + 1;
    if (fmt.compare(pos, 8, "REQUEST_") == 0) out += fmt.substr(pos, end - pos);
    pos = end;
  }
  return out;
}

// The two systems on a temporary directory: node/ is the operator's
// mailbox (CrashMail, varno.ini, lists, the netmail directory), uplink/ is
// the hub. The node reads the list with the column format file of
// CrashMail's layout; with `robot_forms` that file also carries the shipped
// file's request forms.
struct Systems {
  TempDir t;
  std::string node = t / "node";
  std::string uplink = t / "uplink";

  explicit Systems(bool robot_forms = false) {
    for (const std::string& s : {node, uplink}) {
      for (const char* d : {"netmail", "inbound", "outbound", "packets", "tmp", "bad"}) test::MakeDirs(s + "/" + d);
      const std::string name = s == node ? "node" : "uplink";
      std::string prefs = ReadFile(kFixture + name + ".prefs.in");
      for (size_t p; (p = prefs.find("@DIR@")) != std::string::npos;) prefs.replace(p, 5, s);
      WriteFile(s + "/crashmail.prefs", prefs);
    }
    for (const char* a : {"amiga", "binkd", "fidonews", "linux", "linux_bbs"})
      test::MakeDirs(uplink + "/areas/" + a);
    test::MakeDirs(node + "/lists");
    test::MakeDirs(node + "/formats");
    fs::copy_file(kFixture + "varno.ini", node + "/varno.ini");
    fs::copy_file(kFixture + "mailbox.cfg", node + "/mailbox.cfg");
    std::string fmt = ColumnCrashmailFormat(true);
    if (robot_forms)
      fmt.insert(fmt.find("[Ignore]"),
                 RequestForms(ReadFile(std::string(VK_SOURCE_DIR) + "/examples/formats/crashmail.fmt")));
    WriteFile(node + "/formats/crashmail.fmt", fmt);
    WriteFile(node + "/netmail/lastread", "");
  }

  test::RunResult Crashmail(const std::string& dir, const std::string& what) {
    return RunIn(dir, "crashmail SETTINGS '" + dir + "/crashmail.prefs' " + what);
  }

  // The mailer's part: everything the one side has in its outbound arrives
  // in the other side's inbound as a packet. Netmail packets (.cut, .out
  // and the like) are packets already; flow files (.flo, .clo ...) name
  // the files to send, with a leading "^" or "#" for "delete after
  // sending".
  static int Deliver(const std::string& from, const std::string& to) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(from + "/outbound")) {
      const std::string ext = e.path().extension().string();
      if (ext.size() == 4 && ext.substr(2) == "ut") {
        fs::rename(e.path(), to + "/inbound/" + e.path().stem().string() + ".pkt");
        ++n;
      } else if (ext.size() == 4 && ext.substr(2) == "lo") {
        std::string list = ReadFile(e.path().string());
        size_t pos = 0;
        while (pos < list.size()) {
          size_t end = list.find('\n', pos);
          if (end == std::string::npos) end = list.size();
          std::string file = list.substr(pos, end - pos);
          pos = end + 1;
          if (!file.empty() && file.back() == '\r') file.pop_back();
          if (!file.empty() && (file[0] == '^' || file[0] == '#' || file[0] == '~')) file.erase(0, 1);
          if (file.empty()) continue;
          fs::rename(file, to + "/inbound/" + fs::path(file).filename().string());
          ++n;
        }
        fs::remove(e.path());
      }
    }
    return n;
  }

  // One round after the requests are written: the node sends, the uplink's
  // Areafix answers, the node stores the answers.
  void Round() {
    auto scan = Crashmail(node, "SCAN");
    ASSERT_EQ(scan.status, 0) << scan.out;
    ASSERT_NE(scan.out.find("message exported"), std::string::npos) << "CrashMail did not send:\n" << scan.out;
    ASSERT_EQ(scan.out.find("No messages exported"), std::string::npos) << scan.out;
    ASSERT_GT(Deliver(node, uplink), 0);
    auto toss = Crashmail(uplink, "TOSS");
    ASSERT_EQ(toss.status, 0) << toss.out;
    ASSERT_GT(Deliver(uplink, node), 0) << "the uplink's Areafix did not answer:\n" << toss.out;
    auto back = Crashmail(node, "TOSS");
    ASSERT_EQ(back.status, 0) << back.out;
  }
};

// kesta in tmux at 80 x 50 (TERM=screen).
struct Kesta : test::KestaPane {
  explicit Kesta(const std::string& dir) : KestaPane(dir, "varno.ini", "screen") {}
};

TEST(CrashmailCycleTest, RequestAnswerListAndSubscribedAreas) {
  if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed (scripts/ensure-packages installs it)";
  if (!test::Exists(kWriteRequest)) GTEST_SKIP() << "write_request is built with the stored-message writer";
  Systems s;
  const std::string net = s.node + "/netmail";

  // Round 1, the first contact: the operator has no list of the uplink yet
  // and kesta needs one to start, so the request is the list request alone
  // as kesta's <L> writes it, built by the test tool write_request from
  // kesta's own request code.
  auto w = RunIn(s.node, kWriteRequest + " mailbox.cfg netmail --order 2:240/1");
  ASSERT_EQ(w.status, 0) << w.err;
  const std::string request = net + "/2.msg";  // 1.msg is CrashMail's highwater mark
  ASSERT_TRUE(test::Exists(request)) << w.out;
  ASSERT_NO_FATAL_FAILURE(s.Round());

  // CrashMail sent our request as it is and kept it, marked Sent; the
  // KillSent bit that kesta sets stays without effect.
  ASSERT_TRUE(test::Exists(request));
  EXPECT_EQ(Attribute(request) & (kSent | kKillSent), kSent | kKillSent);
  // The uplink's Areafix accepted it: the acknowledgement and the list came
  // back, both from the uplink's sysop.
  const auto acks = MessagesWithSubject(net, "AreaFix response");
  const auto lists = MessagesWithSubject(net, "AreaFix list of areas");
  ASSERT_EQ(acks.size(), 1u);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_NE(Text(acks[0]).find("%LIST                          Sending list of all areas\n"), std::string::npos)
      << Text(acks[0]);
  EXPECT_EQ(ReadFile(lists[0]).compare(0, 11, "Uwe Uplink\0", 11), 0);

  // varno: 1.msg (no INTL), our request (its origin 2:240/5 is no uplink)
  // and the acknowledgement (its subject) are skipped, the list converted.
  auto v = RunIn(s.node, kVarno + " varno.ini");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_NE(v.out.find("4 Netmail(s) gefunden, mit LastScan, 4 neu, scanne...\n...x\n"), std::string::npos)
      << v.out;
  // CrashMail's KB/week column ("?") stays at the end of the description.
  EXPECT_EQ(ReadFile(s.node + "/lists/up1.001"),
            CrLf({Active("AMIGA", "Amiga computer chat ?"), "BINKD The Binkd Mailer support ?",
                  "FIDONEWS The FidoNet weekly news ?", "LINUX Linux chat ?",
                  "LINUX_BBS Running a BBS Under Linux ?"}));

  // Round 2, two hours later in the test's clock: the operator starts
  // kesta, marks BINKD to subscribe with rescan ("&") and LINUX to
  // subscribe ("+"), presses Enter (kesta shows "Erstelle Mail(s)..." for
  // two seconds), answers "j" to the list request and leaves with Esc. kesta
  // reads sender, own address and password from the mailbox configuration
  // (QZ_CONFIG_FILE) and writes the request into NETMAIL_PATH, where
  // CrashMail's SCAN finds it.
  AgeFiles(net, 7200);
  const std::string request2 = net + "/5.msg";
  {
    Kesta k(s.node);
    ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
    ASSERT_TRUE(k.StatusShows("AMIGA", "Bestellt")) << k.Screen();
    k.Keys("Down");
    ASSERT_TRUE(k.StatusShows("BINKD", "Verf")) << k.Screen();
    k.Type("&");  // the cursor moves on to FIDONEWS
    ASSERT_TRUE(k.StatusShows("FIDONEWS", "Verf")) << k.Screen();
    k.Keys("Down");
    ASSERT_TRUE(k.StatusShows("LINUX", "Verf")) << k.Screen();
    k.Type("+");
    ASSERT_TRUE(k.StatusShows("LINUX_BBS", "Verf")) << k.Screen();
    ASSERT_TRUE(k.EnterRequests(true)) << k.Screen();
    ASSERT_TRUE(WaitForFile(request2)) << k.Screen();
    ASSERT_TRUE(k.StatusShows("LINUX_BBS", "Verf")) << k.Screen();
    k.Keys("Escape");  // nothing is pending any more: kesta ends at once
    ASSERT_EQ(k.WaitForExit(), 0) << k.Screen();
  }
  ASSERT_TRUE(test::Exists(request2));
  EXPECT_NE(Text(request2).find("+BINKD, R\n+LINUX\n%LIST\n\n--- KESTA 1.40\n"), std::string::npos)
      << Text(request2);
  ASSERT_NO_FATAL_FAILURE(s.Round());

  const auto acks2 = MessagesWithSubject(net, "AreaFix response");
  ASSERT_EQ(acks2.size(), 2u);
  const std::string ack = Text(acks2[1]);
  // CrashMail subscribes "BINKD, R" but does not rescan it: it knows only
  // ",R=<n>". The tear line is taken for an area command.
  EXPECT_NE(ack.find("+BINKD, R                      Attached\n"
                     "                               Unknown option R\n"
                     "+LINUX                         Attached\n"),
            std::string::npos)
      << ack;
  EXPECT_NE(ack.find("--- KESTA 1.40                 Unknown area\n"), std::string::npos) << ack;

  // varno after the second round: the last run was an hour ago (the stamp
  // on the command line stands for the last-scan marker of that run).
  auto v2 = RunIn(s.node, kVarno + " varno.ini " + test::StampKeyAgo(3600));
  ASSERT_EQ(v2.status, 0) << v2.out << v2.err;
  // The highwater mark 1.msg (rewritten by CrashMail), our second request
  // and its acknowledgement are skipped; the new list is converted.
  EXPECT_NE(v2.out.find("...x\n"), std::string::npos) << v2.out;
  EXPECT_EQ(ReadFile(s.node + "/lists/up1.001"),
            CrLf({Active("AMIGA", "Amiga computer chat ?"), Active("BINKD", "The Binkd Mailer support ?"),
                  "FIDONEWS The FidoNet weekly news ?", Active("LINUX", "Linux chat ?"),
                  "LINUX_BBS Running a BBS Under Linux ?"}));

  // The next start of kesta shows the requested areas as subscribed, in the
  // list and in the subscribed-areas list at its end.
  Kesta k(s.node);
  ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
  ASSERT_TRUE(k.StatusShows("AMIGA", "Bestellt")) << k.Screen();
  k.Keys("Down");
  EXPECT_TRUE(k.StatusShows("BINKD", "Bestellt")) << k.Screen();
  k.Keys("Down");
  EXPECT_TRUE(k.StatusShows("FIDONEWS", "Verf")) << k.Screen();
  k.Keys("Down");
  EXPECT_TRUE(k.StatusShows("LINUX", "Bestellt")) << k.Screen();
  const std::string screen = k.Screen();
  EXPECT_NE(screen.find("Bestellte_Areas"), std::string::npos) << screen;
  for (const char* area : {"AMIGA", "BINKD", "LINUX"})
    EXPECT_NE(screen.find(std::string(area) + std::string(36 - std::string(area).size(), ' ') + "2:240/1"),
              std::string::npos)
        << area << "\n" << screen;
  k.Keys("Escape");
  EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
}

// The first list of a new uplink, with kesta alone: the mailbox has no
// list at all yet. kesta starts and shows the uplink's line ("Keine Liste
// von ..."), <L> on it writes the %LIST request, CrashMail sends it, the
// uplink's Areafix answers, varno converts the answer, and the next start
// of kesta shows the areas.
TEST(CrashmailCycleTest, FirstListOfANewUplinkWithKestaAlone) {
  if (!CrashmailInstalled())
    GTEST_SKIP() << "crashmail is not installed (scripts/ensure-packages installs it)";
  Systems s;
  const std::string net = s.node + "/netmail";
  const std::string request = net + "/2.msg";  // 1.msg is CrashMail's highwater mark
  {
    Kesta k(s.node);
    ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
    ASSERT_TRUE(k.StatusShows("---", "Nicht verf")) << k.Screen();
    EXPECT_NE(k.Screen().find("Keine Liste von 2:240/1 CrashMail"), std::string::npos)
        << k.Screen();
    k.Type("l");
    ASSERT_TRUE(k.WaitFor("Liste bestellt bei 2:240/1")) << k.Screen();
    k.Type("x");
    ASSERT_TRUE(WaitForFile(request)) << k.Screen();
    k.Keys("Escape");
    ASSERT_EQ(k.WaitForExit(), 0) << k.Screen();
  }
  EXPECT_NE(Text(request).find("%LIST\n\n--- KESTA 1.40\n"), std::string::npos) << Text(request);
  ASSERT_NO_FATAL_FAILURE(s.Round());
  auto v = RunIn(s.node, kVarno + " varno.ini");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(ReadFile(s.node + "/lists/up1.001"),
            CrLf({Active("AMIGA", "Amiga computer chat ?"), "BINKD The Binkd Mailer support ?",
                  "FIDONEWS The FidoNet weekly news ?", "LINUX Linux chat ?",
                  "LINUX_BBS Running a BBS Under Linux ?"}));
  Kesta k(s.node);
  ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
  EXPECT_TRUE(k.StatusShows("AMIGA", "Bestellt")) << k.Screen();
  EXPECT_EQ(k.Screen().find("Keine Liste von"), std::string::npos) << k.Screen();
  k.Keys("Escape");
  EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
}

// The same first list from a schedule: "kesta /L <uplink>" writes the
// %LIST request without a terminal.
TEST(CrashmailCycleTest, FirstListFromTheCommandLine) {
  if (!CrashmailInstalled())
    GTEST_SKIP() << "crashmail is not installed (scripts/ensure-packages installs it)";
  Systems s;
  const test::RunResult w = RunIn(s.node, "LC_ALL=C.UTF-8 " + test::ShellQuote(kBuild + "/kesta") +
                                              " /L 2:240/1 varno.ini </dev/null");
  ASSERT_EQ(w.status, 0) << w.out << w.err;
  EXPECT_NE(w.out.find("KESTA: Liste bestellt bei 2:240/1: "), std::string::npos) << w.out;
  EXPECT_NE(Text(s.node + "/netmail/2.msg").find("%LIST\n\n--- KESTA 1.40\n"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(s.Round());
  auto v = RunIn(s.node, kVarno + " varno.ini");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_NE(ReadFile(s.node + "/lists/up1.001").find("LINUX_BBS Running a BBS Under Linux ?"),
            std::string::npos);
}

// The same cycle with the shipped crashmail.fmt, whose request forms are
// CrashMail's own: kesta writes the rescan as "BINKD,R=50" and the
// unsubscribe as "-AMIGA", CrashMail attaches and rescans BINKD and
// detaches AMIGA, and the next list shows the change.
TEST(CrashmailCycleTest, RequestInCrashmailsOwnFormsIsAccepted) {
  if (!CrashmailInstalled())
    GTEST_SKIP() << "crashmail is not installed (scripts/ensure-packages installs it)";
  if (!test::Exists(kWriteRequest))
    GTEST_SKIP() << "write_request is built with the stored-message writer";
  Systems s(true);
  const std::string net = s.node + "/netmail";
  // Two messages in the uplink's BINKD area, for the rescan to send (1.msg
  // would be the area's highwater mark).
  for (int n = 2; n <= 3; ++n)
    WriteFile(s.uplink + "/areas/binkd/" + std::to_string(n) + ".msg",
              test::StoredMessage("Uwe Uplink", "All", "Test " + std::to_string(n), {"Hallo."}));
  // The first list, ordered in the list request form of crashmail.fmt.
  auto w = RunIn(s.node, kWriteRequest +
                             " mailbox.cfg netmail --format formats/crashmail.fmt --order 2:240/1");
  ASSERT_EQ(w.status, 0) << w.err;
  ASSERT_NO_FATAL_FAILURE(s.Round());
  auto v = RunIn(s.node, kVarno + " varno.ini");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  ASSERT_NE(ReadFile(s.node + "/lists/up1.001").find(Active("AMIGA", "Amiga computer chat ?")),
            std::string::npos);

  // kesta: "-" on AMIGA (the cursor moves on to BINKD), "&" on BINKD,
  // Enter, "j" for the list request.
  AgeFiles(net, 7200);
  const std::string request = net + "/5.msg";
  {
    Kesta k(s.node);
    ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
    ASSERT_TRUE(k.StatusShows("AMIGA", "Bestellt")) << k.Screen();
    k.Type("-");
    ASSERT_TRUE(k.StatusShows("BINKD", "Verf")) << k.Screen();
    k.Type("&");
    ASSERT_TRUE(k.StatusShows("FIDONEWS", "Verf")) << k.Screen();
    ASSERT_TRUE(k.EnterRequests(true)) << k.Screen();
    ASSERT_TRUE(WaitForFile(request)) << k.Screen();
    ASSERT_TRUE(k.StatusShows("FIDONEWS", "Verf")) << k.Screen();
    k.Keys("Escape");
    ASSERT_EQ(k.WaitForExit(), 0) << k.Screen();
  }
  EXPECT_NE(Text(request).find("\n-AMIGA\nBINKD,R=50\n%LIST\n\n--- KESTA 1.40\n"),
            std::string::npos)
      << Text(request);
  ASSERT_NO_FATAL_FAILURE(s.Round());

  const auto acks = MessagesWithSubject(net, "AreaFix response");
  ASSERT_EQ(acks.size(), 2u);
  const std::string ack = Text(acks[1]);
  EXPECT_NE(ack.find("-AMIGA                         Detached\n"
                     "BINKD,R=50                     Attached\n"
                     "                               Rescanned 2 messages\n"),
            std::string::npos)
      << ack;
  EXPECT_EQ(ack.find("Unknown option"), std::string::npos) << ack;

  auto v2 = RunIn(s.node, kVarno + " varno.ini " + test::StampKeyAgo(3600));
  ASSERT_EQ(v2.status, 0) << v2.out << v2.err;
  EXPECT_EQ(ReadFile(s.node + "/lists/up1.001"),
            CrLf({"AMIGA Amiga computer chat ?", Active("BINKD", "The Binkd Mailer support ?"),
                  "FIDONEWS The FidoNet weekly news ?", "LINUX Linux chat ?",
                  "LINUX_BBS Running a BBS Under Linux ?"}));
}

// A mailbox with the stored messages that CrashMail II wrote as the node
// 2:240/5 of the uplink 2:240/1 (tests/data/crashmail/real): 1.msg its
// highwater mark, 2.msg our %LIST request (marked Sent), 3.msg the
// acknowledgement "AreaFix response", 4.msg to 6.msg the list in three
// parts, all signed "Uplink Sysop". The format is crashmail.fmt with
// `areafix_id`; without `parts_keys` its SKIP_LINES_AFTER_KLUDGE and
// AREAFIX_LIST_PART lines are left out, so that it reads the replies as a
// format file without them does (three lines skipped, every reply added).
void MakeRealMailbox(const TempDir& t, const std::string& areafix_id, bool parts_keys = false) {
  test::MakeDirs(t / "netmail");
  test::MakeDirs(t / "lists");
  for (int n = 1; n <= 6; ++n)
    fs::copy_file(kFixture + "real/" + std::to_string(n) + ".msg", t / ("netmail/" + std::to_string(n) + ".msg"));
  WriteFile(t / "netmail/lastread", "");
  std::string fmt = ColumnCrashmailFormat(parts_keys);
  const size_t at = fmt.find("AREAFIX_ID ''");
  fmt.replace(at, 13, "AREAFIX_ID " + areafix_id);
  WriteFile(t / "crashmail.fmt", fmt);
  WriteFile(t / "varno.ini",
            CrLf({"[Node and filename]", "2:240/1 lists/up1 crashmail.fmt CrashMail_Uplink",
                  "Linked lists/bestellt crashmail.fmt Bestellte_Areas", "[Summary]", "NETMAIL_PATH netmail",
                  "REJECTFILE_PATH ./reject.txt", "LINESIZE 500", "LASTSCAN NO", "GENERATE_NETMAIL NO"}));
}

// The Areafix of CrashMail signs with the uplink's sysop name, and the
// header fields it stores carry leftover bytes after their NUL. The reply
// test finds the list by its subject when AREAFIX_ID is empty (as in
// crashmail.fmt) or names the sysop; with "Areafix" it finds nothing.
TEST(CrashmailLessonsTest, RepliesSignedWithTheSysopsNameAreFound) {
  const std::string header = ReadFile(kFixture + "real/4.msg").substr(0, 190);
  ASSERT_EQ(header.compare(0, 13, std::string("Uplink Sysop\0", 13)), 0);
  // Neither NUL nor blank fills the rest of the field.
  EXPECT_NE(header.substr(13, 23).find_first_not_of(std::string("\0 ", 2)), std::string::npos);
  EXPECT_NE(header.substr(72 + 22, 50).find_first_not_of(std::string("\0 ", 2)), std::string::npos);

  const struct {
    const char* label;
    std::string areafix_id;
    std::string marks;  // one character per message 1.msg to 6.msg
  } cases[] = {
      {"empty, as in crashmail.fmt", "''", "...xxx"},
      {"the uplink's sysop", "'Uplink Sysop'", "...xxx"},
      {"the usual robot name", "Areafix", "......"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeRealMailbox(t, c.areafix_id);
    auto r = RunIn(t.path(), kVarno);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("6 Netmail(s) gefunden, 6 neu, scanne...\n" + c.marks + "\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(test::Exists(t / "lists/up1.001"), c.marks == "...xxx");
  }
}

// The three parts of one list arrive as three messages; the list pieces
// hold them in message order. A tag longer than 30 characters runs into
// the description column: its end becomes the description, and CrashMail's
// own second line becomes a continuation line.
TEST(CrashmailLessonsTest, ListInPartsAndALongTag) {
  TempDir t;
  MakeRealMailbox(t, "''");
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string list = ReadFile(t / "lists/up1.001");
  const std::string reject = ReadFile(t / "reject.txt");
  for (const std::string& run :
       {CrLf({Active("4DOS", "Expand DOS with extra features ?"), "AFTERSHOCK Android FTN System (Aftershock) ?"}),
        CrLf({"FUNNY Funny Jokes ?", Active("FUTURE4FIDO", "Future 4 fido ?"), "GOLDED Golded Message Editor ?"}),
        CrLf({Active("MUFFIN", "Maximus BBS Siupport ?"), Active("FIDONET.GERMAN.SOFTWARE.DEVELO", "PMENT"),
              kMark + " Softwareentwicklung im deutschspr         ?", "MUSIC Music Lovers ?"}),
        CrLf({"WHO Time Traveling ?", Active("WIN95", "Windows 95 chat ?")}),
        CrLf({"ZONE3_SYSOP Zone3 Sysop Chat ?", Active("ZONE3_TECH", "Zone3 Technology Chat ?")})}) {
    EXPECT_NE(list.find(run), std::string::npos) << run;
  }
  EXPECT_EQ(list.substr(list.size() - 2 - Active("ZONE3_TECH", "Zone3 Technology Chat ?").size()),
            CrLf({Active("ZONE3_TECH", "Zone3 Technology Chat ?")}));
  // The group line inside the second part and the texts around the list
  // go to the reject file.
  for (const char* line : {" Group: Regional Areas", "(Continued in next message)",
                           "Totally 198 areas, you are connected to 30 of them."})
    EXPECT_NE(reject.find(std::string(line) + "\r\n"), std::string::npos) << line;
}

// Each part of a long list repeats the INTL line; the three lines after it
// are "(Continued from previous message)", an empty line and the first area
// of the part, so that area is lost: GENEALOGY in part 2 and
// WILDCAT_SUPPORT in part 3. Skipping only kludge lines there would keep
// them, but would turn every other robot's greeting into a group header.
TEST(CrashmailLessonsTest, ContinuedPartsLoseTheLinesAfterTheirKludge) {
  TempDir t;
  MakeRealMailbox(t, "''");
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string list = ReadFile(t / "lists/up1.001");
  // The reader discards the three lines after the INTL kludge, as it must
  // for the robots that put their greeting there; CrashMail writes no
  // further kludges, so in its "(part 2)" and later messages the first
  // area goes with them. The shipped crashmail.fmt skips one line only
  // (SKIP_LINES_AFTER_KLUDGE, see FirstAreasOfTheLaterParts below).
  EXPECT_NE(list.find(CrLf({"FUTURE4FIDO Future 4 fido ?                     *", "GOLDED Golded Message Editor ?"})),
            std::string::npos);
  EXPECT_EQ(list.find("GENEALOGY"), std::string::npos);
  EXPECT_EQ(list.find("WILDCAT_SUPPORT"), std::string::npos);
}

// CrashMail keeps the requests it sent, marked Sent. varno meets them in
// the netmail directory and must not take them for replies: a node's
// request names its own address as origin, which is no uplink; a point's
// request names its boss node, the uplink itself, and is told apart by the
// reply test (sender and subject are the operator's name and password).
TEST(CrashmailLessonsTest, OwnRequestsInTheNetmailDirectoryAreSkipped) {
  if (!test::Exists(kWriteRequest)) GTEST_SKIP() << "write_request is built with the stored-message writer";
  const struct {
    const char* label;
    std::string own;
    std::string intl;
  } cases[] = {
      {"node", "2:240/5", "\x01INTL 2:240/1 2:240/5\r"},
      {"point of the uplink", "2:240/1.7", "\x01INTL 2:240/1 2:240/1\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeRealMailbox(t, "''");
    for (int n = 1; n <= 6; ++n) fs::remove(t / ("netmail/" + std::to_string(n) + ".msg"));
    WriteFile(t / "mailbox.cfg", CrLf({"Name      Hans Muster", "Adresse   " + c.own, "Uplink    2:240/1",
                                       "Passwort  GEHEIM"}));
    for (const char* args : {" --order 2:240/1", " --list +LINUX@2:240/1 '&BINKD@2:240/1'"}) {
      auto w = RunIn(t.path(), kWriteRequest + " mailbox.cfg netmail" + args);
      ASSERT_EQ(w.status, 0) << w.err;
    }
    // As CrashMail leaves them after sending: the Sent bit added.
    for (const char* name : {"netmail/2.msg", "netmail/3.msg"}) {
      std::string m = ReadFile(t / name);
      ASSERT_NE(m.find(c.intl), std::string::npos);
      m[186] = static_cast<char>(m[186] | kSent);
      WriteFile(t / name, m);
    }
    auto r = RunIn(t.path(), kVarno);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("2 Netmail(s) gefunden, 2 neu, scanne...\n..\n"), std::string::npos) << r.out;
    EXPECT_FALSE(test::Exists(t / "lists/up1.001"));
  }
}

// The rescan: kesta's request line "AREA, R" subscribes at CrashMail's
// Areafix without the rescan ("Unknown option R"); the form CrashMail's
// help names, "AREA,R=<n>", subscribes and rescans.
TEST(CrashmailLessonsTest, RescanWantsTheNumberForm) {
  if (!CrashmailInstalled()) GTEST_SKIP() << "crashmail is not installed (scripts/ensure-packages installs it)";
  if (!test::Exists(kWriteRequest)) GTEST_SKIP() << "write_request is built with the stored-message writer";
  Systems s;
  // The second mark carries CrashMail's form in its area name, so that the
  // request step writes the line "+LINUX,R=5".
  auto w = RunIn(s.node, kWriteRequest + " mailbox.cfg netmail '&BINKD@2:240/1' '+LINUX,R=5@2:240/1'");
  ASSERT_EQ(w.status, 0) << w.err;
  ASSERT_NO_FATAL_FAILURE(s.Round());
  const auto acks = MessagesWithSubject(s.node + "/netmail", "AreaFix response");
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_NE(Text(acks[0]).find("+BINKD, R                      Attached\n"
                               "                               Unknown option R\n"
                               "+LINUX,R=5                     Attached\n"
                               "                               Rescanned 0 messages\n"),
            std::string::npos)
      << Text(acks[0]);
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// CrashMail's Areafix splits a list longer than AREAFIXMAXLINES into parts
// ("AreaFix list of areas (part 2)" and so on), each after its INTL line
// with "(Continued from previous message)", an empty line and the first
// area of the part. Asked for the list twice, it answers twice. One run of
// varno with the shipped crashmail.fmt makes one list of them: every area
// once, the first area of every part included.
TEST(CrashmailCycleTest, TwoListsInPartsGiveEveryAreaOnce) {
  if (!CrashmailInstalled())
    GTEST_SKIP() << "crashmail is not installed (scripts/ensure-packages installs it)";
  if (!test::Exists(kWriteRequest))
    GTEST_SKIP() << "write_request is built with the stored-message writer";
  Systems s;
  const std::string net = s.node + "/netmail";
  WriteFile(s.uplink + "/crashmail.prefs",
            ReadFile(s.uplink + "/crashmail.prefs") + "AREAFIXMAXLINES 8\n");
  for (int i = 0; i < 2; ++i) {
    auto w = RunIn(s.node, kWriteRequest + " mailbox.cfg netmail --order 2:240/1");
    ASSERT_EQ(w.status, 0) << w.err;
    ASSERT_NO_FATAL_FAILURE(s.Round());
  }
  const auto parts = MessagesWithSubject(net, "AreaFix list of areas");
  ASSERT_GE(parts.size(), 4u);
  const auto second = MessagesWithSubject(net, "AreaFix list of areas (part 2)");
  ASSERT_EQ(second.size(), 2u);
  // The first area of a later part stands right after the lines that
  // CrashMail puts at its start.
  EXPECT_NE(Text(second[0]).find("(Continued from previous message)\n\n*AMIGA "), std::string::npos)
      << Text(second[0]);

  auto v = RunIn(s.node, kVarno + " varno.ini");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(ReadFile(s.node + "/lists/up1.001"),
            CrLf({Active("AMIGA", "Amiga computer chat ?"), "BINKD The Binkd Mailer support ?",
                  "FIDONEWS The FidoNet weekly news ?", "LINUX Linux chat ?",
                  "LINUX_BBS Running a BBS Under Linux ?"}));
  const std::string reject = ReadFile(s.node + "/reject.txt");
  EXPECT_NE(reject.find("(Continued in next message)\r\n"), std::string::npos) << reject;
}

// The real messages of tests/data/crashmail/real with the shipped
// crashmail.fmt: the first areas of parts 2 and 3, GENEALOGY and
// WILDCAT_SUPPORT, are in the list; with three lines skipped (the default)
// they are in the reject file, no longer lost without a trace.
TEST(CrashmailLessonsTest, FirstAreasOfTheLaterParts) {
  const struct {
    const char* label;
    bool parts_keys;
    bool in_list;
  } cases[] = {{"shipped crashmail.fmt", true, true}, {"three lines skipped", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeRealMailbox(t, "''", c.parts_keys);
    auto r = RunIn(t.path(), kVarno);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string list = ReadFile(t / "lists/up1.001");
    const std::string reject = ReadFile(t / "reject.txt");
    for (const std::string& line : {std::string("GENEALOGY Genealogy ?"),
                                    std::string("WILDCAT_SUPPORT Wildcat BBS Support ?")}) {
      const std::string area = line.substr(0, line.find(' '));
      EXPECT_EQ(list.find(line + "\r\n") != std::string::npos, c.in_list) << line;
      EXPECT_EQ(reject.find("\n " + area + " ") != std::string::npos, !c.in_list) << reject;
    }
    // In its place between the last area of part 1 and the second of part 2.
    EXPECT_EQ(list.find(CrLf({Active("FUTURE4FIDO", "Future 4 fido ?"), "GENEALOGY Genealogy ?",
                              "GOLDED Golded Message Editor ?"})) != std::string::npos,
              c.in_list);
  }
}

}  // namespace
}  // namespace vk
