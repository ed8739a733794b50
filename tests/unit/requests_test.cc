// The request step on a virtual screen: the request netmails of Enter and
// of "l", byte for byte (with a fixed clock and serial), the %LIST
// question, the run splitting and program identification, lines of the
// subscribed-areas list, uplinks without a block, and the failures: no
// mailbox configuration, a broken one, a netmail directory that cannot be
// written.
#include "manager/requests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/file_system.h"
#include "common/video.h"
#include "common/windows.h"
#include "manager/main_screen.h"
#include "tests/list_pieces.h"
#include "tests/screen_fixture.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kX = "2:240/5";
const std::string kY = "2:240/10";

// The mailbox configuration of the tests: one block per uplink, the own
// address a node (2:240/99) or a point (2:240/99.7 for Y).
std::vector<std::string> Blocks() {
  return {"; Mailbox",
          "Name      Hans Muster",
          "Adresse   2:240/99",
          "Uplink    " + kX,
          "Passwort  GEHEIM1",
          "Name      Hans Punkt",
          "Adresse   2:240/99.7",
          "Uplink    " + kY,
          "Passwort  GEHEIM2",
          "*EOF#"};
}

// A stored request as the writer must leave it: the header, the four
// kludge lines, the body, CR LF and NUL. Date 05 Mar 98 09:07:03, serial
// 1a2b3c4d.
std::string Request(const std::string& from, const std::string& subject, int dest_net,
                    int dest_node, int orig_net, int orig_node, const std::string& intl,
                    const std::string& fmpt, const std::string& msgid, const std::string& pid,
                    const std::string& body) {
  auto field = [](const std::string& v, size_t w) {
    std::string f = v + '\0';
    f.resize(w, ' ');
    return f;
  };
  auto word = [](int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  std::string m = field(from, 36) + field("Areafix", 36) + field(subject, 72);
  m += std::string("05 Mar 98  09:07:03") + '\0';
  m += word(0) + word(dest_node) + word(orig_node) + word(0) + word(orig_net) + word(dest_net);
  m += std::string(10, '\0');   // zones, points, replyTo
  m += word(0x0183) + word(0);  // Private Crash KillSent Local, nextReply
  m += "\x01INTL " + intl +
       "\r\x01"
       "FMPT " +
       fmpt + "\r\x01MSGID: " + msgid + " 1a2b3c4d\r\x01PID: " + pid + "\r";
  m += body + "\r\n";
  m += '\0';
  return m;
}
std::string ToX(const std::string& pid, const std::string& body) {
  return Request("Hans Muster", "GEHEIM1", 240, 5, 240, 99, kX + " 2:240/99", "0", "2:240/99.0",
                 pid, body);
}
std::string ToY(const std::string& pid, const std::string& body) {
  return Request("Hans Punkt", "GEHEIM2", 240, 10, 240, 99, kY + " 2:240/99", "7", "2:240/99.7",
                 pid, body);
}
std::string Body(const std::string& lines, bool list) {
  return lines + (list ? "%LIST" : "") + "\r\r--- KESTA 1.40";
}

// A manager with three uplink lists on a virtual screen: X has P, Q and S,
// Y has R and T, and the subscribed-areas list names P at X and T at Y.
struct Requests {
  TempDir dir;
  std::string out;
  Console console{[this](std::string_view b) { out.append(b); }, false, false};
  test::VirtualScreen vs;
  ManagerState s{console, vs.keys};
  RequestStamp stamp{[] {
                       LocalTime t;
                       t.year = 1998;
                       t.month = 3;
                       t.day = 5;
                       t.hour = 9;
                       t.minute = 7;
                       t.second = 3;
                       return t;
                     },
                     [] { return std::string("1a2b3c4d"); }};

  Requests() {
    s.cfg.UplinkTable = {{kX, "", "", "X"}, {kY, "", "", "Y"}, {"Linked", "", "", "Bestellt"}};
    s.cfg.UplinkCount = 3;
    s.cfg.IniPath = dir / "varno.ini";
    s.cfg.Setting(NETMAIL_PATH) = dir / "net";  // without its trailing separator
    s.cfg.Setting(QZ_CONFIG_FILE) = dir / "mailbox.cfg";
    s.screen.lib = &vs.lib;
    test::MakeDirs(dir / "net");
    WriteFile(dir / "mailbox.cfg", CrLf(Blocks()));
    AddPiece("UP1.001", kX, {"P Area P", "Q Area Q", "S Area S"});
    AddPiece("UP2.001", kY, {"R Area R", "T Area T"});
    AddPiece("LINKED.001", "Linked",
             {"-------------------------------  ------------------+++---------------",
              "Bestellte_Areas      Node",
              "-------------------------------  ------------------+++---------------", "P  " + kX,
              "T  " + kY});
    test::IndexListPieces(s.lists);
  }
  void AddPiece(const std::string& name, const std::string& address,
                const std::vector<std::string>& lines) {
    test::AddListPiece(s.lists, dir, name, address, CrLf(lines));
  }
  // Line numbers: P 1, Q 2, S 3, R 4, T 5, heading 6-8, linked P 9, T 10.
  void Mark(long long line, int action) { s.lists.Areas.SetActionCode(line, action); }
  // Enter's request step with the answer keys; the status of ProgramEnd,
  // or -1 when the step returned.
  int Enter(const std::string& answer_keys) {
    vs.PushKeys(answer_keys);
    try {
      WriteAreafixRequests(s.Parts(), stamp);
    } catch (const ProgramEnd& e) {
      return e.status;
    }
    return -1;
  }
  int OrderList(long long line, const std::string& keys = "x") {
    s.screen.Window.CursorLine = line;
    vs.PushKeys(keys);
    try {
      OrderAreaList(s.lists, s.cfg, s.screen, s.requests, s.SubscribedListPath, stamp);
    } catch (const ProgramEnd& e) {
      return e.status;
    }
    return -1;
  }
  // The message files of the netmail directory, by number.
  std::vector<std::string> Messages() const {
    std::vector<std::string> found;
    for (int n = 1; n <= 20; ++n)
      if (test::Exists(dir / ("net/" + std::to_string(n) + ".msg")))
        found.push_back(ReadFile(dir / ("net/" + std::to_string(n) + ".msg")));
    return found;
  }
  // True when a picture shown while waiting for a key held `text` anywhere.
  bool Shown(const std::string& text) const {
    for (const CellScreen& f : vs.frames())
      for (int row = 1; row <= 50; ++row)
        if (test::VirtualScreen::TextOf(f, 1, row, 80).find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<int> Actions() const {
    std::vector<int> a;
    for (long long n = 1; n <= s.lists.Areas.size(); ++n) a.push_back(s.lists.Areas.Action(n));
    return a;
  }
};

TEST(WriteAreafixRequests, RunsProgramIdentificationAndListChoice) {
  struct Case {
    const char* label;
    std::vector<std::pair<long long, int>> marks;
    std::string keys;  // the answer in the question box
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"P and Q of X, then R of Y: the run of X ends on an unsubscribe",
       {{1, kActionSubscribe}, {2, kActionRescan}, {4, kActionUnsubscribe}},
       "{Enter}",
       {ToX("KESTA", Body("+P\r+Q, R\r", false)), ToY("KESTA", Body("-R\r", false))}},
      {"unsubscribe at X, then subscribe at Y: the run of X ends on a subscribe",
       {{3, kActionUnsubscribe}, {5, kActionSubscribe}},
       "{Enter}",
       {ToX("KESTA 1.40", Body("-S\r", false)), ToY("KESTA", Body("+T\r", false))}},
      {"a rescan ends the run of X: no version",
       {{1, kActionSubscribe}, {4, kActionRescan}},
       "{Enter}",
       {ToX("KESTA", Body("+P\r", false)), ToY("KESTA", Body("+R, R\r", false))}},
      {"X, Y, X: three requests, two of them to X",
       {{1, kActionSubscribe}, {4, kActionUnsubscribe}, {9, kActionUnsubscribe}},
       "{Enter}",
       {ToX("KESTA", Body("+P\r", false)), ToY("KESTA", Body("-R\r", false)),
        ToX("KESTA", Body("-P\r", false))}},
      {"a line of the subscribed-areas list goes to the uplink it names",
       {{10, kActionUnsubscribe}},
       "{Enter}",
       {ToY("KESTA", Body("-T\r", false))}},
      {"the answer j adds %LIST to every request",
       {{1, kActionSubscribe}, {4, kActionSubscribe}},
       "j{Enter}",
       {ToX("KESTA 1.40", Body("+P\r", true)), ToY("KESTA", Body("+R\r", true))}},
      {"J counts as yes, whichever key ends the box",
       {{2, kActionSubscribe}},
       "J{Esc}",
       {ToX("KESTA", Body("+Q\r", true))}},
      {"N counts as no", {{2, kActionSubscribe}}, "N{Enter}", {ToX("KESTA", Body("+Q\r", false))}},
      {"an emptied field counts as no",
       {{2, kActionSubscribe}},
       "{Del}{Enter}",
       {ToX("KESTA", Body("+Q\r", false))}},
      {"any other answer counts as no",
       {{2, kActionSubscribe}},
       "x{Enter}",
       {ToX("KESTA", Body("+Q\r", false))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Requests t;
    for (const auto& [line, action] : c.marks) t.Mark(line, action);
    EXPECT_EQ(t.Enter(c.keys), -1);
    const std::vector<std::string> got = t.Messages();
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(i + 1));
      EXPECT_EQ(got[i], c.want[i]);
    }
    // The first number is 2 (1.msg is the tosser's highwater mark).
    EXPECT_TRUE(test::Exists(t.dir / "net/2.msg"));
    EXPECT_EQ(t.Actions(), std::vector<int>(10, kActionNone));
    EXPECT_TRUE(t.out.empty()) << t.out;
  }
}

TEST(WriteAreafixRequests, QuestionBox) {
  Requests t;
  t.Mark(1, kActionSubscribe);
  t.Enter("{Enter}");
  EXPECT_TRUE(t.Shown(Cp("%LIST an die Mails anfügen?")));
  EXPECT_TRUE(t.Shown(Cp("'J' für Ja, alles andere für Nein!")));
  EXPECT_TRUE(t.Shown("Echolistupdate (J/N) ? "));
  // The field is one character wide and holds the preset answer.
  bool preset = false;
  for (const CellScreen& f : t.vs.frames())
    for (int row = 1; row <= 50; ++row) {
      const std::string text = test::VirtualScreen::TextOf(f, 1, row, 80);
      const size_t at = text.find("Echolistupdate (J/N) ?");
      if (at != std::string::npos) preset = preset || text.substr(at + 22, 4) == Cp(" │N│");
    }
  EXPECT_TRUE(preset);
}

TEST(WriteAreafixRequests, ExistingMessagesAndTheNextNumber) {
  Requests t;
  WriteFile(t.dir / "net/1.msg", "highwater");
  WriteFile(t.dir / "net/17.msg", "old");
  t.Mark(1, kActionSubscribe);
  t.Enter("{Enter}");
  EXPECT_EQ(ReadFile(t.dir / "net/18.msg"), ToX("KESTA", Body("+P\r", false)));
  EXPECT_EQ(ReadFile(t.dir / "net/17.msg"), "old");
}

TEST(WriteAreafixRequests, UplinkWithoutBlockKeepsItsMarks) {
  Requests t;
  // The block of Y is missing.
  std::vector<std::string> cfg = Blocks();
  cfg.erase(cfg.begin() + 5, cfg.begin() + 9);
  WriteFile(t.dir / "mailbox.cfg", CrLf(cfg));
  t.Mark(1, kActionSubscribe);
  t.Mark(4, kActionUnsubscribe);
  t.Mark(5, kActionRescan);
  t.Mark(9, kActionUnsubscribe);
  t.Mark(10, kActionSubscribe);
  EXPECT_EQ(t.Enter("j{Enter}x"), -1);
  // X's two runs are written and reset; Y's lines keep their actions.
  const std::vector<std::string> got = t.Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], ToX("KESTA", Body("+P\r", true)));
  EXPECT_EQ(got[1], ToX("KESTA 1.40", Body("-P\r", true)));
  EXPECT_EQ(t.Actions(), (std::vector<int>{0, 0, 0, kActionUnsubscribe, kActionRescan, 0, 0, 0, 0,
                                           kActionSubscribe}));
  // One notice names the uplink, however many runs it has.
  const std::string notice = Cp("Kein Eintrag für ") + kY + " in " + (t.dir / "mailbox.cfg");
  EXPECT_TRUE(t.Shown(notice));
  int notices = 0;
  for (const CellScreen& f : t.vs.frames())
    if (test::VirtualScreen::TextOf(f, 1, 24, 80).find(notice) != std::string::npos) ++notices;
  EXPECT_EQ(notices, 1);

  // With the block back, the next Enter sends what was left.
  WriteFile(t.dir / "mailbox.cfg", CrLf(Blocks()));
  EXPECT_EQ(t.Enter("{Enter}"), -1);
  ASSERT_EQ(t.Messages().size(), 3u);
  EXPECT_EQ(t.Messages()[2], ToY("KESTA", Body("-R\r+T, R\r+T\r", false)));
  EXPECT_EQ(t.Actions(), std::vector<int>(10, kActionNone));
}

TEST(WriteAreafixRequests, NoticeTextFitsTheScreen) {
  const std::string text = NoBlockText("2:240/5", "/" + std::string(120, 'd') + "/mailbox.cfg");
  EXPECT_LE(text.size(), 76u);
  EXPECT_EQ(text.substr(0, 29), Cp("Kein Eintrag für 2:240/5 in /"));
  EXPECT_EQ(text.substr(text.size() - 11), "mailbox.cfg");
}

TEST(WriteAreafixRequests, UnusableMailboxConfigurationKeepsTheMarks) {
  const struct {
    const char* label;
    std::function<void(Requests&)> spoil;
    std::string notice;
  } cases[] = {
      {"missing", [](Requests& t) { fs::remove(t.dir / "mailbox.cfg"); },
       "Mailbox-Konfiguration nicht lesbar: "},
      {"a directory",
       [](Requests& t) {
         fs::remove(t.dir / "mailbox.cfg");
         test::MakeDirs(t.dir / "mailbox.cfg");
       },
       "Mailbox-Konfiguration nicht lesbar: "},
      {"not named", [](Requests& t) { t.s.cfg.Setting(QZ_CONFIG_FILE).clear(); },
       "QZ_CONFIG_FILE fehlt in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Requests t;
    c.spoil(t);
    t.Mark(1, kActionSubscribe);
    t.Mark(4, kActionRescan);
    EXPECT_EQ(t.Enter("j{Enter}x"), -1);
    // The question came first; the notice names the file; back to the list
    // with every mark set.
    EXPECT_TRUE(t.Shown("Echolistupdate (J/N) ?"));
    EXPECT_TRUE(t.Shown(c.notice)) << c.notice;
    EXPECT_TRUE(t.Messages().empty());
    EXPECT_EQ(t.Actions()[0], kActionSubscribe);
    EXPECT_EQ(t.Actions()[3], kActionRescan);
    EXPECT_EQ(t.s.screen.lib, &t.vs.lib);
    EXPECT_EQ(t.out, "");
  }
}

TEST(WriteAreafixRequests, NoNetmailDirectoryInTheConfiguration) {
  Requests t;
  t.s.cfg.Setting(NETMAIL_PATH).clear();
  t.Mark(1, kActionSubscribe);
  EXPECT_EQ(t.Enter("j{Enter}x"), -1);
  EXPECT_TRUE(t.Shown("NETMAIL_PATH fehlt in " + (t.dir / "varno.ini")));
  EXPECT_EQ(t.Actions()[0], kActionSubscribe);
  EXPECT_TRUE(fs::is_empty(t.dir / "net"));
}

TEST(WriteAreafixRequests, BrokenMailboxConfigurations) {
  std::vector<std::string> ten_others;
  for (int i = 1; i <= 10; ++i)
    for (const std::string& l :
         {"Name Jemand"s, "Adresse 1:1/1"s, "Uplink 1:1/" + std::to_string(100 + i), "Passwort X"s})
      ten_others.push_back(l);
  std::vector<std::string> eleventh = ten_others;
  for (const std::string& l :
       {"Name Hans Muster"s, "Adresse 2:240/99"s, "Uplink " + kX, "Passwort GEHEIM1"s})
    eleventh.push_back(l);
  struct Case {
    const char* label;
    std::string file;
    bool written;  // the request to X is written
  };
  const std::vector<Case> cases = {
      {"the file ends two lines after the Name line",
       CrLf({"Name Hans Muster", "Adresse 2:240/99"}), false},
      {"the file ends after the uplink line: no password",
       CrLf({"Name Hans Muster", "Adresse 2:240/99", "Uplink " + kX}), true},
      {"binary bytes", "\x00\xff\x01Name\r\x1b[2J\x00\x00\xfe\nUplink "s + kX + "\r\n\x7f", false},
      {"binary bytes inside a block",
       std::string("Name \x01\x1b[31m\xff\r\nAdresse 2:240/99\r\nUplink ") + kX +
           "\r\nPasswort \x07\r\n",
       true},
      {"the block of X is the eleventh", CrLf(eleventh), false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Requests t;
    WriteFile(t.dir / "mailbox.cfg", c.file);
    t.Mark(1, kActionSubscribe);
    EXPECT_EQ(t.Enter("{Enter}x"), -1);
    EXPECT_EQ(t.Messages().size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(t.Actions()[0], kActionNone);
      EXPECT_EQ(t.Messages()[0].compare(190, 7, "\x01INTL 2"), 0);
    } else {
      // Nothing marked is lost without a word.
      EXPECT_EQ(t.Actions()[0], kActionSubscribe);
      EXPECT_TRUE(t.Shown(Cp("Kein Eintrag für ") + kX + " in "));
    }
  }
}

TEST(WriteAreafixRequests, NetmailDirectoryCannotBeWritten) {
  struct Case {
    const char* label;
    void (*make)(const std::string& net);
  };
  const std::vector<Case> cases = {
      {"the directory does not exist", [](const std::string& net) { fs::remove_all(net); }},
      {"a file stands in its place",
       [](const std::string& net) {
         fs::remove_all(net);
         WriteFile(net, "not a directory");
       }},
      {"no write permission", [](const std::string& net) { chmod(net.c_str(), 0500); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (std::string(c.label) == "no write permission" && geteuid() == 0)
      continue;  // root writes anyway
    Requests t;
    c.make(t.dir / "net");
    t.Mark(1, kActionSubscribe);
    int number = 0;
    try {
      t.Enter("{Enter}");
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      number = e.number();
    }
    EXPECT_NE(number, 0);
    chmod((t.dir / "net").c_str(), 0700);
  }
}

TEST(WriteAreafixRequests, RequestsBeforeAFailureRemain) {
  Requests t;
  // The second request cannot be written: its net number is too large
  // for the header.
  std::vector<std::string> cfg = Blocks();
  cfg.insert(cfg.end() - 1, {"Name Hans", "Adresse 2:240/99", "Uplink 2:99999/1", "Passwort P"});
  WriteFile(t.dir / "mailbox.cfg", CrLf(cfg));
  t.AddPiece("UP3.001", "2:99999/1", {"W Area W"});
  t.s.lists.Areas.Append(static_cast<int>(t.s.lists.ListPieces.size()), 1);
  t.s.lists.TotalLines = t.s.lists.Areas.size();
  t.Mark(1, kActionSubscribe);
  t.Mark(11, kActionSubscribe);
  EXPECT_THROW(t.Enter("{Enter}"), RunError);
  ASSERT_EQ(t.Messages().size(), 1u);
  EXPECT_EQ(t.Messages()[0], ToX("KESTA 1.40", Body("+P\r", false)));
}

// Every write of Enter's request step fails in turn (a full disk), or the
// program ends there as a kill would: the requests written before stay
// complete, and no request is left half written or empty for the tosser.
TEST(WriteAreafixRequests, EveryWriteFailsInTurn) {
  auto mark = [](Requests& t) {
    t.Mark(1, kActionSubscribe);
    t.Mark(4, kActionUnsubscribe);
    t.Mark(9, kActionUnsubscribe);
  };
  // The visible entries of the netmail directory, and the complete
  // requests among them in number order.
  auto entries = [](const Requests& t) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.dir / "net"))
      if (!e.path().filename().string().starts_with(".")) names.push_back(e.path().filename());
    return names;
  };
  std::vector<std::string> clean;
  long long writes = 0, changes = 0;
  {
    Requests t;
    mark(t);
    FaultyFileSystem counting(HostFileSystem());
    FileSystem* before = InstallFileSystem(&counting);
    EXPECT_EQ(t.Enter("{Enter}"), -1);
    InstallFileSystem(before);
    clean = t.Messages();
    writes = counting.writes();
    changes = counting.changes();
  }
  ASSERT_EQ(clean.size(), 3u);
  // Written aside and placed: two writes and a link per message at least.
  ASSERT_GE(writes, 9);
  for (long long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    Requests t;
    mark(t);
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailWrite(n, ENOSPC);
    FileSystem* before = InstallFileSystem(&faulty);
    int number = 0;
    try {
      t.Enter("{Enter}");
    } catch (const RunError& e) {
      number = e.number();
    }
    InstallFileSystem(before);
    EXPECT_EQ(number, kErrDiskFull);
    const std::vector<std::string> got = t.Messages();
    ASSERT_LT(got.size(), clean.size());
    EXPECT_EQ(got, std::vector<std::string>(clean.begin(), clean.begin() + got.size()));
    // Nothing else: no empty or partial message, no aside file.
    EXPECT_EQ(entries(t).size(), got.size());
    size_t all = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(t.dir / "net")) ++all;
    EXPECT_EQ(all, got.size());
  }
  for (long long n = 1; n <= changes; ++n) {
    SCOPED_TRACE("crash at change " + std::to_string(n));
    Requests t;
    mark(t);
    const pid_t pid = fork();
    if (pid == 0) {
      FaultyFileSystem faulty(HostFileSystem());
      faulty.CrashAtChange(n);
      InstallFileSystem(&faulty);
      t.Enter("{Enter}");
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), FaultyFileSystem::kCrashStatus);
    const std::vector<std::string> got = t.Messages();
    EXPECT_EQ(got, std::vector<std::string>(clean.begin(), clean.begin() + got.size()));
    // A message cut short by the crash stays under its hidden aside name.
    EXPECT_EQ(entries(t).size(), got.size());
  }
  std::cout << "[ fault points ] " << writes << " writes failed in turn, " << changes
            << " crash points\n";
}

// Enter's request step on the twin, its disk cut off at every change and
// sync in turn and a crash after that forgets what was never synced: the
// requests that outlast the crash are the first ones of a step without a
// crash, each complete; none is empty or cut short under a message's name.
TEST(WriteAreafixRequests, ACrashAtEveryStepLeavesTheFirstRequestsWhole) {
  const auto mark = [](Requests& t) {
    t.Mark(1, kActionSubscribe);
    t.Mark(4, kActionUnsubscribe);
    t.Mark(9, kActionUnsubscribe);
  };
  // The fixture's files, put on the twin under the same paths.
  const auto put = [](const Requests& t, MemoryFileSystem& disk) {
    for (const auto& e : fs::recursive_directory_iterator(t.dir.path())) {
      if (e.is_directory()) disk.MakeDirectories(e.path().string());
      if (e.is_regular_file()) disk.PutFile(e.path().string(), ReadFile(e.path().string()));
    }
  };
  // Every name of the netmail directory but the hidden aside files, with
  // its bytes (the numbers have one digit: their order is the names').
  const auto visible = [](const Requests& t, const MemoryFileSystem& disk) {
    std::map<std::string, std::string> files;
    for (const std::string& name : disk.List(t.dir / "net"))
      if (!name.starts_with(".")) files[name] = disk.ReadBack(t.dir / ("net/" + name)).value_or("");
    return files;
  };
  std::map<std::string, std::string> clean;
  long long steps = 0;
  {
    Requests t;
    mark(t);
    test::Twin twin;
    put(t, twin.fs);
    FaultyFileSystem counting(twin.fs);
    test::InstalledFileSystem in(&counting);
    EXPECT_EQ(t.Enter("{Enter}"), -1);
    steps = counting.steps();
    clean = visible(t, twin.fs);
    twin.fs.SimulateCrash();
    EXPECT_EQ(visible(t, twin.fs), clean);
  }
  ASSERT_EQ(clean.size(), 3u);
  ASSERT_GT(steps, 9);
  for (long long n = 1; n <= steps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    Requests t;
    mark(t);
    test::Twin twin;
    put(t, twin.fs);
    FaultyFileSystem faulty(twin.fs);
    faulty.CutOffAtStep(n);
    {
      test::InstalledFileSystem in(&faulty);
      try {
        t.Enter("{Enter}");
      } catch (const RunError&) {
      }
    }
    EXPECT_TRUE(faulty.fired());
    twin.fs.SimulateCrash();
    // The requests in number order: the first ones of the step without a
    // crash.
    const std::map<std::string, std::string> got = visible(t, twin.fs);
    ASSERT_LE(got.size(), clean.size());
    const std::map<std::string, std::string> first(
        clean.begin(), std::next(clean.begin(), static_cast<long>(got.size())));
    EXPECT_EQ(got, first);
  }
  std::cout << "[ crash points ] " << steps << " changes and syncs cut off in turn\n";
}

TEST(OrderAreaList, ListRequestAloneAndActionsUntouched) {
  struct Case {
    const char* label;
    long long line;
    std::string want;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"a line of X", 2, ToX("KESTA", Body("", true)), "Liste bestellt bei " + kX},
      {"a line of Y", 4, ToY("KESTA", Body("", true)), "Liste bestellt bei " + kY},
      {"a line of the subscribed-areas list: the uplink it names", 10, ToY("KESTA", Body("", true)),
       "Liste bestellt bei " + kY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Requests t;
    t.Mark(1, kActionSubscribe);
    t.Mark(5, kActionUnsubscribe);
    EXPECT_EQ(t.OrderList(c.line), -1);
    ASSERT_EQ(t.Messages().size(), 1u);
    EXPECT_EQ(t.Messages()[0], c.want);
    EXPECT_EQ(t.Actions(),
              (std::vector<int>{kActionSubscribe, 0, 0, 0, kActionUnsubscribe, 0, 0, 0, 0, 0}));
    // The notice in attribute 3, shown before the request is written.
    bool shown = false;
    for (const CellScreen& f : t.vs.frames()) {
      const std::string row = test::VirtualScreen::TextOf(f, 1, 24, 80);
      const size_t at = row.find(c.notice);
      if (at != std::string::npos)
        shown = shown || CellAttr(f.At(static_cast<int>(at) + 1, 24)) == 3;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(t.vs.keys.Remaining(), 0u);  // the notice waited for its key
  }
}

TEST(OrderAreaList, WithoutBlockOrConfiguration) {
  {
    SCOPED_TRACE("uplink without a block");
    Requests t;
    WriteFile(t.dir / "mailbox.cfg",
              CrLf({"Name Hans", "Adresse 2:240/99", "Uplink 2:240/7", "Passwort P"}));
    EXPECT_EQ(t.OrderList(4), -1);
    EXPECT_TRUE(t.Messages().empty());
    EXPECT_TRUE(t.Shown(Cp("Kein Eintrag für ") + kY + " in " + (t.dir / "mailbox.cfg")));
    EXPECT_FALSE(t.Shown("Liste bestellt bei"));
  }
  {
    SCOPED_TRACE("no mailbox configuration");
    Requests t;
    fs::remove(t.dir / "mailbox.cfg");
    EXPECT_EQ(t.OrderList(1), -1);
    EXPECT_TRUE(t.Shown("Mailbox-Konfiguration nicht lesbar: " + (t.dir / "mailbox.cfg")));
    EXPECT_TRUE(t.Messages().empty());
  }
  {
    SCOPED_TRACE("an empty list: no line, no uplink");
    Requests t;
    t.s.lists.Areas.Reset(0);
    t.s.lists.TotalLines = 0;
    EXPECT_EQ(t.OrderList(1), -1);
    EXPECT_TRUE(t.Messages().empty());
    EXPECT_TRUE(t.Shown("Zeile 1: keine Uplink-Adresse"));
  }
}

// Enter on the main screen: after "Erstelle Mail(s)..." the requests are
// written, the marks go and the rows are painted again.
TEST(WriteAreafixRequests, FromTheMainScreen) {
  Requests t;
  ClearAndRedraw(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
  // The key after Enter ends the wait of "Erstelle Mail(s)...".
  t.vs.PushKeys("+{Down}&{Enter}xj{Enter}");
  RunMainKeys(t.s);
  const std::vector<std::string> got = t.Messages();
  ASSERT_EQ(got.size(), 1u);
  // The clock and a random serial: both checked by their form, the rest
  // byte for byte.
  std::string m = got[0];
  ASSERT_GT(m.size(), 250u);
  EXPECT_TRUE(std::regex_match(
      m.substr(144, 20), std::regex("[0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                    "[0-9][0-9]  [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\x00")))
      << m.substr(144, 20);
  const size_t serial = m.find("MSGID: 2:240/99.0 ") + 18;
  EXPECT_TRUE(std::regex_match(m.substr(serial, 9), std::regex("[1-9a-f]{8}\\r")))
      << m.substr(serial, 9);
  m.replace(144, 20, std::string("05 Mar 98  09:07:03") + '\0');
  m.replace(serial, 8, "1a2b3c4d");
  EXPECT_EQ(m, ToX("KESTA", Body("+P\r+S, R\r", true)));
  EXPECT_EQ(t.Actions(), std::vector<int>(10, kActionNone));
  EXPECT_EQ(t.vs.TextAt(3, 9, 3), "  P");
  EXPECT_EQ(t.vs.TextAt(3, 11, 3), "  S");
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// The request forms come from each uplink's format file: X's robot takes
// "AREA /r=N" for a rescan and "%LIST ! *" for the list; Y's entry names
// no format file and keeps the forms of before.
TEST(WriteAreafixRequests, FormsOfEachUplinksFormatFile) {
  Requests t;
  WriteFile(t.dir / "x.fmt", CrLf({"[Settings]", "AREAFIX_ID Areafix",
                                   "REQUEST_RESCAN '{AREA} /r={N}'", "REQUEST_RESCAN_COUNT 20",
                                   "REQUEST_UNSUBSCRIBE '%-{AREA}'", "REQUEST_LIST '%LIST ! *'"}));
  t.s.cfg.UplinkTable[0].FormatFile = t.dir / "x.fmt";
  t.Mark(1, kActionSubscribe);
  t.Mark(2, kActionRescan);
  t.Mark(3, kActionUnsubscribe);
  t.Mark(4, kActionRescan);
  t.Mark(10, kActionUnsubscribe);
  t.Mark(9, kActionRescan);
  EXPECT_EQ(t.Enter("j{Enter}"), -1);
  const std::vector<std::string> got = t.Messages();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], ToX("KESTA", "+P\rQ /r=20\r%-S\r%LIST ! *\r\r--- KESTA 1.40"));
  EXPECT_EQ(got[1], ToY("KESTA", Body("+R, R\r", true)));
  // The lines of the subscribed-areas list go to the uplinks they name, in
  // those uplinks' forms.
  EXPECT_EQ(got[2], ToX("KESTA", "P /r=20\r%LIST ! *\r\r--- KESTA 1.40"));
  EXPECT_EQ(got[3], ToY("KESTA", Body("-T\r", true)));
  EXPECT_EQ(t.Actions(), std::vector<int>(10, kActionNone));
}

// A format file that is missing or gives no usable forms: a notice names
// the problem and the file, the uplink's lines keep their actions, the
// other uplinks' requests are written.
TEST(WriteAreafixRequests, UplinkWithoutUsableFormsKeepsItsMarks) {
  struct Case {
    const char* label;
    std::vector<std::string> fmt;  // empty: no file
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"missing format file", {}, "Format-File nicht gefunden: "},
      {"a form without the area",
       {"[Settings]", "REQUEST_SUBSCRIBE +AREA"},
       "REQUEST_SUBSCRIBE ohne {AREA}: "},
      {"a rescan count that is no number",
       {"[Settings]", "REQUEST_RESCAN {AREA},R={N}"},
       "REQUEST_RESCAN_COUNT ist keine Zahl: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Requests t;
    if (!c.fmt.empty()) WriteFile(t.dir / "y.fmt", CrLf(c.fmt));
    t.s.cfg.UplinkTable[1].FormatFile = t.dir / "y.fmt";
    t.Mark(1, kActionSubscribe);
    t.Mark(4, kActionRescan);
    t.Mark(10, kActionUnsubscribe);
    EXPECT_EQ(t.Enter("{Enter}x"), -1);
    const std::vector<std::string> got = t.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], ToX("KESTA", Body("+P\r", false)));
    EXPECT_EQ(t.Actions(),
              (std::vector<int>{0, 0, 0, kActionRescan, 0, 0, 0, 0, 0, kActionUnsubscribe}));
    EXPECT_TRUE(t.Shown(c.notice + (t.dir / "y.fmt"))) << c.notice;
    EXPECT_TRUE(t.out.empty()) << t.out;
  }
}

TEST(OrderAreaList, ListRequestInTheUplinksForm) {
  {
    SCOPED_TRACE("the list request form of X's format file");
    Requests t;
    WriteFile(t.dir / "x.fmt", CrLf({"[Settings]", "REQUEST_LIST %AVAIL"}));
    t.s.cfg.UplinkTable[0].FormatFile = t.dir / "x.fmt";
    EXPECT_EQ(t.OrderList(2), -1);
    ASSERT_EQ(t.Messages().size(), 1u);
    EXPECT_EQ(t.Messages()[0], ToX("KESTA", "%AVAIL\r\r--- KESTA 1.40"));
  }
  {
    SCOPED_TRACE("X's format file is missing: a notice, nothing written");
    Requests t;
    t.s.cfg.UplinkTable[0].FormatFile = t.dir / "x.fmt";
    EXPECT_EQ(t.OrderList(2), -1);
    EXPECT_TRUE(t.Messages().empty());
    EXPECT_TRUE(t.Shown("Format-File nicht gefunden: " + (t.dir / "x.fmt")));
    EXPECT_FALSE(t.Shown("Liste bestellt bei"));
  }
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// True when a picture shown while waiting for a key held `text` in row 24,
// the row of a one-line notice.
bool NoticeShown(const Requests& t, const std::string& text) {
  for (const CellScreen& f : t.vs.frames())
    if (test::VirtualScreen::TextOf(f, 1, 24, 80).find(text) != std::string::npos) return true;
  return false;
}

// Enter on the main screen with a netmail directory that takes no
// request: a notice names it, kesta goes on, and every mark not sent stays.
TEST(WriteAreafixRequests, FromTheMainScreenAFailingNetmailDirectoryKeepsTheMarks) {
  struct Case {
    const char* label;
    std::function<void(Requests&)> make;
    std::string notice;  // its head; the path follows
    bool asked;          // the %LIST question came
    std::vector<int> actions;
    size_t written;
  };
  const std::vector<int> both = {kActionSubscribe, 0, 0, kActionUnsubscribe, 0, 0, 0, 0, 0, 0};
  const std::vector<Case> cases = {
      {"the directory is not there", [](Requests& t) { fs::remove_all(t.dir / "net"); },
       "NETMAIL_PATH nicht gefunden oder nicht lesbar: ", false, both, 0},
      {"a file stands in its place",
       [](Requests& t) {
         fs::remove_all(t.dir / "net");
         WriteFile(t.dir / "net", "not a directory");
       },
       "NETMAIL_PATH nicht gefunden oder nicht lesbar: ", false, both, 0},
      {"no write permission", [](Requests& t) { chmod((t.dir / "net").c_str(), 0500); },
       "Request nicht geschrieben in ", true, both, 0},
      {"the second request cannot be written: the first one's marks go",
       [](Requests& t) {
         // Its net number is too large for the header.
         std::vector<std::string> cfg = Blocks();
         cfg.insert(cfg.end() - 1,
                    {"Name Hans", "Adresse 2:240/99", "Uplink 2:99999/1", "Passwort P"});
         WriteFile(t.dir / "mailbox.cfg", CrLf(cfg));
         t.s.cfg.UplinkTable[1].Address = "2:99999/1";
         t.s.lists.ListPieces[1].Address = "2:99999/1";
       },
       "Request nicht geschrieben in ",
       true,
       {0, 0, 0, kActionUnsubscribe, 0, 0, 0, 0, 0, 0},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (std::string(c.label) == "no write permission" && geteuid() == 0) continue;
    Requests t;
    c.make(t);
    t.Mark(1, kActionSubscribe);
    t.Mark(4, kActionUnsubscribe);
    ClearAndRedraw(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
    // The key after Enter ends the wait of "Erstelle Mail(s)..."; "x"
    // closes the notice.
    t.vs.PushKeys(c.asked ? "{Enter}x{Enter}x" : "{Enter}xx");
    EXPECT_NO_THROW(RunMainKeys(t.s));
    const std::string net = t.s.cfg.Setting(NETMAIL_PATH);
    EXPECT_TRUE(NoticeShown(t, c.notice + net)) << c.notice + net;
    EXPECT_EQ(t.Shown("Echolistupdate (J/N) ?"), c.asked);
    EXPECT_EQ(t.Actions(), c.actions);
    chmod((t.dir / "net").c_str(), 0700);
    EXPECT_EQ(fs::is_directory(t.dir / "net") ? t.Messages().size() : 0u, c.written);
  }
}

// "l" writes the request and records it as open before its notice; a
// netmail directory that is not there or a record that cannot be written
// is told, and kesta goes on.
TEST(OrderAreaList, FromTheMainScreenRecordedAndTold) {
  {
    SCOPED_TRACE("written and recorded");
    Requests t;
    ClearAndRedraw(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
    t.vs.PushKeys("{Down}lx");
    RunMainKeys(t.s);
    ASSERT_EQ(t.Messages().size(), 1u);
    EXPECT_TRUE(NoticeShown(t, "Liste bestellt bei " + kX));
    ASSERT_EQ(t.s.requests.Requests.size(), 1u);
    EXPECT_EQ(t.s.requests.Requests[0].Uplink, kX);
    EXPECT_EQ(t.s.requests.Requests[0].Action, kListRequest);
    EXPECT_EQ(t.s.requests.Requests[0].Area, "%LIST");
    EXPECT_TRUE(std::regex_match(RequestLine(t.s.requests.Requests[0]),
                                 std::regex(kX + " % [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                 "[0-9]{2}:[0-9]{2}:[0-9]{2} %LIST")))
        << RequestLine(t.s.requests.Requests[0]);
  }
  {
    SCOPED_TRACE("the netmail directory is not there");
    Requests t;
    fs::remove_all(t.dir / "net");
    ClearAndRedraw(t.s.lists, t.s.cfg, t.s.screen, t.s.requests);
    t.vs.PushKeys("lx");
    EXPECT_NO_THROW(RunMainKeys(t.s));
    EXPECT_TRUE(
        NoticeShown(t, "NETMAIL_PATH nicht gefunden oder nicht lesbar: " + (t.dir / "net")));
    EXPECT_FALSE(t.Shown("Liste bestellt bei"));
    EXPECT_TRUE(t.s.requests.Requests.empty());
  }
  {
    SCOPED_TRACE("the record cannot be written: told after the request's notice");
    Requests t;
    t.s.SubscribedListPath = t.dir / "missing/LINKED.001";
    EXPECT_EQ(t.OrderList(1, "xx"), -1);
    ASSERT_EQ(t.Messages().size(), 1u);
    EXPECT_TRUE(NoticeShown(t, "Liste bestellt bei " + kX));
    EXPECT_TRUE(
        NoticeShown(t, "Anforderungen nicht gespeichert: " + (t.dir / "missing/kesta.anf")));
  }
}

// "Y" and "y" answer the %LIST question with yes, as "J" and "j" do.
TEST(WriteAreafixRequests, YesInBothLanguages) {
  for (const std::string answer : {"j", "J", "y", "Y"}) {
    SCOPED_TRACE(answer);
    Requests t;
    t.Mark(2, kActionSubscribe);
    EXPECT_EQ(t.Enter(answer + "{Enter}"), -1);
    ASSERT_EQ(t.Messages().size(), 1u);
    EXPECT_EQ(t.Messages()[0], ToX("KESTA", Body("+Q\r", true)));
  }
}

// What a request to an uplink needs: its block and its forms, or the one
// notice that says why it cannot be asked. Without a block the format file
// is not looked at, so the notice names the mailbox configuration.
TEST(ReadyToAsk, BlockAndFormsOrTheNotice) {
  TempDir t;
  WriteFile(t / "up.fmt", CrLf({"[Settings]", "REQUEST_UNSUBSCRIBE 'UNLINK {AREA}'"}));
  Configuration cfg;
  cfg.Setting(QZ_CONFIG_FILE) = "MAILBOX.CFG";
  cfg.UplinkTable = {{kX, "up1", t / "up.fmt", "X"},
                     {kY, "up2", t / "fehlt.fmt", "Y"},
                     {"2:240/7", "up3", t / "fehlt.fmt", "Z"},
                     {"Linked", "bestellt", "", "B"}};
  const std::vector<MailboxBlock> blocks = {{"Hans Muster", "2:240/99", kX, "GEHEIM1"},
                                            {"Hans Punkt", "2:240/99.7", kY, "GEHEIM2"}};
  const struct {
    std::string uplink, problem, sender, unsubscribe;
  } cases[] = {
      {kX, "", "Hans Muster", "UNLINK AREA\r"},
      {kY, "Format-File nicht gefunden: " + (t / "fehlt.fmt"), "Hans Punkt", "-AREA\r"},
      {"2:240/7", Cp("Kein Eintrag für 2:240/7 in MAILBOX.CFG"), "", "-AREA\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uplink);
    const ReadyUplink u = ReadyToAsk(cfg, blocks, c.uplink);
    EXPECT_EQ(u.problem, c.problem);
    EXPECT_EQ(u.block.user_name, c.sender);
    EXPECT_EQ(RequestLine(u.forms, 3, "AREA"), c.unsubscribe);
  }
}

}  // namespace
}  // namespace vk
