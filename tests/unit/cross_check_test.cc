/*
 * Checks the comparison of the areas marked as subscribed in the uplinks' list pieces with the
 * areas that a mailbox configuration defines. The first tests feed single lines and small files to
 * the parsing and search functions. The others build a directory with the Write helpers, let
 * RunChecker run the check and compare its reject file, screen, position or number of key looks.
 * ReferenceCheck computes the same lists in a plain way, for comparison on fixed and on random
 * data. In both, format file loads change the run's settings, so the order of those loads is part
 * of what is tested.
 */
#include "converter/cross_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "common/files.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "converter/format_file.h"
#include "converter/list_files.h"
#include "converter/run.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kHead1 = "Bestellt aber nicht erhalten: ";
const std::string kHead2 = "Erhalten aber nicht bestellt: ";
const std::string kRule = "-----------------------------";

TEST(CrossCheckTest, MailboxLines) {
  // A line whose first character is a blank, a semicolon, a percent or an at sign defines nothing.
  // In other lines the second word is the area, whatever the first one says, and a run of blanks
  // separates like a single one.
  struct Case {
    const char* line;
    const char* area;
  } cases[] = {
      {"", ""},
      {"; Echo FIDO.GER x", ""},
      {"% Echo FIDO.GER x", ""},
      {"@Echo FIDO.GER x", ""},
      {" Echo FIDO.GER x", ""},
      {"Echo FIDO.GER /var/spool/x 2:240/1", "FIDO.GER"},
      {"Echo    FIDO.GER     x", "FIDO.GER"},
      {"Echo FIDO.GER", "FIDO.GER"},  // two words: the second is the area
      {"Echo FIDO.GER ", "FIDO.GER"},
      {"Echo", ""},  // one word defines nothing
      {"Echo ", ""},
      {"Echo    ", ""},
      {"E\x01\xff X\x00Y z", "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(MailboxAreaName(c.line), c.area);
  }
  // The length is passed along so that the NUL inside the area name gets through. In the table
  // above a const char* ends at that byte, which is why its last case expects just X.
  EXPECT_EQ(MailboxAreaName(std::string("E\x01 X\0Y z", 9)), std::string("X\0Y", 3));
}

TEST(CrossCheckTest, ListLines) {
  struct Case {
    const char* line;
    const char* first;
    bool star;
  } cases[] = {
      {"FIDO.GER Deutsche Fido-Echos                   *", "FIDO.GER", true},
      {"FIDO.GER Deutsche Fido-Echos", "FIDO.GER", false},
      {"LONE*", "LONE*", true},
      {" indented *", "", true},
      {"", "", false},
      {"*", "*", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ListLineFirstWord(c.line), c.first);
    EXPECT_EQ(EndsWithMarker(c.line, "*"), c.star);
  }
  // Compared as texts: an empty marker matches only an empty line, a marker
  // of two characters never.
  EXPECT_TRUE(EndsWithMarker("", ""));
  EXPECT_FALSE(EndsWithMarker("A x *", ""));
  EXPECT_FALSE(EndsWithMarker("A x **", "**"));
}

TEST(CrossCheckTest, FileSearches) {
  TempDir t;
  WriteFile(t / "bbs.cfg", CrLf({"; FIDO.GER", "Echo  FIDO.GER  x", "Echo ALT.TEST",
                                 " Echo NET.DEV x", "NET.DEV"}));
  // Some lines look like matches and are none: NET.DEV after a leading blank, since the first word
  // is then empty, and -NET.DEV, since the dash belongs to the word. ALT.TEST lacks the star, and
  // AB ends with another marker, so it is found only when # is asked for.
  WriteFile(t / "up.001", CrLf({"-[Header] Beschreibung", "FIDO.GER  Deutsch    *", " NET.DEV x *",
                                "-NET.DEV x *", "ALT.TEST Test", "", "AB x #"}));
  struct Case {
    const char* area;
    bool in_mailbox;
    bool subscribed_star;
  } cases[] = {{"FIDO.GER", true, true},   {"ALT.TEST", true, false}, {"NET.DEV", false, false},
               {"fido.ger", false, false}, {"AB", false, false},      {"", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area);
    EXPECT_EQ(IsAreaInMailboxConfig(c.area, t / "bbs.cfg"), c.in_mailbox);
    EXPECT_EQ(IsAreaSubscribedInList(c.area, t / "up.001", "*"), c.subscribed_star);
  }
  EXPECT_TRUE(IsAreaSubscribedInList("AB", t / "up.001", "#"));
  EXPECT_THROW(IsAreaInMailboxConfig("X", t / "missing.cfg"), RunError);
  EXPECT_THROW(IsAreaSubscribedInList("X", t / "missing.001", "*"), RunError);
}

// Keys for the check: a key appears at the n-th look (never when 0); every
// look is counted.
class CountingKeys : public KeySource {
 public:
  explicit CountingKeys(long key_at = 0) : key_at_(key_at) {}
  bool Poll(Key& key) override {
    ++polls;
    // The key comes at one look only; looks after it find nothing again. With key_at_ at 0 the two
    // are never equal, because polls is at least 1 here.
    if (polls != key_at_) return false;
    key = PlainKey(' ');
    return true;
  }
  // Returns at once, so the wait of five seconds that the screen announces takes no time in the
  // tests.
  bool Wait(Key&, double) override { return false; }
  long polls = 0;

 private:
  long key_at_;
};

struct Outcome {
  int status = -1;  // ProgramEnd status; 100 for a run-time failure
  std::string position;
  std::string screen;
  std::vector<std::string> reject;
  long polls = 0;
};

std::vector<std::string> SplitCrLf(const std::string& s) {
  std::vector<std::string> v;
  size_t a = 0;
  for (size_t b; (b = s.find("\r\n", a)) != std::string::npos; a = b + 2)
    v.push_back(s.substr(a, b - a));
  return v;
}

void ReadIni(ConverterRun& run, const TempDir& t) {
  run.cfg.IniPath = t / "varno.ini";
  ReadIniFile(run.cfg, run.io);
}

// Runs the check and gathers what it leaves. The reject file of an earlier run in the same
// directory is removed first, so the lines read back belong to this run. Reading the configuration
// is outside the try block, so a broken fixture escapes as an exception instead of passing for a
// failed check.
Outcome RunChecker(const TempDir& t, long key_at = 0) {
  Outcome o;
  Console console([&](std::string_view s) { o.screen.append(s); }, false, true);
  CountingKeys keys(key_at);
  ConverterRun run(console, keys);
  ::unlink((t / "reject.txt").c_str());  // a directory of that name stays
  ReadIni(run, t);
  try {
    RunAreaChecker(run);
  } catch (const ProgramEnd& e) {
    o.status = e.status;
  } catch (const RunError&) {
    o.status = 100;
  }
  o.position = run.InternalPosition;
  o.reject = SplitCrLf(ReadFile(t / "reject.txt"));
  o.polls = keys.polls;
  return o;
}

// The check without any shortcut: the mailbox configuration
// read again for every subscribed area, every piece (with its uplink's
// format file loaded again) for every area of the mailbox.
Outcome ReferenceCheck(const TempDir& t, long key_at = 0) {
  Outcome o;
  Console console([&](std::string_view s) { o.screen.append(s); }, false, true);
  CountingKeys keys(key_at);
  ConverterRun r(console, keys);
  ReadIni(r, t);
  auto& out = o.reject;
  auto key = [&] {
    Key k;
    return r.keys.Poll(k);
  };
  out = {" ", kHead1, kRule};
  o.status = 0;
  // An uplink with an empty list base ends this loop rather than being skipped, and the first
  // missing number ends the loop over the pieces: with 001, 002 and 004 present, only two are
  // read.
  for (int u = 1; u <= r.cfg.UplinkCount && !r.Uplink(u).ListBase.empty(); ++u) {
    for (int n = 1; n <= 999 && FileExists(ListPiece(r.Uplink(u), n)); ++n) {
      r.format.CurrentUplink = u;
      ReadFormatFile(r.format, r.cfg, r.io);
      // Taken after the load, as a format file without a marker leaves the one loaded before it in
      // force.
      const std::string marker = r.format.Format[kActiveAreaMarker];
      InFile in(ListPiece(r.Uplink(u), n));
      std::string line;
      while (!in.AtEnd()) {
        // There is one look for each line, before the line is read, so a key at the first look
        // ends the check with nothing under the first heading. The comma expression stores the
        // count on the way out.
        if (key()) return o.polls = keys.polls, o;
        in.ReadLine(line);
        // Compares the last character, as a text, with the marker. An empty line gives an empty
        // text, which equals only an empty marker; a marker of two characters equals nothing.
        if (line.substr(line.empty() ? 0 : line.size() - 1) == marker) {
          std::string name = line.substr(0, line.find(' '));
          while (!name.empty() && name.back() == ' ') name.pop_back();
          if (!IsAreaInMailboxConfig(name, r.cfg.Setting(QZ_BBS))) out.push_back(name);
        }
      }
    }
  }
  out.insert(out.end(), {" ", kHead2, kRule});
  // Opened only now, so the path is the one that the last format load of the first pass left
  // behind. Later loads can change the setting but not the file already being read.
  InFile mailbox(r.cfg.Setting(QZ_BBS));
  std::string line;
  while (mailbox.ReadLine(line)) {
    if (line.empty() || std::string("%@; ").find(line[0]) != std::string::npos) continue;
    std::string l;
    // Shortens each run of blanks to one, so that two searches are enough to cut out the second
    // word: "Echo   X   a  b" becomes "Echo X a b", and X lies between the first two blanks.
    for (char c : line)
      if (!(c == ' ' && !l.empty() && l.back() == ' ')) l += c;
    const size_t b1 = l.find(' ');
    if (b1 == std::string::npos) continue;
    const size_t b2 = l.find(' ', b1 + 1);
    const std::string area =
        l.substr(b1 + 1, b2 == std::string::npos ? std::string::npos : b2 - b1 - 1);
    if (area.empty()) continue;
    bool ignored = false;
    // The ignore lines are looked at anew for every area, since the loads made while searching for
    // the previous one may have replaced them. They are compared without regard to case, unlike
    // the area names in the list pieces.
    for (int i = 1; i <= std::min(r.cfg.CheckingIgnoreEnd, 50); ++i)
      ignored = ignored || EqualsIgnoreCase(r.cfg.Sections.at(kSlotCheckingIgnore, i).field1, area);
    if (ignored) continue;
    bool found = false;
    for (int u = 1; u <= r.cfg.UplinkCount && !r.Uplink(u).ListBase.empty() && !found; ++u) {
      for (int n = 1; n <= 999 && FileExists(ListPiece(r.Uplink(u), n)); ++n) {
        if (key()) return o.polls = keys.polls, o;
        r.format.CurrentUplink = u;
        ReadFormatFile(r.format, r.cfg, r.io);
        if (IsAreaSubscribedInList(area, ListPiece(r.Uplink(u), n),
                                   r.format.Format[kActiveAreaMarker])) {
          // Ending both loops here matters for the result: uplinks after the match are not loaded,
          // so the marker, the ignore lines and the settings for the next area are those of the
          // uplink where this one was found.
          found = true;
          break;
        }
      }
    }
    if (!found) out.push_back(area);
  }
  o.polls = keys.polls;
  return o;
}

// varno.ini with the uplinks `nodes` (address, list base and format file
// below t) and the [Checking_Ignore] lines.
void WriteIni(const TempDir& t, int uplinks, const std::vector<std::string>& ignore,
              const std::string& bbs = "bbs.cfg") {
  std::vector<std::string> l = {"[Node and filename]"};
  for (int u = 1; u <= uplinks; ++u)
    l.push_back("2:240/" + std::to_string(u) + " " + t.path() + "/lists/up" + std::to_string(u) +
                " " + t.path() + "/fmt/up" + std::to_string(u) + ".fmt Note");
  if (!ignore.empty()) {
    l.push_back("[Checking_Ignore]");
    l.insert(l.end(), ignore.begin(), ignore.end());
  }
  l.insert(l.end(), {"[Summary]", "REJECTFILE_PATH " + t.path() + "/reject.txt",
                     "QZ_BBS " + t.path() + "/" + bbs});
  WriteFile(t / "varno.ini", CrLf(l));
}

void WriteFormat(const TempDir& t, int u, const std::vector<std::string>& lines) {
  WriteFile(t / ("fmt/up" + std::to_string(u) + ".fmt"), CrLf(lines));
}

void WritePiece(const TempDir& t, int u, int n, const std::vector<std::string>& lines) {
  char num[8];
  std::snprintf(num, sizeof num, "%03d", n);
  WriteFile(t / ("lists/up" + std::to_string(u) + "." + num), CrLf(lines));
}

std::vector<std::string> Expect(const std::vector<std::string>& first,
                                const std::vector<std::string>& second) {
  std::vector<std::string> v = {" ", kHead1, kRule};
  v.insert(v.end(), first.begin(), first.end());
  v.insert(v.end(), {" ", kHead2, kRule});
  v.insert(v.end(), second.begin(), second.end());
  return v;
}

TEST(CrossCheckTest, ListsScreenAndRejectFile) {
  TempDir t;
  WriteIni(t, 2, {"local.ECHO"});
  WriteFormat(t, 1, {"[Settings]", "ACTIVE_AREA_MARKER *"});
  WriteFormat(t, 2, {"[Settings]", "ACTIVE_AREA_MARKER #"});
  WritePiece(t, 1, 1,
             {"FIDO.GER Deutsch                               *", "ALT.TEST Test",
              "MISSING.ONE x                                   *"});
  WritePiece(t, 1, 2, {"BOTH.MISSING x *"});
  // FIDO.GER ends with a star here, but the marker of uplink 2 is #, so this line is no
  // subscription.
  WritePiece(t, 2, 1, {"BOTH.MISSING y #", "FIDO.GER z *", "NET.DEV w #"});
  WriteFile(t / "bbs.cfg",
            CrLf({"; comment NOT.AN.AREA x", " Echo NOT.AN.AREA", "Echo FIDO.GER a",
                  "Echo NET.DEV b", "Echo ALT.TEST c", "Echo LOCAL.echo d", "Echo EXTRA e"}));
  const Outcome o = RunChecker(t);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.position, "c1.10.0");
  // BOTH.MISSING is listed twice, once for each uplink, as duplicates are kept. ALT.TEST stands in
  // a list piece without the marker, EXTRA in none, and LOCAL.echo is left out by the ignore line
  // local.ECHO.
  EXPECT_EQ(o.reject,
            Expect({"MISSING.ONE", "BOTH.MISSING", "BOTH.MISSING"}, {"ALT.TEST", "EXTRA"}));
  EXPECT_EQ(o.screen, "\n\nBBS-File : " + t.path() + "/bbs.cfg\n" + "Echo-List: " + t.path() +
                          "/lists/up1.[ 001 002 ]\n" + "           " + t.path() +
                          "/lists/up2.[ 001 ]\n" + "\nDiese Liste wird gespeichert in " + t.path() +
                          "/reject.txt\n\n" + "Abbruch: Leertaste\n\n" + kHead1 +
                          "MISSING.ONE, BOTH.MISSING, BOTH.MISSING  \n" + kHead2 +
                          "ALT.TEST, EXTRA  \n" + "Warte 5 Sek. oder Taste drücken...");
  EXPECT_EQ(o.reject, ReferenceCheck(t).reject);
}

TEST(CrossCheckTest, EmptyListsAndAppending) {
  TempDir t;
  WriteIni(t, 1, {});
  WriteFormat(t, 1, {"[Settings]", "ACTIVE_AREA_MARKER *"});
  WriteFile(t / "bbs.cfg", "");
  Outcome o = RunChecker(t);
  EXPECT_EQ(o.reject, Expect({}, {}));
  // The colons of the headings are overwritten when nothing is listed.
  EXPECT_NE(o.screen.find("Bestellt aber nicht erhalten  \nErhalten aber nicht bestellt  \n"),
            std::string::npos)
      << o.screen;
  EXPECT_EQ(o.polls, 0);
}

TEST(CrossCheckTest, MoreThan99Pieces) {
  TempDir t;
  WriteIni(t, 1, {});
  WriteFormat(t, 1, {"[Settings]", "ACTIVE_AREA_MARKER *"});
  // Only pieces 100 and 101 carry the marker. AREA100 is also in the mailbox, so just AREA101 is
  // missing there, while AREA5 is in the mailbox but unmarked in its piece. The check thus reads
  // beyond piece 99, where the listing on the screen stops.
  for (int n = 1; n <= 101; ++n)
    WritePiece(t, 1, n, {"AREA" + std::to_string(n) + " x" + (n > 99 ? " *" : "")});
  WriteFile(t / "bbs.cfg", CrLf({"Echo AREA100", "Echo AREA5"}));
  const Outcome o = RunChecker(t);
  EXPECT_EQ(o.reject, Expect({"AREA101"}, {"AREA5"}));
  std::string listing = "Echo-List: " + t.path() + "/lists/up1.[ ";
  for (int n = 1; n <= 99; ++n) {
    char num[8];
    std::snprintf(num, sizeof num, "%03d ", n);
    listing += num;
  }
  EXPECT_NE(o.screen.find(listing + "]\n"), std::string::npos);
}

TEST(CrossCheckTest, GapInThePieceNumbering) {
  TempDir t;
  WriteIni(t, 1, {});
  WriteFormat(t, 1, {"[Settings]", "ACTIVE_AREA_MARKER *"});
  WritePiece(t, 1, 1, {"ONE x *"});
  WritePiece(t, 1, 2, {"TWO x *"});
  WritePiece(t, 1, 4, {"FOUR x *"});
  WriteFile(t / "bbs.cfg", CrLf({"Echo FOUR"}));
  const Outcome o = RunChecker(t);
  // The listing shows the gap; the check reads the pieces before it.
  EXPECT_NE(o.screen.find("/lists/up1.[ 001 002 004 ]\n"), std::string::npos) << o.screen;
  EXPECT_EQ(o.reject, Expect({"ONE", "TWO"}, {"FOUR"}));
}

TEST(CrossCheckTest, Failures) {
  // The missing mailbox configuration shows up at different points: a marked line needs it in the
  // first pass, before a name is written, while without one it is first needed for the second
  // list, after both headings. In the third case the file exists, so that the failure comes from
  // the reject path alone.
  struct Case {
    const char* label;
    std::vector<std::string> piece;
    bool bbs;
    bool reject_is_dir;
    std::string position;
    std::vector<std::string> reject;
  } cases[] = {
      {"mailbox configuration missing, first needed for a subscribed area",
       {"A x *"},
       false,
       false,
       "c1.7.001",
       {" ", kHead1, kRule}},
      {"mailbox configuration missing, no subscribed area",
       {"A x"},
       false,
       false,
       "c1.9.0",
       {" ", kHead1, kRule, " ", kHead2, kRule}},
      {"reject file cannot be opened", {"A x *"}, true, true, "c1.4.0", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    WriteIni(t, 1, {});
    WriteFormat(t, 1, {"[Settings]", "ACTIVE_AREA_MARKER *"});
    WritePiece(t, 1, 1, c.piece);
    if (c.bbs) WriteFile(t / "bbs.cfg", "");
    if (c.reject_is_dir) test::MakeDirs(t / "reject.txt");
    const Outcome o = RunChecker(t);
    EXPECT_EQ(o.status, 100);
    EXPECT_EQ(o.position, c.position);
    EXPECT_EQ(o.reject, c.reject);
  }
}

TEST(CrossCheckTest, KeyEndsTheCheckAtOnce) {
  TempDir t;
  WriteIni(t, 1, {});
  WriteFormat(t, 1, {"[Settings]", "ACTIVE_AREA_MARKER *"});
  WritePiece(t, 1, 1, {"A x *", "B x *", "C x *"});
  WriteFile(t / "bbs.cfg", CrLf({"Echo X", "Echo Y"}));
  // The full check makes five looks: one for each of the lines A, B and C, then one for X and one
  // for Y at the only piece. A key at look 3 thus comes before C is read, and a key at look 5
  // after X has been listed.
  struct Case {
    long key_at;
    std::vector<std::string> reject;
  } cases[] = {
      {1, {" ", kHead1, kRule}},
      {3, {" ", kHead1, kRule, "A", "B"}},
      {4, {" ", kHead1, kRule, "A", "B", "C", " ", kHead2, kRule}},  // the first look for X
      {5, Expect({"A", "B", "C"}, {"X"})},
      {0, Expect({"A", "B", "C"}, {"X", "Y"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key_at);
    const Outcome o = RunChecker(t, c.key_at);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.reject, c.reject);
  }
}

TEST(CrossCheckTest, FormatLoadsTakeEffectAsTheyWouldInASearch) {
  TempDir t;
  WriteIni(t, 3, {"first"});
  // Uplink 2 sets no marker: it keeps the one loaded before it, which in the
  // search for an area is uplink 1's. Uplinks 1 and 3 bring their own
  // [Checking_Ignore] line 1; uplink 3 names a second mailbox configuration.
  WriteFormat(t, 1, {"[Settings]", "ACTIVE_AREA_MARKER #", "[Checking_Ignore]", "ALPHA"});
  WriteFormat(t, 2, {"[Settings]", "AREAFIX_ID Areafix"});
  WriteFormat(t, 3,
              {"[Settings]", "ACTIVE_AREA_MARKER *", "QZ_BBS " + t.path() + "/bbs2.cfg",
               "[Checking_Ignore]", "LATER"});
  WritePiece(t, 1, 1, {"ONE x #"});
  WritePiece(t, 2, 1, {"TWO x #", "TWO.STAR x *"});
  WritePiece(t, 3, 1, {"THREE x *"});
  WriteFile(t / "bbs.cfg", CrLf({"Echo ONE"}));
  WriteFile(t / "bbs2.cfg", CrLf({"Echo FIRST", "Echo TWO", "Echo ALPHA", "Echo LATER",
                                  "Echo TWO.STAR", "Echo LATER", "Echo THREE", "Echo NEW"}));
  const Outcome o = RunChecker(t);
  const Outcome ref = ReferenceCheck(t);
  EXPECT_EQ(o.reject, ref.reject);
  // There are 21 looks: four list lines in the first pass, then 3, 2, 3, 3, 3 and 3 pieces for
  // FIRST, TWO, LATER, TWO.STAR, THREE and NEW. The ignored ALPHA and the second LATER cost none.
  EXPECT_EQ(o.polls, ref.polls);
  // First list: uplink 2's piece read with "#" (loaded after uplink 1);
  // bbs.cfg answers for uplinks 1 and 2, bbs2.cfg for uplink 3.
  // Second list, from bbs2.cfg: FIRST is searched in vain (the ignore line
  // is LATER after uplink 3's load); TWO is found at uplink 2, so ALPHA
  // (uplink 1's line) is ignored and LATER is not; searched in vain, LATER
  // is ignored again; TWO.STAR is searched with "#" at uplink 2.
  EXPECT_EQ(o.reject, Expect({"TWO"}, {"FIRST", "LATER", "TWO.STAR", "NEW"}));
}

// Random mailboxes: the checker's lists and its key checks are those of the
// check that reads every file again for every area.
TEST(CrossCheckTest, SameAsTheRereadingCheckOnRandomMailboxes) {
  // The fixed seed and the plain remainder make the rounds repeatable with any standard library,
  // as the standard fixes the numbers of mt19937 but not those of the distributions. The argument
  // of pick must be above 0, since it is the divisor.
  std::mt19937 rng(20261220);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> names = {"FIDO.GER", "fido.ger", "ALT.TEST", "NET.DEV",
                                          "AB",       "BA",       "X",        "\xffY"};
  // Besides two ordinary markers there are a quoted empty one, which matches only empty lines, and
  // one of two characters, which matches no line.
  const std::vector<std::string> markers = {"*", "#", "''", "**"};
  auto name = [&] { return names[static_cast<size_t>(pick(static_cast<int>(names.size())))]; };
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    TempDir t;
    const int uplinks = 1 + pick(3);
    std::vector<std::string> ignore;
    for (int i = pick(3); i > 0; --i) ignore.push_back(pick(2) ? name() : "Fido.Ger");
    WriteIni(t, uplinks, ignore);
    for (int u = 1; u <= uplinks; ++u) {
      std::vector<std::string> fmt = {"[Settings]", "AREAFIX_ID Areafix"};
      if (pick(4) != 0)
        fmt.push_back("ACTIVE_AREA_MARKER " + markers[static_cast<size_t>(pick(4))]);
      if (pick(4) == 0) fmt.push_back("QZ_BBS " + t.path() + "/bbs2.cfg");
      if (pick(2) == 0) {
        fmt.push_back("[Checking_Ignore]");
        for (int i = 1 + pick(2); i > 0; --i) fmt.push_back(names[static_cast<size_t>(pick(4))]);
      }
      WriteFormat(t, u, fmt);
      const int pieces = pick(4);
      for (int n = 1; n <= pieces; ++n) {
        if (n == 3 && pick(2)) continue;  // a gap in the numbering
        std::vector<std::string> lines;
        for (int i = pick(7); i > 0; --i) {
          // Two of the five characters are also markers, so a line may end with the marker of its
          // own uplink, with that of another one or with neither.
          const std::string last(1, "*#~x."[pick(5)]);
          switch (pick(8)) {
            case 0:
              lines.push_back("-[Gruppe] Beschreibung");
              break;
            case 1:
              lines.push_back(" " + name() + " x " + last);
              break;
            case 2:
              lines.push_back("");
              break;
            case 3:
              lines.push_back(name() + last);
              break;
            case 4:
              lines.push_back(name() + "   viele   Blanks   " + last);
              break;
            default:
              lines.push_back(name() + " Beschreibung                      " + last);
          }
        }
        WritePiece(t, u, n, lines);
      }
    }
    for (const char* bbs : {"bbs.cfg", "bbs2.cfg"}) {
      std::vector<std::string> lines;
      for (int i = pick(8); i > 0; --i) {
        switch (pick(7)) {
          case 0:
            lines.push_back("; " + name() + " x");
            break;
          case 1:
            lines.push_back(" Echo " + name());
            break;
          case 2:
            lines.push_back("Echo");
            break;
          case 3:
            lines.push_back("Echo " + name());
            break;
          case 4:
            lines.push_back("Echo   " + name() + "   a  b");
            break;
          default:
            lines.push_back("Echo " + name() + " /spool/x");
        }
      }
      WriteFile(t / bbs, CrLf(lines));
    }
    const Outcome ref = ReferenceCheck(t);
    const Outcome got = RunChecker(t);
    ASSERT_EQ(got.status, 0);
    ASSERT_EQ(got.reject, ref.reject);
    ASSERT_EQ(got.polls, ref.polls);
    // A key at any look ends both at the same line.
    if (ref.polls > 0) {
      // The position lies between 1 and the number of looks, so the key is sure to be met. The
      // condition above also keeps pick from being called with 0.
      const long at = 1 + pick(static_cast<int>(ref.polls));
      ASSERT_EQ(RunChecker(t, at).reject, ReferenceCheck(t, at).reject) << "key at " << at;
    }
  }
}

}  // namespace
}  // namespace vk
