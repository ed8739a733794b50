// varno rewrites the lists under a running kesta: the operator has marked
// areas, a new list reply arrives and the real build/varno converts it
// while the real build/kesta (tmux, 80 x 50) is open. Enter then reads
// the lists anew, says so and names the mark whose area is gone, and the
// request netmails name exactly the areas that were marked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/example_mailbox.h"
#include "tests/e2e/kesta_pane.h"
#include "tests/e2e/netmail_files.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

using test::kExamples;

std::string RunVarno(const std::string& dir, const std::string& args, int& status) {
  const test::RunResult v = RunIn(dir, test::kVarno + " varno.ini" + args);
  status = v.status;
  return v.out + v.err;
}

// The request netmails kesta wrote, their text with CR as LF.
std::vector<std::string> KestaRequests(const std::string& net) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(net)) {
    std::string m = ReadFile(e.path().string());
    if (m.find("\x01PID: KESTA") == std::string::npos) continue;
    for (char& c : m)
      if (c == '\r') c = '\n';
    found.push_back(m);
  }
  return found;
}

TEST(KestaReloadTmux, VarnoRewritesTheListsUnderMarks) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(test::ConvertExampleMailbox(dir.path()));
  int status = 0;
  // The first run was in the morning.
  test::AgeFiles(dir / "netmail", 2 * 3600);
  const std::string net = dir / "netmail";

  test::KestaPane k(dir.path());
  ASSERT_TRUE(k.WaitFor("Zeile    1")) << k.Screen();
  // "-" on the subscribed MODEM.GER and "+" on ABLED.GER at the main link,
  // "&" on KOCHEN.GER at the hub.
  ASSERT_TRUE(k.SearchTo("MODEM.GER", "Bestellt")) << k.Screen();
  k.Type("-");
  ASSERT_TRUE(k.SearchTo("ABLED.GER", "Verf")) << k.Screen();
  k.Type("+");
  ASSERT_TRUE(k.SearchTo("KOCHEN.GER", "Verf")) << k.Screen();
  k.Type("&");

  // The main link's new list: two areas before the others (every line
  // moves), MODEL.GER among them, and ABLED.GER no longer offered.
  std::string reply = ReadFile(kExamples + "/netmail/2.msg");
  const std::string abled = "\r ABLED.GER.................. Behinderte und Computer";
  ASSERT_NE(reply.find(abled), std::string::npos);
  reply.erase(reply.find(abled), abled.size());
  const size_t fido = reply.find("\r+FIDO.GER");
  ASSERT_NE(fido, std::string::npos);
  reply.insert(fido,
               "\r MODEL.GER.................. Modellbau und Modellflug"
               "\r AAA.NEU.................... Ganz neu");
  WriteFile(net + "/7.msg", reply);
  std::string out = RunVarno(dir.path(), " " + test::StampKeyAgo(3600), status);
  ASSERT_EQ(status, 0) << out;
  ASSERT_NE(ReadFile(dir / "lists/haupt.001").find("MODEL.GER"), std::string::npos);

  // Enter: the lists are read anew first, the gone area named.
  k.Keys("Enter");
  ASSERT_TRUE(k.WaitFor("Listen wurden geändert und neu eingelesen.")) << k.Screen();
  EXPECT_NE(k.Screen().find("Area fehlt, Markierung entfällt: ABLED.GER bei 2:240/5"),
            std::string::npos)
      << k.Screen();
  k.Type("x");
  ASSERT_TRUE(k.WaitFor("Echolistupdate (J/N) ?")) << k.Screen();
  k.Keys("Enter");
  std::vector<std::string> sent;
  ASSERT_TRUE(test::TmuxPane::Poll(10, [&] {
    sent = KestaRequests(net);
    return sent.size() == 2;
  })) << k.Screen();
  std::string main_link, hub;
  for (const std::string& m : sent)
    (m.find("\x01INTL 2:240/5 ") != std::string::npos ? main_link : hub) = m;
  EXPECT_NE(main_link.find("PID: KESTA\n-MODEM.GER\n\n\n--- KESTA 1.40"), std::string::npos)
      << main_link;
  EXPECT_EQ(main_link.find("MODEL"), std::string::npos) << main_link;
  EXPECT_EQ(main_link.find("ABLED"), std::string::npos) << main_link;
  EXPECT_NE(hub.find("PID: KESTA\n+KOCHEN.GER, R\n\n\n--- KESTA 1.40"), std::string::npos) << hub;

  // Back in the list nothing is marked any more: Esc leaves at once.
  ASSERT_TRUE(k.WaitFor("<Enter>-Mail(s) erstellen")) << k.Screen();
  k.Keys("Escape");
  ASSERT_TRUE(k.WaitFor("Beenden...")) << k.Screen();
  EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
}

}  // namespace
}  // namespace vk
