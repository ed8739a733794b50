// What has been ordered stays visible: on the example mailbox (converted
// by the real build/varno) kesta writes two requests and records them in
// lists/kesta.anf; after a restart the areas show "angefordert", the mark
// before their description and the files box lists them per uplink; the
// next list of one uplink, converted by varno, settles its request, while
// the other one stays open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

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

using test::kExamples;

// Runs varno on the mailbox in `dir` (with a last-scan stamp when given).
void Convert(const TempDir& dir, const std::string& stamp = "") {
  const test::RunResult v = RunIn(dir.path(), test::kVarno + " varno.ini " + stamp + " </dev/null");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
}

// The status area's action row once the status area names `area`.
std::string ActionOf(test::KestaPane& k, const std::string& area, const std::string& state) {
  if (!k.SearchTo(area, state)) return "(not found: " + area + ")";
  return k.Row(5);
}

void Leave(test::KestaPane& k) {
  k.Keys("Escape");
  ASSERT_TRUE(k.WaitFor("Beenden...")) << k.Screen();
  EXPECT_EQ(k.WaitForExit(), 0) << k.Screen();
}

TEST(KestaRequestRecordTmux, WrittenShownAfterRestartSettledByTheNextList) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(test::ConvertExampleMailbox(dir.path()));
  test::AgeFiles(dir / "netmail", 2 * 3600);
  const std::string record = dir / "lists/kesta.anf";

  {
    test::KestaPane k(dir.path());
    ASSERT_TRUE(k.WaitFor("Zeile    1", 1)) << k.Screen();
    ASSERT_TRUE(k.SearchTo("ABLED.GER", "Verf")) << k.Screen();
    k.Type("+");
    ASSERT_TRUE(k.SearchTo("BOERSE.GER", "Bestellt")) << k.Screen();
    k.Type("-");
    ASSERT_TRUE(k.EnterRequests(false)) << k.Screen();  // "N": no %LIST
    ASSERT_TRUE(test::TmuxPane::Poll(10, [&] { return test::Exists(dir / "netmail/8.msg"); }));
    ASSERT_TRUE(test::TmuxPane::Poll(10, [&] { return test::Exists(record); }));
    // At once in the list: the mark is gone, the request shows.
    EXPECT_EQ(ActionOf(k, "ABLED.GER", "Verf"), "Aktion   angefordert");
    ASSERT_NO_FATAL_FAILURE(Leave(k));
  }
  const std::string when = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
  EXPECT_TRUE(
      std::regex_match(ReadFile(record), std::regex("2:240/5 \\+ " + when + " ABLED.GER\r\n" +
                                                    "2:240/10 - " + when + " BOERSE.GER\r\n")))
      << ReadFile(record);

  // After a restart the requests still show.
  {
    test::KestaPane k(dir.path());
    ASSERT_TRUE(k.WaitFor("Zeile    1", 1)) << k.Screen();
    EXPECT_EQ(ActionOf(k, "ABLED.GER", "Verf"), "Aktion   angefordert");
    // The mark stands between the name and the description.
    EXPECT_NE(k.Screen().find("ABLED.GER" + std::string(26, ' ') + "»Behinderte"),
              std::string::npos)
        << k.Screen();
    EXPECT_EQ(ActionOf(k, "BOERSE.GER", "Bestellt"), "Aktion   angefordert");
    k.Type("f");
    ASSERT_TRUE(k.WaitFor(" Offene Anforderungen ", 10)) << k.Screen();
    const std::string box = k.Screen();
    for (const std::string& text : {std::string("2:240/5"), std::string("+ ABLED.GER"),
                                    std::string("2:240/10"), std::string("- BOERSE.GER")})
      EXPECT_NE(box.find(text), std::string::npos) << text << "\n" << box;
    EXPECT_NE(box.find("HAUPT.001"), std::string::npos) << box;
    k.Type("x");
    ASSERT_TRUE(test::TmuxPane::Poll(
        5, [&] { return k.Screen().find("Offene Anforderungen") == std::string::npos; }));
    ASSERT_NO_FATAL_FAILURE(Leave(k));
  }

  // The main link answers with its list, ABLED.GER now subscribed; the
  // hub has not answered yet.
  std::string reply = ReadFile(kExamples + "/netmail/2.msg");
  const size_t at = reply.find("\r ABLED.GER");
  ASSERT_NE(at, std::string::npos);
  reply[at + 1] = '+';
  // A list written in the same second as the requests would not tell.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  test::WriteFile(dir / "netmail/20.msg", reply);
  ASSERT_NO_FATAL_FAILURE(Convert(dir, test::StampKeyAgo(3600)));

  {
    test::KestaPane k(dir.path());
    ASSERT_TRUE(k.WaitFor("Zeile    1", 1)) << k.Screen();
    EXPECT_EQ(ActionOf(k, "ABLED.GER", "Bestellt"), "Aktion   keine");
    EXPECT_EQ(ActionOf(k, "BOERSE.GER", "Bestellt"), "Aktion   angefordert");
    ASSERT_NO_FATAL_FAILURE(Leave(k));
  }
  EXPECT_TRUE(
      std::regex_match(ReadFile(record), std::regex("2:240/10 - " + when + " BOERSE.GER\r\n")))
      << ReadFile(record);
}

}  // namespace
}  // namespace vk
