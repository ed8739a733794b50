// No area name becomes a robot command: a name that the uplink's Areafix
// would read as a command ("%PAUSE") or as a pattern ("*", "ALLE.*",
// "WAS?"), or one holding a blank or a control character, cannot be
// marked with any key (a notice says why), and a request netmail never
// carries a line with such a name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/windows.h"
#include "manager/area_table.h"
#include "manager/main_screen.h"
#include "manager/startup.h"
#include "tests/screen_fixture.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::TempDir;
using test::WriteFile;

TEST(MarkRefusal, NamesARobotWouldReadAsACommandOrAPattern) {
  struct Case {
    std::string name;
    bool refused;
  } cases[] = {
      {"%PAUSE", true},     {"%LIST", true},       {"*", true},
      {"ALLE.*", true},     {"FIDO*GER", true},    {"WAS?", true},
      {"TAB\tNAME", true},  {"CTRL\x01" "A", true}, {"DEL\x7f", true},
      {"NBSP\xff" "X", true}, {"MIT LEER", true},
      // a long name that the list cut and marked with "*"
      {"LANGER.NAME.MIT.VIERUNDDREISSIG.Z*", true},
      {"FIDO.GER", false},  {"100%.GER", false},   {"A-B_C!.GER", false},
      {"M\x9a" "NCHEN.GER", false},  // "Ü" in code page 437
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!MarkRefusal(c.name).empty(), c.refused);
  }
  EXPECT_EQ(MarkRefusal("%PAUSE"), Cp("Der Name beginnt mit %: Areafix läse ihn als Befehl."));
  EXPECT_EQ(MarkRefusal("*"), Cp("Der Name enthält * oder ?: Areafix läse ihn als Muster."));
  EXPECT_EQ(MarkRefusal("A\tB"), Cp("Der Name enthält ein Leer- oder Steuerzeichen."));
}

// A manager on one uplink whose format file is hpt's (rescan written
// "AREA /r=50"), on a virtual screen.
struct HptList {
  TempDir dir;
  std::string out;
  Console console{[this](std::string_view b) { out.append(b); }, false, false};
  test::VirtualScreen vs;
  ManagerState s{console, vs.keys};
  static constexpr const char* kUplink = "2:240/1";

  explicit HptList(const std::vector<std::string>& lines) {
    test::MakeDirs(dir / "lists");
    test::MakeDirs(dir / "net");
    s.cfg.UplinkTable = {
        {kUplink, dir / "lists/UP1", std::string(VK_SOURCE_DIR) + "/examples/formats/hpt.fmt",
         "hpt"},
        {"Linked", dir / "lists/LINKED", "", "Bestellt"}};
    s.cfg.UplinkCount = 2;
    s.cfg.IniPath = dir / "varno.ini";
    s.cfg.Setting(NETMAIL_PATH) = dir / "net";
    s.cfg.Setting(QZ_CONFIG_FILE) = dir / "mailbox.cfg";
    WriteFile(dir / "mailbox.cfg", CrLf({"Name      Hans Muster", "Adresse   2:240/5",
                                        std::string("Uplink    ") + kUplink, "Passwort  N5Afix",
                                        "*EOF#"}));
    WriteFile(dir / "lists/UP1.001", CrLf(lines));
    PrepareLists(s, [] {});
    s.screen.lib = &vs.lib;
    ClearAndRedraw(s.lists, s.cfg, s.screen, s.requests);
  }
  int Press(const std::string& keys) {
    vs.PushKeys(keys);
    try {
      RunMainKeys(s);
    } catch (const ProgramEnd& e) {
      return e.status;
    }
    return -1;
  }
  bool Shown(const std::string& text) const {
    for (const CellScreen& f : vs.frames())
      for (int row = 1; row <= 50; ++row)
        if (test::VirtualScreen::TextOf(f, 1, row, 80).find(text) != std::string::npos) return true;
    return false;
  }
  // The request lines of every netmail written (the lines before the
  // first empty one, without the kludges).
  std::vector<std::string> RequestLines() const {
    std::vector<std::string> lines;
    for (const auto& e : fs::directory_iterator(dir / "net")) {
      if (e.path().extension() != ".msg") continue;
      // The text after the 190 bytes of the stored message's header.
      const std::string body = test::ReadFile(e.path().string()).substr(190);
      size_t at = 0;
      for (size_t end; (end = body.find('\r', at)) != std::string::npos; at = end + 1) {
        std::string l = body.substr(at, end - at);
        if (!l.empty() && l[0] == '\n') l.erase(0, 1);
        if (l.empty()) break;
        if (l[0] != '\x01') lines.push_back(l);
      }
    }
    return lines;
  }
};

TEST(MarkRefusal, NoKeyMarksSuchAnAreaAndNoRequestNamesIt) {
  HptList t({"%PAUSE Robot-Befehl", "* Alle Areas", "ALLE.* Muster", "WAS? Frage",
             "TAB\tNAME Mit Tab", "LANGER.NAME.MIT.VIERUNDDREISSIG.Z* Gekuerzt", "GUT.GER Gut"});
  // Every marking key on each of the six lines: each gets the notice
  // (which the next key closes), none a mark, and the cursor stays.
  for (int line = 1; line <= 6; ++line) {
    SCOPED_TRACE(line);
    ASSERT_EQ(t.Press("&x+x-x x"), -1);
    EXPECT_EQ(t.s.screen.Window.CursorLine, line);
    EXPECT_FALSE(AnyActionPending(t.s.lists.Areas));
    ASSERT_EQ(t.Press("{Down}"), -1);
  }
  EXPECT_TRUE(t.Shown("Nicht markierbar: %PAUSE"));
  EXPECT_TRUE(t.Shown(Cp("Der Name beginnt mit %: Areafix läse ihn als Befehl.")));
  EXPECT_TRUE(t.Shown("Nicht markierbar: *"));
  EXPECT_TRUE(t.Shown(Cp("Der Name enthält * oder ?: Areafix läse ihn als Muster.")));
  EXPECT_TRUE(t.Shown(Cp("Der Name enthält ein Leer- oder Steuerzeichen.")));
  // The area beside them is marked as ever.
  ASSERT_EQ(t.Press("&"), -1);
  EXPECT_EQ(t.s.lists.Areas.Action(7), kActionRescan);
  // A mark that reached such a line some other way is not sent either.
  t.s.lists.Areas.SetActionCode(1, kActionRescan);
  t.s.lists.Areas.SetActionCode(2, kActionSubscribe);
  ASSERT_EQ(t.Press("{Enter}xx{Enter}xx"), -1);
  EXPECT_EQ(t.RequestLines(), std::vector<std::string>{"GUT.GER /r=50"});
  EXPECT_TRUE(t.Shown("Nicht angefordert: %PAUSE"));
  EXPECT_FALSE(AnyActionPending(t.s.lists.Areas));
}

}  // namespace
}  // namespace vk
