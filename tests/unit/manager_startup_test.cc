// kesta's start-up: command line, banner, configuration check, discovery
// of the list pieces, the two index passes and the rewrite of the
// subscribed-areas list.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/file_system.h"
#include "manager/startup.h"
#include "tests/list_pieces.h"
#include "tests/screen_fixture.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(ManagerCommandLine, ConfigurationPath) {
  struct Case {
    const char* label;
    std::string line, path;
  };
  const std::vector<Case> cases = {
      {"path and more words", "C:\\FIDO\\VARNO.INI XYZ", "C:\\FIDO\\VARNO.INI"},
      {"a number is no path", "5", ""},
      {"a number with a fraction", "0.5", ""},
      {"zero reads as a path", "0", "0"},
      {"a word starting with a number reads as that number", "2up.ini", ""},
      {"a word starting with letters", "info.ini", "info.ini"},
      {"/AM ignores the whole line", "C:\\FIDO\\VARNO.INI /AM", ""},
      {"/am upper-cased", "/am", ""},
      {"empty", "", ""},
      {"the typed case is kept", "lists/My.ini", "lists/My.ini"},
      {"leading blanks", "  /home/op/varno.ini", "/home/op/varno.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ConfigPathFromCommandLine(c.line), c.path);
  }
  EXPECT_TRUE(AsksForNotice("?"));
  EXPECT_TRUE(AsksForNotice("varno.ini x?y"));
  EXPECT_FALSE(AsksForNotice("varno.ini"));
}

// The switch is a word of its own: a host path holding its letters is a
// path ("/home/amy" upper-cased holds "/AM").
TEST(ManagerCommandLine, SwitchInsideAPathIsNone) {
  struct Case {
    const char* label;
    std::string line, path;
  };
  const std::vector<Case> cases = {
      {"home directory of amy", "/home/amy/fido/varno.ini", "/home/amy/fido/varno.ini"},
      {"directory starting with am", "/AMIGA/VARNO.INI", "/AMIGA/VARNO.INI"},
      {"switch after a path", "/home/amy/varno.ini /Am", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ConfigPathFromCommandLine(c.line), c.path);
  }
}

TEST(ManagerBanner, DateAndTime) {
  LocalTime t;
  t.year = 1998;
  t.month = 12;
  t.day = 24;
  t.hour = 18;
  t.minute = 5;
  EXPECT_EQ(BannerLine(t), "KESTA: v1.40, 24.12.1998, 18:05:00");
}

// A mailbox in a temporary directory: varno.ini and the uplinks' pieces.
struct Mailbox {
  TempDir dir;
  std::string out;
  Console console{[this](std::string_view b) { out.append(b); }, false, false};
  ScriptedKeys keys;
  ManagerState s{console, keys};

  void WriteIni(const std::vector<std::string>& node_lines) {
    std::vector<std::string> lines = {"[Node and filename]"};
    for (const auto& l : node_lines) lines.push_back(l);
    lines.push_back("[Summary]");
    lines.push_back("NETMAIL_PATH " + dir.path() + "/net/");
    WriteFile(dir / "varno.ini", CrLf(lines));
    s.cfg.IniPath = dir / "varno.ini";
  }
  void Read() { ReadConfiguration(s.cfg, s.io); }
  // All steps of the start-up up to the second index pass.
  void Prepare() {
    Read();
    PrepareLists(s, [] {});
  }
};

// `n` area lines of an uplink; every line whose number is in `marked`
// carries the converter's active mark.
std::string AreaLines(const std::string& prefix, int n, const std::vector<int>& marked) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) {
    std::string desc = "Area " + std::to_string(i);
    bool mark = std::find(marked.begin(), marked.end(), i) != marked.end();
    std::string line = prefix + std::to_string(i) + " " + desc;
    if (mark)
      line = prefix + std::to_string(i) + " " + desc + std::string(36 - desc.size(), ' ') + "*";
    lines.push_back(line);
  }
  return CrLf(lines);
}

TEST(ManagerLists, SubscribedListAndTotalLines) {
  Mailbox m;
  m.WriteIni({"2:240/5 " + (m.dir / "UP1") + " up1.fmt Erster_Link",
              "2:240/6 " + (m.dir / "up2") + " up2.fmt Zweiter",
              "Linked " + (m.dir / "LINKED") + " x Bestellt"});
  WriteFile(m.dir / "UP1.001", AreaLines("ONE.", 60, {3, 60}));
  WriteFile(m.dir / "UP1.002", AreaLines("TWO.", 40, {1, 2, 40}));
  WriteFile(m.dir / "up2.001", AreaLines("BBB.", 50, {10, 49}));
  m.Prepare();

  // 100 + 50 lines of the uplinks, 3 heading lines and the 7 areas.
  EXPECT_EQ(m.s.lists.TotalLines, 160);
  EXPECT_EQ(m.s.lists.Areas.size(), 160);
  EXPECT_EQ(m.s.lists.IndexPass, 2);
  ASSERT_EQ(m.s.lists.ListPieces.size(), 4u);
  EXPECT_EQ(m.s.lists.ListPieces.back().FileName, "LINKED.001");
  EXPECT_EQ(m.s.lists.ListPieces.back().Address, "Linked");
  EXPECT_EQ(m.s.PositionMarker, "2");

  const std::string rule = "-------------------------------  ------------------+++---------------";
  const std::vector<std::string> expected = {rule,
                                             "Bestellte_Areas      Node",
                                             rule,
                                             "ONE.3  2:240/5",
                                             "ONE.60  2:240/5",
                                             "TWO.1  2:240/5",
                                             "TWO.2  2:240/5",
                                             "TWO.40  2:240/5",
                                             "BBB.10  2:240/6",
                                             "BBB.49  2:240/6"};
  std::string linked = ReadFile(m.dir / "LINKED.001");
  // The two pieces of UP1 come in directory order; compare as a set of
  // lines after the heading, then the heading exactly.
  std::vector<std::string> got;
  for (size_t p = 0; p < linked.size();) {
    size_t e = linked.find("\r\n", p);
    ASSERT_NE(e, std::string::npos) << "every line ends with CR LF";
    got.push_back(linked.substr(p, e - p));
    p = e + 2;
  }
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3),
            std::vector<std::string>(expected.begin(), expected.begin() + 3));
  std::vector<std::string> a(got.begin() + 3, got.end()), b(expected.begin() + 3, expected.end());
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);

  // Lines 151 to 153 are the heading, 154 to 160 the areas with the
  // address of the last entry and their uplink's address as description.
  EXPECT_EQ(StateOf(ReadAreaRecord(m.s.lists, m.s.cfg, 151)), StateNoArea);
  AreaRecord head = ReadAreaRecord(m.s.lists, m.s.cfg, 152);
  EXPECT_EQ(head.Name, "Bestellte_Areas");
  EXPECT_EQ(head.Description, "Node");
  EXPECT_EQ(StateOf(ReadAreaRecord(m.s.lists, m.s.cfg, 153)), StateNoArea);
  for (long long n = 154; n <= 160; ++n) {
    SCOPED_TRACE(n);
    AreaRecord r = ReadAreaRecord(m.s.lists, m.s.cfg, n);
    EXPECT_EQ(r.Address, "Linked");
    EXPECT_EQ(r.Note, "Bestellt");
    EXPECT_EQ(r.Marker, " ");
    EXPECT_TRUE(r.Description == "2:240/5" || r.Description == "2:240/6") << r.Description;
  }
  EXPECT_FALSE(ReadAreaRecord(m.s.lists, m.s.cfg, 161).Exists);
}

TEST(ManagerLists, PiecesOffsetsAndMask) {
  Mailbox m;
  m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (m.dir / "linked") + " x N"});
  // Written last to first: the pieces still come in number order.
  WriteFile(m.dir / "up1.003", "");
  WriteFile(m.dir / "up1.002", "C c\nD d\n");  // LF only: offsets still exact
  WriteFile(m.dir / "up1.001", CrLf({"A a", "B b"}));
  WriteFile(m.dir / "up1.100", CrLf({"X never", "Y never"}));  // beyond .099: not loaded
  WriteFile(m.dir / "up1.vrl", CrLf({"W working"}));
  m.Prepare();
  std::vector<std::string> names;
  for (const ListPiece& p : m.s.lists.ListPieces) names.push_back(p.FileName);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"UP1.001", "UP1.002", "UP1.003"}));
  EXPECT_EQ(names.back(), "LINKED.001");
  EXPECT_EQ(m.s.lists.ListPieces[0].Directory, m.dir.path() + "/");
  // 4 lines of the uplink and the 3 heading lines (nothing subscribed).
  EXPECT_EQ(m.s.lists.TotalLines, 7);
  // The first line of every piece starts at byte 1.
  std::vector<std::string> names_seen;
  for (long long n = 1; n <= m.s.lists.TotalLines; ++n) {
    int piece = m.s.lists.Areas.Piece(n);
    if (n == 1 || m.s.lists.Areas.Piece(n - 1) != piece) {
      EXPECT_EQ(m.s.lists.Areas.Offset(n), 1) << n;
    }
    names_seen.push_back(ReadAreaRecord(m.s.lists, m.s.cfg, n).Name);
  }
  std::string joined;
  for (const auto& n : names_seen) joined += n + ",";
  EXPECT_EQ(joined.substr(0, 8), "A,B,C,D,");
  EXPECT_NE(joined.find(",Bestellte_Areas,"), std::string::npos) << joined;
}

TEST(ManagerLists, EveryPieceTheConverterWritesInNumberOrder) {
  // The converter numbers a long list's pieces up to .999 without a gap.
  struct Case {
    const char* label;
    int pieces;
  } cases[] = {{"99 pieces", 99}, {"100 pieces", 100}, {"250 pieces", 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mailbox m;
    m.WriteIni({"2:240/5 " + (m.dir / "UP1") + " f Note", "2:240/6 " + (m.dir / "up2") + " f N",
                "Linked " + (m.dir / "linked") + " x N"});
    // Written last to first, the subscribed area in the last piece.
    for (int n = c.pieces; n >= 1; --n) {
      char ext[16];
      std::snprintf(ext, sizeof ext, ".%03d", n);
      const std::string mark = n == c.pieces ? std::string(30, ' ') + "*" : "";
      WriteFile(m.dir / (std::string(n % 2 ? "UP1" : "up1") + ext),
                CrLf({"AREA" + std::to_string(n) + " x" + mark}));
    }
    WriteFile(m.dir / "up2.001", CrLf({"ZWEI x"}));
    m.Prepare();
    ASSERT_EQ(m.s.lists.ListPieces.size(), static_cast<size_t>(c.pieces) + 2);
    EXPECT_EQ(m.s.lists.TotalLines, c.pieces + 1 + 3 + 1);
    for (int n = 1; n <= c.pieces; ++n)
      ASSERT_EQ(ReadAreaRecord(m.s.lists, m.s.cfg, n).Name, "AREA" + std::to_string(n)) << n;
    EXPECT_EQ(ReadAreaRecord(m.s.lists, m.s.cfg, c.pieces + 1).Name, "ZWEI");
    EXPECT_EQ(ReadAreaRecord(m.s.lists, m.s.cfg, c.pieces + 5).Name,
              "AREA" + std::to_string(c.pieces));
    EXPECT_EQ(ReadAreaRecord(m.s.lists, m.s.cfg, c.pieces + 5).Description, "2:240/5");
  }
}

TEST(ManagerLists, OnePassGivesTheTableOfALineByLineBuild) {
  // Lines across the reader's 1 MiB blocks: a CR LF split by the block
  // boundary, a long line over it, bare CR and LF ends, a marked last line
  // without an end; the subscribed-areas list as the line-by-line rewrite
  // writes it.
  const size_t mib = size_t{1} << 20;
  struct Case {
    const char* label;
    std::string piece;
  };
  const std::string marked = std::string(30, ' ') + "*";
  const std::vector<Case> cases = {
      {"CR LF split at 1 MiB", std::string(mib - 1 - 6, 'x') + " desc*" + "\r\nNEXT x" + marked},
      {"long line over 1 MiB", "A a\r\n" + std::string(mib + 500, 'y') + " z" + marked +
                                   "\rB b\nC c" + marked + "\r\n\r\nD d" + marked},
      {"mark in the name only", "LONE*   \r\nTWO ~|\r\nTHREE x #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mailbox m;
    m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (m.dir / "linked") + " x N"});
    WriteFile(m.dir / "up1.001", c.piece);
    WriteFile(m.dir / "up1.002", "E e" + marked + "\r\n");
    m.Prepare();
    const std::string linked = ReadFile(m.dir / "linked.001");

    Mailbox ref;
    ref.WriteIni(
        {"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (ref.dir / "linked") + " x N"});
    ref.Read();
    ref.s.SubscribedListPath = CreateSubscribedList(ref.s.cfg);
    ref.s.lists.ListPieces = m.s.lists.ListPieces;
    ref.s.lists.ListPieces.back().HostPath = ref.dir / "linked.001";
    test::IndexListPieces(ref.s.lists);
    WriteSubscribedList(ref.s.lists, ref.s.SubscribedListPath);
    EXPECT_EQ(ReadFile(ref.dir / "linked.001"), linked);
    test::IndexListPieces(ref.s.lists);
    ASSERT_EQ(m.s.lists.Areas.size(), ref.s.lists.Areas.size());
    EXPECT_EQ(m.s.lists.TotalLines, ref.s.lists.TotalLines);
    for (long long n = 1; n <= ref.s.lists.Areas.size(); ++n) {
      ASSERT_EQ(m.s.lists.Areas.Piece(n), ref.s.lists.Areas.Piece(n)) << n;
      ASSERT_EQ(m.s.lists.Areas.Offset(n), ref.s.lists.Areas.Offset(n)) << n;
    }
  }
}

TEST(ManagerLists, ListBaseWithoutDirectoryReadsTheCurrentDirectory) {
  Mailbox m;
  WriteFile(m.dir / "up1.001", CrLf({"A a"}));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(m.dir.path().c_str()), 0);
  m.WriteIni({"2:240/5 up1 f Note", "Linked linked x N"});
  m.Prepare();
  EXPECT_EQ(m.s.lists.ListPieces[0].Directory, "");
  EXPECT_EQ(ReadAreaRecord(m.s.lists, m.s.cfg, 1).Name, "A");
  ASSERT_EQ(chdir(old), 0);
}

TEST(ManagerLists, UplinkWithoutListGetsItsLine) {
  Mailbox m;
  m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note",
              "2:240/6 " + (m.dir / "gone") + " f Neuer_Uplink",
              "Linked " + (m.dir / "linked") + " x N"});
  WriteFile(m.dir / "up1.001", CrLf({"A a"}));
  m.Read();
  m.s.SubscribedListPath = CreateSubscribedList(m.s.cfg);
  LoadLists(m.s.lists, m.s.cfg, m.s.SubscribedListPath, m.s.io, m.s.PositionMarker);
  // The report stays, without the stop and without the wait.
  EXPECT_EQ(m.out, "KESTA 1.40\n\nDatei '" + (m.dir / "gone") +
                       ".0*' nicht gefunden!\n"
                       "Noch keine Liste von 2:240/6: <L> auf ihrer Zeile bestellt sie.\n\n");
  IndexLists(m.s.lists, m.s.SubscribedListPath);
  WriteSubscribedList(m.s.lists, m.s.SubscribedListPath);
  IndexLists(m.s.lists, m.s.SubscribedListPath);
  // A, the line of the new uplink (no area, its address and note), the
  // heading of the subscribed-areas list.
  ASSERT_EQ(m.s.lists.TotalLines, 1 + 1 + 3);
  const AreaRecord r = ReadAreaRecord(m.s.lists, m.s.cfg, 2);
  EXPECT_EQ(r.Address, "2:240/6");
  EXPECT_EQ(r.Name, "---");
  EXPECT_EQ(r.Description, "Keine Liste von 2:240/6 Neuer Uplink");
  EXPECT_EQ(r.Note, "Neuer Uplink");
  EXPECT_EQ(StateOf(r), StateNoArea);
  // A list base in a directory that does not exist is a wrong path: the
  // report and the stop as before.
  Mailbox bad;
  bad.WriteIni({"2:240/5 " + (bad.dir / "nodir/up1") + " f Note",
                "Linked " + (bad.dir / "linked") + " x N"});
  bad.Read();
  bad.s.SubscribedListPath = CreateSubscribedList(bad.s.cfg);
  try {
    LoadLists(bad.s.lists, bad.s.cfg, bad.s.SubscribedListPath, bad.s.io, bad.s.PositionMarker);
    FAIL() << "no stop";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.status, kExitSetupStop);
  }
  EXPECT_NE(bad.out.find(Cp("Ohne diese Datei läuft KESTA nicht.")), std::string::npos) << bad.out;
  EXPECT_EQ(bad.s.PositionMarker, "2");
}

TEST(ManagerLists, UnreadablePieceIsARunError) {
  Mailbox m;
  m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (m.dir / "linked") + " x N"});
  // A piece whose directory entry exists but whose file cannot be opened.
  ASSERT_EQ(symlink((m.dir / "nowhere").c_str(), (m.dir / "up1.001").c_str()), 0);
  m.Read();
  m.s.SubscribedListPath = CreateSubscribedList(m.s.cfg);
  try {
    LoadLists(m.s.lists, m.s.cfg, m.s.SubscribedListPath, m.s.io, m.s.PositionMarker);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrFileNotFound);
  }
}

TEST(ManagerLists, EmptyUplinkTableIsARunError) {
  Mailbox m;
  m.WriteIni({});
  m.Read();
  EXPECT_THROW(CreateSubscribedList(m.s.cfg), RunError);
}

// The subscribed-areas list is the first piece of the last uplink entry,
// for the screen and for the schedule's list request alike: it is created
// empty where none stands, a list of the last start stays as it is.
TEST(ManagerLists, TheSubscribedListIsTheLastEntrysFirstPiece) {
  struct Case {
    const char* label;
    const char* before;  // nullptr: no list yet
    std::string after;
  } cases[] = {{"no list yet", nullptr, ""},
               {"the last start's list", "OLD.AREA  2:240/5\r\n", "OLD.AREA  2:240/5\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mailbox m;
    m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (m.dir / "linked") + " x N"});
    m.Read();
    if (c.before != nullptr) WriteFile(m.dir / "linked.001", c.before);
    EXPECT_EQ(SubscribedListPathOf(m.s.cfg), m.dir / "linked.001");
    EXPECT_EQ(CreateSubscribedList(m.s.cfg), m.dir / "linked.001");
    EXPECT_EQ(ReadFile(m.dir / "linked.001"), c.after);
  }
}

TEST(ManagerLists, SubscribedListThatCannotBeWrittenIsPassedOver) {
  Mailbox m;
  m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (m.dir / "linked") + " x N"});
  WriteFile(m.dir / "up1.001", AreaLines("A.", 3, {2}));
  m.Read();
  m.s.SubscribedListPath = CreateSubscribedList(m.s.cfg);
  LoadLists(m.s.lists, m.s.cfg, m.s.SubscribedListPath, m.s.io, m.s.PositionMarker);
  IndexLists(m.s.lists, m.s.SubscribedListPath);
  // The list's directory goes away: writing fails, the start goes on.
  m.s.SubscribedListPath = m.dir / "missing-dir/linked.001";
  EXPECT_EQ(WriteSubscribedList(m.s.lists, m.s.SubscribedListPath), 1);
  EXPECT_EQ(m.s.lists.TotalLines, 3 + 1 + 3);
  IndexLists(m.s.lists, m.s.SubscribedListPath);
  EXPECT_EQ(m.s.lists.TotalLines, 3);  // the old, empty list is indexed
}

// The list of the last start stays on the disk until the new one replaces
// it, but the pass that the new one is written from reads it as empty: a
// line in it that looks marked subscribed does not come back as an area.
TEST(ManagerLists, FirstPassReadsTheSubscribedListAsEmpty) {
  const std::string rule = "-------------------------------  ------------------+++---------------";
  struct Case {
    const char* label;
    std::vector<std::string> old;
  };
  const std::vector<Case> cases = {
      {"a marked line", {rule, "Bestellte_Areas      Node", rule, "ALT.LINKED Alte Zeile *"}},
      {"marks of every kind", {"ALT.ONE x ~", "ALT.TWO x #", "ALT.THREE x |"}},
      {"the list as the last start wrote it",
       {rule, "Bestellte_Areas      Node", rule, "A.2  2:240/5", "GONE.AREA  2:240/5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mailbox m;
    m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (m.dir / "linked") + " x N"});
    WriteFile(m.dir / "up1.001", AreaLines("A.", 3, {2}));
    WriteFile(m.dir / "linked.001", CrLf(c.old));
    m.Read();
    m.s.SubscribedListPath = CreateSubscribedList(m.s.cfg);
    LoadLists(m.s.lists, m.s.cfg, m.s.SubscribedListPath, m.s.io, m.s.PositionMarker);
    IndexLists(m.s.lists, m.s.SubscribedListPath);
    EXPECT_EQ(m.s.lists.TotalLines, 3);  // the uplink's lines alone
    WriteSubscribedList(m.s.lists, m.s.SubscribedListPath);
    IndexLists(m.s.lists, m.s.SubscribedListPath);
    EXPECT_EQ(ReadFile(m.dir / "linked.001"),
              CrLf({rule, "Bestellte_Areas      Node", rule, "A.2  2:240/5"}));
    EXPECT_EQ(m.s.lists.TotalLines, 3 + 4);
    for (long long n = 1; n <= m.s.lists.TotalLines; ++n) {
      SCOPED_TRACE(n);
      const std::string name = ReadAreaRecord(m.s.lists, m.s.cfg, n).Name;
      EXPECT_FALSE(name.starts_with("ALT.")) << name;
    }
  }
}

// A subscribed-areas list that cannot be replaced stays as the last start
// wrote it, and the list shows its lines.
TEST(ManagerLists, SubscribedListThatCannotBeReplacedIsShownAsItWas) {
  Mailbox m;
  m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (m.dir / "linked") + " x N"});
  WriteFile(m.dir / "up1.001", AreaLines("A.", 3, {2}));
  const std::string old = CrLf({"OLD.AREA  2:240/5", "OLD.MORE  2:240/5"});
  WriteFile(m.dir / "linked.001", old);
  m.Read();
  m.s.SubscribedListPath = CreateSubscribedList(m.s.cfg);
  LoadLists(m.s.lists, m.s.cfg, m.s.SubscribedListPath, m.s.io, m.s.PositionMarker);
  IndexLists(m.s.lists, m.s.SubscribedListPath);
  FaultyFileSystem faulty(HostFileSystem());
  faulty.FailWrite(1, ENOSPC);
  FileSystem* before = InstallFileSystem(&faulty);
  WriteSubscribedList(m.s.lists, m.s.SubscribedListPath);
  InstallFileSystem(before);
  ASSERT_TRUE(faulty.fired());
  IndexLists(m.s.lists, m.s.SubscribedListPath);
  EXPECT_EQ(ReadFile(m.dir / "linked.001"), old);
  ASSERT_EQ(m.s.lists.TotalLines, 3 + 2);
  EXPECT_EQ(ReadAreaRecord(m.s.lists, m.s.cfg, 4).Name, "OLD.AREA");
  EXPECT_EQ(ReadAreaRecord(m.s.lists, m.s.cfg, 5).Name, "OLD.MORE");
}

TEST(ManagerConfiguration, NotFoundReport) {
  Mailbox m;
  m.s.cfg.IniPath = m.dir / "nothing.ini";
  try {
    CheckConfigurationFile(m.s.cfg, m.s.io, m.s.PositionMarker);
    FAIL() << "no stop";
  } catch (const ProgramEnd& e) {
    EXPECT_EQ(e.status, kExitSetupStop);
  }
  EXPECT_EQ(m.out, "\nIni-File nicht gefunden.\nFile             : " + (m.dir / "nothing.ini") +
                       "\nBasic Error-Code :  53 \nInternal Position: \n");
  Mailbox ok;
  ok.WriteIni({"Linked x x N"});
  EXPECT_NO_THROW(CheckConfigurationFile(ok.s.cfg, ok.s.io, ok.s.PositionMarker));
  EXPECT_EQ(ok.out, "");
}

TEST(ManagerConfiguration, GeneralErrorReport) {
  Mailbox m;
  m.s.PositionMarker = "2";
  EXPECT_EQ(GeneralErrorReport(m.s, kErrFileNotFound), kExitError);
  EXPECT_EQ(m.out,
            "\nUnbekannter Fehler aufgetreten.\nBasic Error-Code :  53 \nInternal Position: 2\n");
}

// The whole run with a virtual screen as the host's full screen.
struct ManagerRun {
  Mailbox m;
  test::VirtualScreen vs;
  bool terminal = true;
  int screens_opened = 0;
  ManagerHost host;
  ManagerRun() {
    host.has_terminal = [this] { return terminal; };
    host.open_screen = [this]() -> ScreenLibrary& {
      ++screens_opened;
      return vs.lib;
    };
    host.now = [] {
      LocalTime t;
      t.year = 1998;
      t.month = 12;
      t.day = 24;
      t.hour = 18;
      t.minute = 5;
      return t;
    };
  }
  // The status of ProgramEnd, or -1 when the run returned.
  int Go(const std::string& command_line) {
    try {
      RunManager(m.s, command_line, host);
    } catch (const ProgramEnd& e) {
      return e.status;
    }
    return -1;
  }
};

TEST(RunManager, NoticeAndNoTerminal) {
  {
    ManagerRun r;
    r.terminal = false;
    EXPECT_EQ(r.Go("x?"), kExitDone);
    EXPECT_EQ(
        r.m.out,
        "KESTA: v1.40, 24.12.1998, 18:05:00\nBitte letzten Abschnitt der Datei VARNO.INI lesen.\n");
  }
  {
    ManagerRun r;
    r.terminal = false;
    r.m.WriteIni(
        {"2:240/5 " + (r.m.dir / "up1") + " f N", "Linked " + (r.m.dir / "linked") + " x N"});
    EXPECT_EQ(r.Go(r.m.dir / "varno.ini"), kExitSetupStop);
    EXPECT_EQ(r.m.out,
              "KESTA: v1.40, 24.12.1998, 18:05:00\n"
              "KESTA: Die Vollbildanzeige braucht ein Terminal an Standardein- und -ausgabe.\n");
    EXPECT_EQ(r.screens_opened, 0);
    EXPECT_FALSE(test::Exists(r.m.dir / "linked.001"));  // nothing was written
  }
}

TEST(RunManager, StopsBeforeTheScreenOpens) {
  struct Case {
    const char* label;
    std::vector<std::string> ini;  // empty: no configuration file
    std::string expected_line;
    int status;
  };
  const std::vector<Case> cases = {
      {"no configuration", {}, "Ini-File nicht gefunden.", kExitSetupStop},
      {"content before the first section",
       {"2:240/5 x y z", "[Summary]"},
       "KESTA: Keine Section gefunden!",
       kExitSetupStop},
      {"unknown key",
       {"[Summary]", "FOO bar"},
       "Parameter 'FOO' nicht in interner Liste.",
       kExitSetupStop},
      {"missing list",
       {"[Node and filename]", "2:240/5 /nonexistent/up1 f N", "Linked LINKED x N"},
       "Datei '/nonexistent/up1.0*' nicht gefunden!",
       kExitSetupStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ManagerRun r;
    if (!c.ini.empty()) WriteFile(r.m.dir / "varno.ini", CrLf(c.ini));
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(r.m.dir.path().c_str()), 0);
    const int status = r.Go("");  // the default path: varno.ini here
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_NE(r.m.out.find(c.expected_line + "\n"), std::string::npos) << r.m.out;
    EXPECT_EQ(r.screens_opened, 0);
  }
}

TEST(RunManager, StartsAndShowsTheList) {
  ManagerRun r;
  r.m.WriteIni({"2:240/5 " + (r.m.dir / "up1") + " f Mein_Uplink",
                "Linked " + (r.m.dir / "linked") + " x N"});
  WriteFile(r.m.dir / "up1.001", AreaLines("A.", 3, {2}));
  // "/AM" ignores the whole command line; the keys end at once.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(r.m.dir.path().c_str()), 0);
  const int status = r.Go("other.ini /AM");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(r.screens_opened, 1);
  EXPECT_EQ(r.m.out, "KESTA: v1.40, 24.12.1998, 18:05:00\n");
  EXPECT_EQ(r.m.s.lists.TotalLines, 3 + 3 + 1);
  // "Starte KESTA..." was shown while the list was written.
  bool started = false;
  for (const CellScreen& f : r.vs.frames())
    started = started || test::VirtualScreen::TextOf(f, 33, 24, 15) == "Starte KESTA...";
  EXPECT_TRUE(started);
  EXPECT_EQ(r.vs.TextAt(1, 1, 10), "Zeile    1");
  EXPECT_EQ(r.vs.TextAt(3, 9, 6), "  A.1 ");
  EXPECT_EQ(r.vs.TextAt(3, 10, 6), "* A.2 ");
  EXPECT_EQ(r.vs.TextAt(3, 15, 9), "  A.2    ");  // the subscribed-areas list
}

// A start that a full disk hits at any write leaves the subscribed-areas
// list of the last start as it was; the list is replaced only whole.
TEST(ManagerLists, SubscribedListSurvivesAFullDisk) {
  const std::string old = CrLf({"OLD.AREA  2:240/5"});
  auto make = [&old](Mailbox& m) {
    m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (m.dir / "linked") + " x N"});
    WriteFile(m.dir / "up1.001", AreaLines("A.", 3, {2}));
    WriteFile(m.dir / "linked.001", old);
  };
  std::string clean;
  long long writes = 0, crashes = 0;
  for (long long n = 1;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    writes = n - 1;
    Mailbox m;
    make(m);
    FaultyFileSystem faulty(HostFileSystem());
    faulty.FailWrite(n, ENOSPC);
    FileSystem* before = InstallFileSystem(&faulty);
    try {
      m.Prepare();
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kErrDiskFull);
    }
    InstallFileSystem(before);
    EXPECT_FALSE(test::Exists(m.dir / ".linked.001.tmp"));
    if (!faulty.fired()) {
      clean = ReadFile(m.dir / "linked.001");
      EXPECT_EQ(clean,
                CrLf({"-------------------------------  ------------------+++---------------",
                      "Bestellte_Areas      Node",
                      "-------------------------------  ------------------+++---------------",
                      "A.2  2:240/5"}));
      // The list of the last start was not indexed a second time.
      EXPECT_EQ(m.s.lists.TotalLines, 3 + 4);
      break;
    }
    EXPECT_EQ(ReadFile(m.dir / "linked.001"), old);
  }
  // A kill at any change of the disk: the old list or the whole new one.
  for (long long n = 1;; ++n) {
    SCOPED_TRACE("crash at change " + std::to_string(n));
    crashes = n - 1;
    Mailbox m;
    make(m);
    const pid_t pid = fork();
    if (pid == 0) {
      FaultyFileSystem faulty(HostFileSystem());
      faulty.CrashAtChange(n);
      InstallFileSystem(&faulty);
      m.Prepare();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string now = ReadFile(m.dir / "linked.001");
    if (WEXITSTATUS(status) == 0) {
      EXPECT_EQ(now, clean);
      break;
    }
    EXPECT_EQ(WEXITSTATUS(status), FaultyFileSystem::kCrashStatus);
    EXPECT_TRUE(now == old || now == clean) << now;
  }
  std::cout << "[ fault points ] " << writes << " writes failed in turn, " << crashes
            << " crash points\n";
}

// The same start on the twin, its disk cut off at every change and sync in
// turn and a crash after that forgets what was never synced: the
// subscribed-areas list of the last start or the whole new one.
TEST(ManagerLists, SubscribedListSurvivesACrashAtEveryStep) {
  const std::string old = CrLf({"OLD.AREA  2:240/5"});
  auto make = [&old](Mailbox& m, MemoryFileSystem& disk) {
    m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (m.dir / "linked") + " x N"});
    WriteFile(m.dir / "up1.001", AreaLines("A.", 3, {2}));
    WriteFile(m.dir / "linked.001", old);
    for (const char* name : {"varno.ini", "up1.001", "linked.001"})
      disk.PutFile(m.dir / name, ReadFile(m.dir / name));
  };
  std::string clean;
  long long steps = 0;
  {
    Mailbox m;
    test::Twin twin;
    make(m, twin.fs);
    FaultyFileSystem counting(twin.fs);
    test::InstalledFileSystem in(&counting);
    m.Prepare();
    steps = counting.steps();
    clean = twin.fs.ReadBack(m.dir / "linked.001").value_or("");
    twin.fs.SimulateCrash();
    EXPECT_EQ(twin.fs.ReadBack(m.dir / "linked.001"), clean);
  }
  ASSERT_NE(clean, old);
  ASSERT_GT(steps, 3);
  for (long long n = 1; n <= steps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    Mailbox m;
    test::Twin twin;
    make(m, twin.fs);
    FaultyFileSystem faulty(twin.fs);
    faulty.CutOffAtStep(n);
    {
      test::InstalledFileSystem in(&faulty);
      try {
        m.Prepare();
      } catch (const RunError&) {
      }
    }
    EXPECT_TRUE(faulty.fired());
    twin.fs.SimulateCrash();
    const std::string now = twin.fs.ReadBack(m.dir / "linked.001").value_or("(none)");
    EXPECT_TRUE(now == old || now == clean) << now;
  }
  std::cout << "[ crash points ] " << steps << " changes and syncs cut off in turn\n";
}

// The lists directory is writable by the mailer's group: a link put under
// a name kesta writes beside the lists (the subscribed-areas list's aside
// name, the list itself, the request record) is never written through;
// the new file takes the link's place or is written under a fresh name.
TEST(ManagerLists, LinksUnderItsNamesAreNotWrittenThrough) {
  struct Case {
    const char* label;
    const char* name;  // in the lists directory
    bool hard;         // a hard link, else a symbolic one
  } cases[] = {
      {"symbolic link at the subscribed list's aside name", ".linked.001.tmp", false},
      {"hard link at the subscribed list's aside name", ".linked.001.tmp", true},
      {"symbolic link as the subscribed list", "linked.001", false},
      {"symbolic link as the request record", "kesta.anf", false},
      {"hard link as the request record", "kesta.anf", true},
      {"symbolic link at the request record's aside name", ".kesta.anf.tmp", false},
  };
  const std::string want_list = CrLf(
      {"-------------------------------  ------------------+++---------------",
       "Bestellte_Areas      Node",
       "-------------------------------  ------------------+++---------------", "A.2  2:240/5"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Mailbox m;
    m.WriteIni({"2:240/5 " + (m.dir / "up1") + " f Note", "Linked " + (m.dir / "linked") + " x N"});
    WriteFile(m.dir / "up1.001", AreaLines("A.", 3, {2}));
    const std::string victim = m.dir / "victim";
    WriteFile(victim, "keep\r\n");
    if (c.hard)
      std::filesystem::create_hard_link(victim, m.dir / c.name);
    else
      std::filesystem::create_symlink(victim, m.dir / c.name);
    m.Prepare();
    RecordRequests(m.s.requests, m.s.cfg, m.s.SubscribedListPath,
                   {{"2:240/5", "A.1", kActionSubscribe, LocalTime{2026, 12, 21, 10, 0, 0}}});
    EXPECT_EQ(ReadFile(victim), "keep\r\n");
    EXPECT_EQ(ReadFile(m.dir / "linked.001"), want_list);
    EXPECT_EQ(ReadFile(m.dir / "kesta.anf"), "2:240/5 + 2026-12-21 10:00:00 A.1\r\n");
  }
}

// The command lines that end without the screen: "--help", "--version"
// (before the banner, nothing read) and the list request "/L" (no
// terminal needed).
TEST(RunManager, HelpVersionAndTheListRequestNeedNoScreen) {
  {
    ManagerRun r;
    r.terminal = false;
    EXPECT_EQ(r.Go("--version"), kExitDone);
    EXPECT_EQ(r.m.out, "kesta 1.40\n");
  }
  {
    ManagerRun r;
    r.terminal = false;
    EXPECT_EQ(r.Go("x -h"), kExitDone);
    EXPECT_EQ(r.m.out.rfind("Aufruf: kesta [Konfiguration]", 0), 0u) << r.m.out;
  }
  {
    ManagerRun r;
    r.terminal = false;
    r.m.WriteIni(
        {"2:240/5 " + (r.m.dir / "up1") + " f N", "Linked " + (r.m.dir / "linked") + " x N"});
    WriteFile(r.m.dir / "varno.ini", test::ReadFile(r.m.dir / "varno.ini") +
                                         CrLf({"QZ_CONFIG_FILE " + (r.m.dir / "mailbox.cfg")}));
    WriteFile(r.m.dir / "mailbox.cfg",
              CrLf({"Name Hans", "Adresse 2:240/99", "Uplink 2:240/5", "Passwort P"}));
    test::MakeDirs(r.m.dir / "net");
    // The uplink's format file, named "f" relative to varno.ini: the
    // request forms' defaults.
    WriteFile(r.m.dir / "f", CrLf({"[Settings]", "AREAFIX_ID Areafix"}));
    EXPECT_EQ(r.Go("/l 2:240/5 " + (r.m.dir / "varno.ini")), -1);
    EXPECT_EQ(r.m.out, "KESTA: v1.40, 24.12.1998, 18:05:00\nKESTA: Liste bestellt bei 2:240/5: " +
                           (r.m.dir / "net/2.msg") + "\n");
    EXPECT_EQ(r.screens_opened, 0);
    EXPECT_FALSE(test::Exists(r.m.dir / "linked.001"));  // no list was touched
    const std::string msg = test::ReadFile(r.m.dir / "net/2.msg");
    EXPECT_NE(msg.find("%LIST\r\r--- KESTA 1.40"), std::string::npos);
  }
}

}  // namespace
}  // namespace vk
