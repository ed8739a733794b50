// The lists rewritten under the running main screen: the converter
// replaces the pieces between two keys (a new file renamed into place),
// and the next key finds them changed, reads them anew and sets every
// mark again on its area by uplink and name; areas that are gone are
// named in the notice, a piece that vanished or cannot be read does not
// end the program, and Enter's request names the area that was marked.
#include "manager/list_reload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/windows.h"
#include "manager/main_screen.h"
#include "manager/startup.h"
#include "tests/screen_fixture.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::TempDir;
using test::WriteFile;

const std::string kX = "2:240/5";
const std::string kY = "2:240/6";

// A manager started on two uplinks' lists in a temporary directory, on a
// virtual screen: X lists AAA.ONE, MODEM.GER, MODEL.GER and ZZZ.END
// (lines 1 to 4), Y lists BBB.ONE and BBB.TWO (lines 5 and 6).
struct Reloading {
  TempDir dir;
  std::string out;
  Console console{[this](std::string_view b) { out.append(b); }, false, false};
  test::VirtualScreen vs;
  ManagerState s{console, vs.keys};

  Reloading() {
    test::MakeDirs(dir / "lists");
    test::MakeDirs(dir / "net");
    s.cfg.UplinkTable = {{kX, dir / "lists/UP1", "", "X"},
                         {kY, dir / "lists/UP2", "", "Y"},
                         {"Linked", dir / "lists/LINKED", "", "Bestellt"}};
    s.cfg.UplinkCount = 3;
    s.cfg.IniPath = dir / "varno.ini";
    s.cfg.Setting(NETMAIL_PATH) = dir / "net";
    s.cfg.Setting(QZ_CONFIG_FILE) = dir / "mailbox.cfg";
    WriteFile(dir / "mailbox.cfg",
              CrLf({"Name      Hans Muster", "Adresse   2:240/99", "Uplink    " + kX,
                    "Passwort  GEHEIM1", "Name      Hans Muster", "Adresse   2:240/99",
                    "Uplink    " + kY, "Passwort  GEHEIM2", "*EOF#"}));
    Replace("UP1.001", {"AAA.ONE Eins", "MODEM.GER Modems", "MODEL.GER Modellbau", "ZZZ.END Ende"});
    Replace("UP2.001", {"BBB.ONE Zweiter Link", "BBB.TWO Noch eins"});
    PrepareLists(s, [] {});
    s.screen.lib = &vs.lib;
    ClearAndRedraw(s.lists, s.cfg, s.screen, s.requests);
  }
  // Writes a piece aside and renames it into place, as the converter does.
  void Replace(const std::string& name, const std::vector<std::string>& lines) {
    WriteFile(dir / ("lists/" + name + ".new"), CrLf(lines));
    fs::rename(dir / ("lists/" + name + ".new"), dir / ("lists/" + name));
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
  // The line of `name` in the list of `address` (0 when none).
  long long LineOf(const std::string& name, const std::string& address) {
    for (long long n = 1; n <= s.lists.TotalLines; ++n) {
      const AreaRecord r = ReadAreaRecord(s.lists, s.cfg, n);
      if (r.Name == name && r.Address == address) return n;
    }
    return 0;
  }
  // Every line's action as "NAME@address=code", for the lines with one.
  std::vector<std::string> Marks() {
    std::vector<std::string> m;
    for (long long n = 1; n <= s.lists.Areas.size(); ++n) {
      if (s.lists.Areas.Action(n) == kActionNone) continue;
      const AreaRecord r = ReadAreaRecord(s.lists, s.cfg, n);
      m.push_back(r.Name + "@" + r.Address + "=" + std::to_string(s.lists.Areas.Action(n)));
    }
    return m;
  }
  bool Shown(const std::string& text) const {
    for (const CellScreen& f : vs.frames())
      for (int row = 1; row <= 50; ++row)
        if (test::VirtualScreen::TextOf(f, 1, row, 80).find(text) != std::string::npos) return true;
    return false;
  }
  // The bodies of the request netmails written.
  std::vector<std::string> Requests() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir / "net"))
      if (e.path().extension() == ".msg") found.push_back(test::ReadFile(e.path().string()));
    return found;
  }
};

TEST(ListReload, MarksFollowTheirAreasIntoTheRewrittenList) {
  Reloading t;
  // The start leaves nothing to read anew, its own subscribed-areas list
  // included.
  EXPECT_FALSE(ListsChanged(t.s.lists, t.s.cfg, t.s.SubscribedListPath));
  // "+" on AAA.ONE, "-" on MODEM.GER, "&" on BBB.TWO; the cursor then
  // stands on MODEL.GER (line 3).
  ASSERT_EQ(t.Press("+-{Down}{Down}{Down}&{Up}{Up}{Up}{Up}"), -1);
  ASSERT_EQ(t.s.screen.Window.CursorLine, 3);
  ASSERT_EQ(t.Marks(), (std::vector<std::string>{"AAA.ONE@" + kX + "=1", "MODEM.GER@" + kX + "=3",
                                                 "BBB.TWO@" + kY + "=2"}));
  // The converter rewrites X's list: AAA.ONE is gone, two new areas come
  // first, MODEM.GER and MODEL.GER change places.
  t.Replace("UP1.001", {"NEW.AREA Neu", "XTRA.ONE Noch neu", "MODEL.GER Modellbau",
                        "MODEM.GER Modems", "ZZZ.END Ende"});
  ASSERT_TRUE(ListsChanged(t.s.lists, t.s.cfg, t.s.SubscribedListPath));
  // The next key reads the lists anew (the notice waits for a key), then
  // moves the cursor from MODEL.GER's new line 3 to line 4.
  ASSERT_EQ(t.Press("{Down}x"), -1);
  EXPECT_TRUE(t.Shown(Cp("Listen wurden geändert und neu eingelesen.")));
  EXPECT_TRUE(t.Shown(Cp("Area fehlt, Markierung entfällt: AAA.ONE bei ") + kX));
  EXPECT_FALSE(ListsChanged(t.s.lists, t.s.cfg, t.s.SubscribedListPath));
  EXPECT_EQ(t.Marks(),
            (std::vector<std::string>{"MODEM.GER@" + kX + "=3", "BBB.TWO@" + kY + "=2"}));
  EXPECT_EQ(t.LineOf("MODEM.GER", kX), 4);
  EXPECT_EQ(t.s.screen.Window.CursorLine, 4);
  EXPECT_EQ(t.s.lists.Areas.Action(4), kActionUnsubscribe);
  // The row shows the mark on MODEM.GER, no longer on its old line.
  EXPECT_EQ(t.vs.TextAt(3, 12, 12), " -MODEM.GER ");
  EXPECT_EQ(t.vs.TextAt(3, 10, 12), "  XTRA.ONE  ");

  // Rewritten once more, then Enter at once: the request names the areas
  // marked, read from the new list.
  t.Replace("UP1.001", {"MODEM.GER Modems", "MODEL.GER Modellbau", "ZZZ.END Ende"});
  ASSERT_EQ(t.Press("{Enter}xx{Enter}"), -1);
  const std::vector<std::string> sent = t.Requests();
  ASSERT_EQ(sent.size(), 2u);
  std::string all = sent[0] + sent[1];
  EXPECT_NE(all.find("\r-MODEM.GER\r"), std::string::npos);
  EXPECT_NE(all.find("\r+BBB.TWO, R\r"), std::string::npos) << all;
  EXPECT_EQ(all.find("MODEL"), std::string::npos);
  EXPECT_EQ(all.find("AAA.ONE"), std::string::npos);
  EXPECT_TRUE(t.Marks().empty());
}

TEST(ListReload, KeyForTheCursorsAreaIsDroppedWhenTheAreaIsGone) {
  Reloading t;
  // The cursor on AAA.ONE; the new list has MODEM.GER in its place.
  t.Replace("UP1.001", {"MODEM.GER Modems", "MODEL.GER Modellbau", "ZZZ.END Ende"});
  ASSERT_EQ(t.Press("+x"), -1);
  EXPECT_TRUE(t.Shown("Area am Cursor fehlt jetzt: AAA.ONE"));
  // "+" was meant for AAA.ONE: nothing is marked, the cursor stays.
  EXPECT_TRUE(t.Marks().empty());
  EXPECT_EQ(t.s.screen.Window.CursorLine, 1);
  // The next "+" marks what the operator now sees there.
  ASSERT_EQ(t.Press("+"), -1);
  EXPECT_EQ(t.Marks(), (std::vector<std::string>{"MODEM.GER@" + kX + "=1"}));
}

TEST(ListReload, PieceGoneOrUnreadableDoesNotEndTheProgram) {
  struct Case {
    const char* label;
    bool dangling;       // a link to nothing in the piece's place, else removed
    std::string notice;  // a line of the notice
    std::string row;     // the line that stands for Y's list
  };
  const std::vector<Case> cases = {
      {"the piece removed", false, "Area fehlt, Markierung entf", "--- Keine Liste von " + kY},
      {"a link to nothing in its place", true,
       "Liste nicht lesbar: ", "--- Liste nicht lesbar: UP2.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reloading t;
    // "-" on BBB.ONE (line 5) and "+" on MODEL.GER (line 3).
    ASSERT_EQ(t.Press("{Down}{Down}{Down}{Down}-{Up}{Up}{Up}+"), -1);
    ASSERT_EQ(unlink((t.dir / "lists/UP2.001").c_str()), 0);
    if (c.dangling) {
      ASSERT_EQ(symlink((t.dir / "lists/gone").c_str(), (t.dir / "lists/UP2.001").c_str()), 0);
    }
    // Paging reads every line again: no error, the lists are read anew.
    EXPECT_EQ(t.Press("{PgDn}x"), -1);
    EXPECT_TRUE(t.Shown(Cp("Listen wurden geändert und neu eingelesen.")));
    EXPECT_TRUE(t.Shown(Cp(c.notice))) << c.notice;
    if (c.dangling) {
      EXPECT_TRUE(t.Shown((t.dir / "lists/UP2.001").substr(0, 20)));
    }
    const AreaRecord y = ReadAreaRecord(t.s.lists, t.s.cfg, 5);
    EXPECT_EQ((y.Name + " " + y.Description).rfind(c.row, 0), 0u) << y.Name << " " << y.Description;
    // The mark of the other uplink's area stays; BBB.ONE's is named when gone.
    EXPECT_EQ(t.s.lists.Areas.Action(t.LineOf("MODEL.GER", kX)), kActionSubscribe);
    EXPECT_TRUE(t.Shown(Cp("Area fehlt, Markierung entfällt: BBB.ONE bei ") + kY));
    // Nothing more changes: the next key reads nothing anew.
    EXPECT_FALSE(ListsChanged(t.s.lists, t.s.cfg, t.s.SubscribedListPath));
  }
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A second manager started on the same lists writes the subscribed-areas
// list only when its content changes, and a list rewritten with the same
// content is no change for the first one: no "Listen wurden geändert"
// between the two. A list with other content is one.
TEST(ListReload, ASecondManagerOnTheSameListsIsNoChange) {
  Reloading t;
  const std::string linked = t.dir / "lists/LINKED.001";
  const std::string bytes = test::ReadFile(linked);
  const ino_t inode = InodeOf(linked);
  std::string out;
  Console console{[&out](std::string_view b) { out.append(b); }, false, false};
  test::VirtualScreen vs;
  ManagerState second{console, vs.keys};
  second.cfg = t.s.cfg;
  PrepareLists(second, [] {});
  EXPECT_EQ(InodeOf(linked), inode);
  EXPECT_EQ(test::ReadFile(linked), bytes);
  EXPECT_FALSE(ListsChanged(t.s.lists, t.s.cfg, t.s.SubscribedListPath));
  EXPECT_FALSE(ListsChanged(second.lists, second.cfg, second.SubscribedListPath));

  struct Case {
    const char* label;
    std::string bytes;
    bool changed;
  } cases[] = {
      {"rewritten with the same content", bytes, false},
      {"rewritten again with the same content", bytes, false},
      {"rewritten with one area more", bytes + "AAA.ONE  " + kX + "\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(linked + ".new", c.bytes);
    fs::rename(linked + ".new", linked);
    EXPECT_EQ(ListsChanged(t.s.lists, t.s.cfg, t.s.SubscribedListPath), c.changed);
    // The key after it shows the notice only for a change.
    ASSERT_EQ(t.Press("{Down}{Up}"), -1);
    EXPECT_EQ(t.Shown(Cp("Listen wurden geändert und neu eingelesen.")), c.changed);
  }
}

// The look for rewritten lists stands on the directories' times while
// they are old enough to be trusted: a piece replaced, rewritten in place
// or added is seen, also in the same tick of the clock as the look before,
// and thousands of other files in the directory are not listed at every
// key.
TEST(ListsChangedTest, DirectoryTimesStandForTheListingOnlyWhenTrusted) {
  test::Twin t;
  t.fs.MakeDirectories("/box/lists");
  t.fs.MakeDirectories("/box/net");
  std::string out;
  Console console{[&out](std::string_view b) { out.append(b); }, false, false};
  ScriptedKeys keys;
  ManagerState s{console, keys};
  s.cfg.UplinkTable = {{kX, "/box/lists/UP1", "", "X"}, {"Linked", "/box/lists/LINKED", "", "B"}};
  s.cfg.UplinkCount = 2;
  s.cfg.IniPath = "/box/varno.ini";
  s.cfg.Setting(NETMAIL_PATH) = "/box/net";
  t.fs.PutFile("/box/lists/UP1.001", CrLf({"AAA.ONE Eins", "MODEM.GER Modems"}));
  auto replace = [&](const std::string& bytes) {
    t.fs.PutFile("/box/lists/UP1.new", bytes);
    ASSERT_EQ(t.fs.Rename("/box/lists/UP1.new", "/box/lists/UP1.001"), 0);
  };
  auto load = [&] {
    s.lists.ListsLoaded = false;
    s.lists.Table = ManagerLists::TableState::kToBuild;
    s.lists.ListDirectoriesStamped = false;
    PrepareLists(s, [] {});
  };
  load();

  // The directory changed just now: its time proves nothing yet, so a
  // piece added in the same tick is found by listing it.
  EXPECT_FALSE(ListsChanged(s.lists, s.cfg, s.SubscribedListPath));
  EXPECT_FALSE(s.lists.ListDirectoriesStamped);
  t.fs.PutFile("/box/lists/UP1.002", CrLf({"B.TWO Zwei"}));
  EXPECT_TRUE(ListsChanged(s.lists, s.cfg, s.SubscribedListPath));
  ASSERT_EQ(t.fs.Remove("/box/lists/UP1.002"), 0);
  load();

  struct Step {
    const char* label;
    std::function<void()> change;
    bool changed;
  } steps[] = {
      {"nothing", [] {}, false},
      {"replaced by rename", [&] { replace(CrLf({"AAA.ONE Eins"})); }, true},
      {"rewritten in place", [&] { t.fs.PutFile("/box/lists/UP1.001", CrLf({"ZZZ.END Ende"})); },
       true},
      {"a piece added", [&] { t.fs.PutFile("/box/lists/UP1.002", CrLf({"B.TWO Zwei"})); }, true},
      {"other files added",
       [&] {
         for (int i = 0; i < 200; ++i) t.fs.PutFile("/box/lists/other" + std::to_string(i), "");
       },
       false},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.label);
    // Whole seconds: the file system's clock may keep no finer times.
    t.clock.Advance(3'000'000'000);
    EXPECT_FALSE(ListsChanged(s.lists, s.cfg, s.SubscribedListPath));
    EXPECT_TRUE(s.lists.ListDirectoriesStamped);
    st.change();
    EXPECT_EQ(ListsChanged(s.lists, s.cfg, s.SubscribedListPath), st.changed);
    load();
  }
}

}  // namespace
}  // namespace vk
