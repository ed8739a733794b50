// Real %LIST replies of hubs running different Areafix robots, converted
// by the real varno. The reply texts are stored unchanged in
// tests/data/replies/; each is wrapped into a stored message the way a
// mailer stores it: INTL kludge, two more kludges and a greeting (the three
// lines after the INTL line are not part of the list), then the reply.
// Real stored replies (hpt's, made with the peer, and CrashMail's) are
// converted as they are.
//
// The first tests convert with the column format files the project
// shipped before its format files had line patterns
// (tests/data/column_formats/): their expected list lines are read off the
// real texts by hand, and where the layout is beyond what columns can
// describe, the table shows what the conversion gives. The lossless tests
// below convert with the format files shipped now (examples/formats/) and
// compare every area of the list with the reply itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

using test::kVarno;
const std::string kData = std::string(VK_SOURCE_DIR) + "/tests/data/replies/";
const std::string kFormats = std::string(VK_SOURCE_DIR) + "/tests/data/column_formats/";
const std::string kShipped = std::string(VK_SOURCE_DIR) + "/examples/formats/";
const std::string kStored = std::string(VK_SOURCE_DIR) + "/tests/data/";
const std::string kMark = "\xff";  // opens a continuation line
const std::string kRule = std::string(40, '-') + " " + std::string(40, '-');

// An active area's list line: the description padded to 36, then the mark.
std::string Active(const std::string& area, const std::string& desc, char mark = '*') {
  return area + " " + desc + std::string(36 - desc.size(), ' ') + mark;
}

std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find(end, pos);
    if (e == std::string::npos) e = text.size();
    lines.push_back(text.substr(pos, e - pos));
    pos = e + end.size();
  }
  return lines;
}

// The reply's text lines: LF lines of a transcribed body, or the body of a
// mail file after its first empty line.
std::vector<std::string> ReplyLines(const std::string& file) {
  std::string text = ReadFile(kData + file);
  if (file.ends_with(".eml")) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    text = text.substr(text.find("\n\n") + 2);
  }
  return SplitLines(text, "\n");
}

struct Layout {
  const char* label;
  const char* reply;       // file in tests/data/replies
  const char* format;      // examples/formats/<format>
  const char* uplink;      // the hub's address, as its INTL names it
  const char* sender;      // header fields that the format's reply test expects
  const char* subject;
  size_t area_lines;       // list lines that name an area
  // Runs of consecutive list lines that the list must hold; the first run
  // opens the list, the last one closes it.
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> rejected;  // lines that went to the reject file
};

// Converts one reply in a fresh mailbox; returns the list piece's lines and
// the reject file.
// A mailbox in `t` with one uplink whose format file is `format`.
void WriteMailbox(const TempDir& t, const std::string& uplink, const std::string& format) {
  test::MakeDirs(t / "net");
  test::MakeDirs(t / "lists");
  WriteFile(t / "net/lastread", "");
  std::filesystem::copy_file(format, t / "robot.fmt");
  WriteFile(t / "varno.ini",
            CrLf({"[Node and filename]", uplink + " lists/up robot.fmt Hub",
                  "Linked lists/linked robot.fmt Bestellt", "[Summary]", "NETMAIL_PATH net",
                  "REJECTFILE_PATH ./reject.txt", "LINESIZE 1000", "LASTSCAN NO",
                  "USERNAME Hans Muster", "GENERATE_NETMAIL NO"}));
}

// Runs varno in the mailbox `t`; the list piece's lines and the reject file.
void RunVarno(const TempDir& t, size_t messages, std::vector<std::string>& list,
              std::string& reject) {
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string marks = std::string(messages, 'x');
  ASSERT_NE(r.out.find(std::to_string(messages) + " neu, scanne...\n" + marks + "\n"),
            std::string::npos)
      << "reply not recognised:\n"
      << r.out;
  list = SplitLines(ReadFile(t / "lists/up.001"), "\r\n");
  reject = ReadFile(t / "reject.txt");
}

void Convert(const Layout& l, const std::vector<std::string>& reply, std::vector<std::string>& list,
             std::string& reject, const std::string& formats = kFormats) {
  TempDir t;
  WriteMailbox(t, l.uplink, formats + l.format);
  std::vector<std::string> lines = {"\x01INTL 2:240/5 " + std::string(l.uplink),
                                    "\x01MSGID: " + std::string(l.uplink) + " 5f3a1c77",
                                    "\x01PID: Areafix", "Hallo Hans Muster,"};
  lines.insert(lines.end(), reply.begin(), reply.end());
  WriteFile(t / "net/2.msg", test::StoredMessage(l.sender, "Hans Muster", l.subject, lines));
  RunVarno(t, 1, list, reject);
}

size_t AreaLines(const std::vector<std::string>& list) {
  return static_cast<size_t>(std::count_if(list.begin(), list.end(), [](const std::string& s) {
    return !s.empty() && s[0] != '-' && s[0] != '\xff' && s[0] != ' ';
  }));
}

bool HoldsRun(const std::vector<std::string>& list, const std::vector<std::string>& run) {
  return std::search(list.begin(), list.end(), run.begin(), run.end()) != list.end();
}

void Check(const Layout& l, const std::vector<std::string>& reply) {
  SCOPED_TRACE(l.label);
  std::vector<std::string> list;
  std::string reject;
  Convert(l, reply, list, reject);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(AreaLines(list), l.area_lines);
  const auto& first = l.runs.front();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), list.begin())) << "list begins: " << list[0];
  const auto& last = l.runs.back();
  EXPECT_TRUE(list.size() >= last.size() && std::equal(last.begin(), last.end(), list.end() - last.size()))
      << "list ends: " << list.back();
  for (const auto& run : l.runs) EXPECT_TRUE(HoldsRun(list, run)) << "missing: " << run.front();
  for (const auto& line : l.rejected)
    EXPECT_NE(reject.find(line + "\r\n"), std::string::npos) << "not in the reject file: " << line;
}

// SBBSecho: name at column 1, description at column 19, no marks.
TEST(RealLayoutsTest, SbbsechoCheeseNet) {
  Layout l{"sbbsecho", "sbbsecho_list_cheesenet.txt", "sbbsecho.fmt", "1:229/426", "SBBSecho",
           "Area Manager Response", 14,
           {{"CHEESE_ADS Advertisements", "CHEESE_ANNOUNCE CheeseNet announcements"},
            // The longest description is cut at its last blank within 36
            // characters; the rest goes to a continuation line.
            {"CHEESE_HUMANSONLY Human posters only - bots ", kMark + " prohibited by design ",
             "CHEESE_NEWS Breaking News"},
            {"CHEESE_TEST Test echo", "CHEESE_TRENDING Trending discussion"}},
           {"--- SBBSecho 3.37-Linux"}};
  Check(l, ReplyLines(l.reply));
}

// Mystic: name at column 3, description at column 44, cut by Mystic to 36
// characters, no marks; the three lines of the request echo are rejected.
TEST(RealLayoutsTest, MysticThreeNetworks) {
  const Layout layouts[] = {
      {"mystic tqw", "mystic_list_tqw.txt", "mystic.fmt", "1:2320/100", "AreaFix", "AreaFix Response", 18,
       {{"TQW_ADS BBS Adverts", "TQW_BBSGEN General BBS Chat"},
        {"TQW_MDEV Mystic BBS Development"},
        {"TQW_TEST Test Echo", "TQW_ECHOCHAMBER Demoscene Party Events"}},
       {"Your AREAFIX request has been processed", "Command: %LIST", " Result: List of all areas:"}},
      {"mystic spooknet", "mystic_list_spooknet.txt", "mystic.fmt", "700:100/0", "AreaFix", "AreaFix Response",
       35,
       {{"SN_ALIEN [SpookNet]: Aliens, UFOs & EBEs"},
        // 36 characters: the description fits the list's width exactly.
        {"SN_SECURITY [SpookNet]: Computer Security & Hack", "SN_TERROR [SpookNet]: Counter-Terrorism"},
        {"SN_INVEST [SpookNet]: The Investor's Network ("},
        {"SN_BUYSELL [SpookNet]: Buy, Sell, Trade, Free"}},
       {}},
      {"mystic hobbynet", "mystic_list_hobbynet.txt", "mystic.fmt", "618:500/1", "AreaFix", "AreaFix Response",
       44,
       {{"HNET_LEGO LEGOs to relax and de-stress, and he"},
        {"HNET_MICROCONTROLLER_PROJECTS Re-programmable elements with source"},
        // The full stop at the end of a description is dropped.
        {"HNET_TABLE_TENNIS If you love ping pong"},
        {"HNET_GARDENING Gardening as a hobby", "HNET_HAM_RADIO For amateur radio operators"},
        {"HNET_JEWELRY Handmade recreational gems and jewel"}},
       {}},
  };
  for (const auto& l : layouts) Check(l, ReplyLines(l.reply));
}

// MBSE: flags column "Con" (columns 1 to 4), name at column 6, description
// at column 32; the prose around the list is rejected line by line.
TEST(RealLayoutsTest, MbseAgoraNet) {
  Layout l{"mbse", "mbse_areamgr_list_agoranet.txt", "mbse.fmt", "46:1/156", "AreaMgr",
           "AreaMgr list of areas", 9,
           {{"AGN_BBS BBS Discussion", "AGN_NIX Unix/Linux Related"},
            {"AGN_HUB Agoranet Hub Stats"},
            {"AGN_GEN General Chat", "AGN_DEV Software Development"}},
           {"Dear Matthew Asham:", "Group AgoraNet - AgoraNet (46:1/156@agoranet)", "AgoraNet             AgoraNet",
            "9 Available areas.", "Con means:", " You are welcome: Andrew Leary"}};
  Check(l, ReplyLines(l.reply));
}

// The real MBSE reply has no linked area. A linked area carries letters in
// the "Con" column (R receive, S send, as the reply's legend says); one mark
// column cannot take several letters, so such a line keeps them in front of
// its name. (The line below is built after the legend, not received.)
TEST(RealLayoutsTest, MbseFlagsInSeveralColumnsStayInTheName) {
  Layout l{"mbse linked", "", "mbse.fmt", "46:1/156", "AreaMgr", "AreaMgr list of areas", 2,
           {{"RS   AGN_BBS BBS Discussion", "AGN_NIX Unix/Linux Related"}}, {}};
  Check(l, {"RS   AGN_BBS                   BBS Discussion",
            "     AGN_NIX                   Unix/Linux Related"});
}

// BBBS: "+" in column 1 for a linked area, name at column 2, the feed in
// brackets from column 33, for file areas with a size that moves the
// quoted description to a varying column; long descriptions wrapped onto a
// line indented by 32 blanks.
TEST(RealLayoutsTest, BbbsFidoNet) {
  Layout l{"bbbs", "bbbs_li6_list_fidonet.txt", "bbbs.fmt", "1:153/757", "Areafix", "Areafix list of areas",
           313,
           {{Active("10TH_AMD", "10th Amendment Discussion"),
             // Unlinked, description wrapped: the second line becomes a
             // continuation line and keeps the closing quote.
             "ABLED disABLED Users Information", kMark + " Exchange\"",
             Active("AFTERSHOCK", "Aftershock Help & Support")},
            {Active("ANYTHING_GOES", "Anything Goes - Open & Spirited"), kMark + " Chat\""},
            {"CHWARE Cheepware Chat/Support", Active("CLASSIC_COMPUTER", "Classic Computers")},
            // File areas: "(1:153/757, 0kB)" and "(1:153/757, 1802kB)" move
            // the description; it still starts after the first quote.
            {"BBBS-ULD BBBS and BTerm for Ultrix", "BBBS-UW BBBS and BTerm for", kMark + " UnixWare\"",
             Active("BBSLISTS", "BBS Lists")},
            {Active("INFOPACK", "Othernet/League"), kMark + " Infopacks\"", "MBSE_BBS MBSE BBS for Unix"},
            {"GFD.WPS.FONT Fonts for the WPS", "GFD.WPS.TOOL Tools for the WPS"}},
           // The heading of the file areas is rejected like the one of the
           // echo areas: in the list the file areas follow the echo areas.
           {" List of all echo areas available for node 1:153/150.0.",
            " List of all file areas available for node 1:153/150.0.", "--- BBBS/Li6 v4.10 Toy-7"}};
  Check(l, ReplyLines(l.reply));
}

// hpt: flags "*S" in columns 1 and 2, name at column 6, dots up to the
// quoted description that ends at column 78.
TEST(RealLayoutsTest, HptLovlyNetAndFsxNet) {
  const Layout layouts[] = {
      {"hpt lovlynet", "hpt_list_lovlynet.txt", "hpt.fmt", "227:1/1", "Areafix", "Areafix reply: list request", 11,
       // The blank in front of the dots stays at the end of the name: two
       // blanks between name and description.
       {{Active("LVLY_ADULT ", "Mature/18+ topics of discussion, "), kMark + " humour, etc. ",
         Active("LVLY_AI ", "Discussions about Artificial "), kMark + " Intelligence "},
        {Active("LVLY_BINKTERMPHP ", "BinktermPHP Support Echo")},
        // hpt wrapped this entry itself: the second line, indented by 28
        // blanks, becomes a continuation line of 50 characters with the
        // closing quote.
        {Active("LVLY_COLDWARCOMMS ", "Coldwar"), kMark + " Communications with an emphasis on AT&T Longlines\"",
         Active("LVLY_CYBERCHAT ", "Cyber and digital discussions")},
        {Active("LVLY_SYSOP ", "Sysop only chat"), Active("LVLY_TEST ", "Testing echo")}},
       {"Available areas for 227:1/400", "'*' = area is active", " 11 area(s) available, 11 area(s) linked",
        "%LIST", "--- hpt/lnx 1.9 2024-03-02 areafix", " * Origin: Areafix robot (227:1/1)"}},
      {"hpt fsxnet", "hpt_list_fsxnet.eml", "hpt.fmt", "21:1/100", "Areafix", "Areafix reply: list request", 13,
       // The group line becomes a header block.
       {{kRule, "-[fsxNet] Beschreibung", kRule, Active("FSX_ADS ", "Ads + ANSI Art")},
        {Active("FSX_GEN ", "General Chat + More.."), Active("FSX_HAM ", "HAM + Radio Chat")},
        {Active("FSX_TST ", "fsxNet Test Arena"), Active("FSX_VIDEO ", "Movies/Music + More")}},
       {"Available areas for 21:1/141", "%HELP", "%LIST"}},
  };
  for (const auto& l : layouts) Check(l, ReplyLines(l.reply));
}

// hpt writes an area that is not linked without the "*" (" S   NAME"): one
// mark column, and the rest of the flags become the name. Both real hpt
// replies list linked areas only; the second line below is built after the
// flag columns of the first.
TEST(RealLayoutsTest, HptUnlinkedAreaKeepsItsFlags) {
  Layout l{"hpt unlinked", "", "hpt.fmt", "227:1/1", "Areafix", "Areafix reply: list request", 2,
           {{Active("LVLY_TEST ", "Testing echo"), "S   LVLY_NEW  Neue Area"}}, {}};
  Check(l, {"*S   LVLY_TEST ................................................. \"Testing echo\"",
            " S   LVLY_NEW ...................................................... \"Neue Area\""});
}

// ---- Lossless conversion with the shipped format files ----

// One area: its name, its whole description, whether it is linked.
struct Area {
  std::string name, desc;
  bool linked = false;
};

std::string TrimText(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// A description compared as the list can hold it: blanks collapsed, no
// full stops at its end (the list line drops them).
std::string Comparable(std::string_view desc) {
  std::string out;
  for (char c : TrimText(desc))
    if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool IsMark(char c) { return c == '*' || c == '~' || c == '#' || c == '|'; }

// The areas of a list as the manager reads them: the name up to the first
// blank, the active mark at the end, the description continued by the
// fragments of the continuation lines below. A description cut at the
// list's width inside a word (36 characters, the last one neither a blank
// nor a comma) goes on without a blank. An area without a description in
// the reply carries its name as the description.
std::vector<Area> ListedAreas(const std::vector<std::string>& list) {
  std::vector<Area> areas;
  bool glued = false;
  for (const std::string& l : list) {
    if (l.empty() || l[0] == '-') continue;
    if (l[0] == '\xff') {
      if (areas.empty()) {
        ADD_FAILURE() << "continuation line before any area: " << l;
        continue;
      }
      std::string& d = areas.back().desc;
      for (size_t p = 0; p != std::string::npos;) {
        const size_t e = l.find('\xff', p + 1);
        const std::string frag = TrimText(l.substr(p + 1, e == std::string::npos ? e : e - p - 1));
        p = e;
        if (frag.empty()) continue;
        if (glued) {
          d += frag;
        } else if (!d.empty() && d.back() == ',' && frag[0] == ',') {
          d += frag.substr(1);  // cut at a comma: it ends the line and begins the rest
        } else {
          d += " " + frag;
        }
        glued = false;
      }
      continue;
    }
    Area a;
    const size_t blank = l.find(' ');
    a.name = l.substr(0, blank);
    std::string raw = blank == std::string::npos ? std::string() : l.substr(blank + 1);
    std::string d = TrimText(raw);
    if (d.size() >= 2 && IsMark(d.back()) && !IsMark(d[d.size() - 2])) {
      a.linked = true;
      d = TrimText(d.substr(0, d.size() - 1));
      raw.pop_back();
    }
    a.desc = d;
    glued = raw.size() == 36 && raw.back() != ' ' && raw.back() != ',';
    areas.push_back(a);
  }
  return areas;
}

bool IsWordIn(const std::string& text, const std::string& word) {
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
    const bool start = p == 0 || text[p - 1] == ' ' || text[p - 1] == '\n';
    const size_t e = p + word.size();
    const bool end = e == text.size() || text[e] == ' ' || text[e] == '\r';
    if (start && end) return true;
  }
  return false;
}

// Every area of `expected` is in the list as often as in the reply (BBBS
// names an echo area and a file area of the same name once each), with its
// name, description and linked state, in the reply's order; the list has
// no other area, and the reject file holds none of them. `lost` names the
// areas that cannot arrive.
void ExpectLossless(const std::vector<std::string>& list, const std::string& reject,
                    const std::vector<Area>& expected, const std::vector<std::string>& lost = {}) {
  ASSERT_FALSE(expected.empty());
  std::vector<Area> want;
  for (const Area& e : expected)
    if (std::find(lost.begin(), lost.end(), e.name) == lost.end()) want.push_back(e);
  const std::vector<Area> listed = ListedAreas(list);
  EXPECT_EQ(listed.size(), want.size());
  for (size_t i = 0; i < std::min(listed.size(), want.size()); ++i) {
    const Area& e = want[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(listed[i].name, e.name);
    EXPECT_EQ(Comparable(listed[i].desc), Comparable(e.desc.empty() ? e.name : e.desc));
    EXPECT_EQ(listed[i].linked, e.linked);
  }
  for (const Area& e : expected)
    EXPECT_FALSE(IsWordIn(reject, e.name)) << e.name << " in the reject file";
  for (const std::string& name : lost) {
    const auto n =
        std::count_if(listed.begin(), listed.end(), [&](const Area& a) { return a.name == name; });
    EXPECT_EQ(n, 0) << name << " was thought lost";
  }
}

// The reply's areas, read off its lines by the robot's columns and quotes
// (not by the format file): one reader per layout.
using ReplyReader = std::vector<Area> (*)(const std::vector<std::string>&);

std::string FirstWord(const std::string& l, size_t from) {
  const size_t e = l.find(' ', from);
  return l.substr(from, e == std::string::npos ? std::string::npos : e - from);
}

std::string Unquoted(std::string d) {
  d = TrimText(d);
  if (!d.empty() && d.front() == '"') d.erase(0, 1);
  if (!d.empty() && d.back() == '"') d.pop_back();
  return d;
}

// hpt: "*SRM NAME .... "description"", a wrapped rest right-aligned on
// the next line.
std::vector<Area> HptReply(const std::vector<std::string>& lines) {
  std::vector<Area> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.size() < 6 || (l[0] != '*' && l[0] != ' ') || (l[1] != 'S' && l[1] != ' ') ||
        std::string(" RW").find(l[2]) == std::string::npos || (l[3] != 'M' && l[3] != ' ') ||
        l[4] != ' ' || l[5] == ' ' || l[5] == '"')
      continue;
    Area a{FirstWord(l, 5), "", l[0] == '*'};
    std::string rest = l.substr(5 + a.name.size());
    const size_t text = rest.find_first_not_of(" .");
    rest = text == std::string::npos ? std::string() : rest.substr(text);
    if (rest.empty() && rest.size() < l.size() && i + 1 < lines.size() &&
        lines[i + 1].starts_with("  ")) {
      rest = lines[++i];
    } else if (!rest.empty() && !rest.ends_with("\"") && i + 1 < lines.size() &&
               lines[i + 1].starts_with("  ")) {
      rest += " " + TrimText(lines[++i]);
    }
    a.desc = Unquoted(rest);
    out.push_back(a);
  }
  return out;
}

// BBBS: "+NAME   (feed) "description"", wrapped onto a line indented by 32.
std::vector<Area> BbbsReply(const std::vector<std::string>& lines) {
  std::vector<Area> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.size() < 2 || (l[0] != '+' && l[0] != ' ') || l[1] == ' ') continue;
    Area a{FirstWord(l, 1), "", l[0] == '+'};
    const std::string rest = TrimText(l.substr(1 + a.name.size()));
    if (!rest.starts_with("(")) continue;
    a.desc = rest.substr(rest.find('"'));
    if (!a.desc.ends_with("\"") && i + 1 < lines.size() &&
        lines[i + 1].starts_with(std::string(32, ' ')))
      a.desc += " " + TrimText(lines[++i]);
    a.desc = Unquoted(a.desc);
    out.push_back(a);
  }
  return out;
}

// CrashMail: "*NAME   description   KB/week"; a long name alone, its
// description on the next line.
std::vector<Area> CrashmailReply(const std::vector<std::string>& lines) {
  auto without_kb = [](const std::string& text) {
    std::string t = TrimText(text);
    const size_t b = t.rfind(' ');
    const std::string last = b == std::string::npos ? t : t.substr(b + 1);
    if (!last.empty() && (last == "?" || last.find_first_not_of("0123456789") == std::string::npos))
      t = b == std::string::npos ? std::string() : TrimText(t.substr(0, b));
    return t;
  };
  std::vector<Area> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.size() < 2 || std::string("*% ").find(l[0]) == std::string::npos || l[1] == ' ' ||
        l.starts_with(" Tagname") || l.starts_with(" ----") || l.starts_with(" Group:"))
      continue;
    Area a{FirstWord(l, 1), "", l[0] != ' '};
    a.desc = without_kb(l.substr(1 + a.name.size()));
    if (a.desc.empty() && i + 1 < lines.size() && lines[i + 1].starts_with(std::string(20, ' ')))
      a.desc = without_kb(lines[++i]);
    out.push_back(a);
  }
  return out;
}

// MBSE: the "Con" flags in columns 1 to 4 (linked with R or S), the name
// from column 6.
std::vector<Area> MbseReply(const std::vector<std::string>& lines) {
  std::vector<Area> out;
  for (const std::string& l : lines) {
    if (l.size() < 6 || l[4] != ' ' || l[5] == ' ' ||
        l.substr(0, 4).find_first_not_of("RSPC ") != std::string::npos)
      continue;
    Area a{FirstWord(l, 5), "", l.substr(0, 4).find_first_of("RS") != std::string::npos};
    a.desc = TrimText(l.substr(5 + a.name.size()));
    out.push_back(a);
  }
  return out;
}

// Mystic: the name from column 3; no marks.
std::vector<Area> MysticReply(const std::vector<std::string>& lines) {
  std::vector<Area> out;
  for (const std::string& l : lines) {
    if (l.size() < 3 || !l.starts_with("  ") || l[2] == ' ') continue;
    const std::string name = FirstWord(l, 2);
    out.push_back({name, TrimText(l.substr(2 + name.size())), false});
  }
  return out;
}

// SBBSecho: the name from column 1; no marks.
std::vector<Area> SbbsechoReply(const std::vector<std::string>& lines) {
  std::vector<Area> out;
  for (const std::string& l : lines) {
    if (l.empty() || l[0] == ' ' || l[0] == '-') continue;
    const std::string name = FirstWord(l, 0);
    out.push_back({name, TrimText(l.substr(name.size())), false});
  }
  return out;
}

struct TextReply {
  const char* label;
  const char* reply;   // file in tests/data/replies
  const char* format;  // examples/formats/<format>
  const char* uplink;
  const char* sender;
  const char* subject;
  ReplyReader reader;
  size_t areas;  // areas in the reply (the reader is checked too)
};

TEST(RealLayoutsLosslessTest, EveryTextReplyConvertsWithoutLoss) {
  const TextReply replies[] = {
      {"sbbsecho", "sbbsecho_list_cheesenet.txt", "sbbsecho.fmt", "1:229/426", "SBBSecho",
       "Area Manager Response", SbbsechoReply, 14},
      {"mystic tqw", "mystic_list_tqw.txt", "mystic.fmt", "1:2320/100", "AreaFix",
       "AreaFix Response", MysticReply, 18},
      {"mystic spooknet", "mystic_list_spooknet.txt", "mystic.fmt", "700:100/0", "AreaFix",
       "AreaFix Response", MysticReply, 35},
      {"mystic hobbynet", "mystic_list_hobbynet.txt", "mystic.fmt", "618:500/1", "AreaFix",
       "AreaFix Response", MysticReply, 44},
      {"mbse", "mbse_areamgr_list_agoranet.txt", "mbse.fmt", "46:1/156", "AreaMgr",
       "AreaMgr list of areas", MbseReply, 9},
      {"bbbs", "bbbs_li6_list_fidonet.txt", "bbbs.fmt", "1:153/757", "Areafix",
       "Areafix list of areas", BbbsReply, 313},
      {"hpt lovlynet", "hpt_list_lovlynet.txt", "hpt.fmt", "227:1/1", "Areafix",
       "Areafix reply: list request", HptReply, 11},
      {"hpt fsxnet", "hpt_list_fsxnet.eml", "hpt.fmt", "21:1/100", "Areafix",
       "Areafix reply: list request", HptReply, 13},
  };
  for (const TextReply& r : replies) {
    SCOPED_TRACE(r.label);
    const std::vector<std::string> lines = ReplyLines(r.reply);
    const std::vector<Area> expected = r.reader(lines);
    EXPECT_EQ(expected.size(), r.areas);
    Layout l{r.label, r.reply, r.format, r.uplink, r.sender, r.subject, 0, {}, {}};
    std::vector<std::string> list;
    std::string reject;
    Convert(l, lines, list, reject, kShipped);
    ExpectLossless(list, reject, expected);
  }
}

// The real MBSE reply lists no linked area; these lines carry the flags of
// its legend (R receive, S send, P paused, C cut off).
TEST(RealLayoutsLosslessTest, MbseFlagsGiveTheLinkedState) {
  const std::vector<std::string> lines = {"Group AgoraNet - AgoraNet (46:1/156@agoranet)",
                                          "RS   AGN_BBS                   BBS Discussion",
                                          "R    AGN_NIX                   Unix/Linux Related",
                                          " S P AGN_ADS                   BBS and Network Ads",
                                          "   C AGN_HUB                   Agoranet Hub Stats",
                                          "     AGN_GEN                   General Chat"};
  Layout l{"mbse linked",           "", "mbse.fmt", "46:1/156", "AreaMgr",
           "AreaMgr list of areas", 0,  {},         {}};
  std::vector<std::string> list;
  std::string reject;
  Convert(l, lines, list, reject, kShipped);
  ExpectLossless(list, reject, MbseReply(lines));
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[1],
            "-[AgoraNet\xff-\xff"
            "AgoraNet\xff(46:1/156@agoranet)] Beschreibung");
}

// The lines of a stored message's text (CR line ends, the LF after a CR
// dropped), after its 190 header bytes.
std::vector<std::string> StoredLines(const std::string& file) {
  std::string text = ReadFile(file).substr(190);
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return SplitLines(text, "\r");
}

struct StoredReply {
  const char* label;
  std::vector<const char*> messages;  // files in tests/data, in order
  const char* format;
  const char* uplink;
  ReplyReader reader;
  size_t areas;
  // Areas that cannot arrive (none: the shipped format files skip only
  // what their robots write after the INTL kludge before the list).
  std::vector<std::string> lost;
};

TEST(RealLayoutsLosslessTest, EveryStoredReplyConvertsWithoutLoss) {
  const StoredReply replies[] = {
      {"hpt list in groups", {"hpt/list.msg"}, "hpt.fmt", "2:240/1", HptReply, 37, {}},
      {"hpt list by name", {"hpt/list_by_name.msg"}, "hpt.fmt", "2:240/1", HptReply, 37, {}},
      {"hpt list in two parts",
       {"hpt/list_split1.msg", "hpt/list_split2.msg"},
       "hpt.fmt",
       "2:240/1",
       HptReply,
       37,
       {}},
      {"crashmail list in three parts",
       {"crashmail/real/4.msg", "crashmail/real/5.msg", "crashmail/real/6.msg"},
       "crashmail.fmt",
       "2:240/1",
       CrashmailReply,
       198,
       {}},
  };
  for (const StoredReply& r : replies) {
    SCOPED_TRACE(r.label);
    TempDir t;
    WriteMailbox(t, r.uplink, kShipped + r.format);
    std::vector<Area> expected;
    int n = 2;
    for (const char* m : r.messages) {
      std::filesystem::copy_file(kStored + m, t / ("net/" + std::to_string(n++) + ".msg"));
      const std::vector<Area> part = r.reader(StoredLines(kStored + m));
      expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(expected.size(), r.areas);
    std::vector<std::string> list;
    std::string reject;
    RunVarno(t, r.messages.size(), list, reject);
    ExpectLossless(list, reject, expected, r.lost);
  }
}

// hpt's entry for an area as its list writes it into 78 columns: the tag,
// dots, the quoted description; when that does not fit, the first word
// stays and the rest stands on the next line, right-aligned to end in
// column 78; a description whose first word does not fit stands whole on
// the next line the same way. A rest of 77 or 78 characters thus starts
// in column 2 or 1.
std::vector<std::string> HptEntry(const std::string& flags, const std::string& tag,
                                  const std::string& desc) {
  const int max = 78;
  const std::string head = flags + " " + tag;
  const std::string quoted = "\"" + desc + "\"";
  const int clen = static_cast<int>(head.size());
  if (clen + 5 + static_cast<int>(quoted.size()) <= max)
    return {head + " " + std::string(max - (clen + 4 + quoted.size()), '.') + " " + quoted};
  const size_t blank = quoted.find(' ');
  if (blank != std::string::npos && static_cast<int>(blank) + clen + 5 <= max) {
    const std::string first = quoted.substr(0, blank), rest = quoted.substr(blank + 1);
    return {head + " " + std::string(max - (clen + 4 + first.size()), '.') + " " + first,
            std::string(std::max(0, max - static_cast<int>(rest.size())), ' ') + rest};
  }
  return {head, std::string(std::max(0, max - static_cast<int>(quoted.size())), ' ') + quoted};
}

// The rest of a wrapped description is known by its place after the open
// description, whatever its indentation: one of 78 characters in column 1
// (where the group header pattern would take it), one of 77 in column 2;
// the same for a whole description under a tag alone on its line. Every
// area arrives with its whole description, and nothing is rejected.
TEST(RealLayoutsLosslessTest, HptRestsThatFillTheLine) {
  const std::string words =
      "Mitteilungen des Regionalkoordinators an alle Nodes und Points der Region 24, "
      "mit Nodelisten und Terminen";
  const std::string rest78 = words.substr(0, 77);  // with the closing quote: 78
  const std::string rest77 = words.substr(0, 76);
  const std::string word78 = std::string(75, 'x') + "y";  // quoted: 78 characters
  const std::string word77 = std::string(74, 'x') + "z";
  struct Entry {
    const char* flags;
    std::string tag, desc;
    size_t rest_column;  // where the line after the area line starts
  };
  const std::vector<Entry> entries = {
      {"*S  ", "R24.INFO", "Offizielle " + rest78, 1},
      {" S  ", "R24.NEWS", "Offizielle " + rest77, 2},
      {" SR ", "R24.LANGWORT", word78, 1},
      {"*S  ", "R24.WORT", word77, 2},
      {" S  ", "R24.TALK", "Geplauder", 0},
  };
  std::vector<std::string> reply = {"Available areas for 2:240/5", "", "Region 24", ""};
  std::vector<Area> expected;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.tag);
    const std::vector<std::string> lines = HptEntry(e.flags, e.tag, e.desc);
    ASSERT_EQ(lines.size(), e.rest_column ? 2u : 1u);
    if (e.rest_column) {
      ASSERT_EQ(lines[1].size(), 78u);
      EXPECT_EQ(lines[1].find_first_not_of(' ') + 1, e.rest_column);
    }
    reply.insert(reply.end(), lines.begin(), lines.end());
    expected.push_back({e.tag, e.desc, e.flags[0] == '*'});
  }
  reply.insert(reply.end(), {"", "'*' = area is active"});
  Layout l{"hpt rests", "", "hpt.fmt", "2:240/1", "Areafix", "Areafix reply: list request", 0, {}, {}};
  std::vector<std::string> list;
  std::string reject;
  Convert(l, reply, list, reject, kShipped);
  ExpectLossless(list, reject, expected);
  const std::vector<std::vector<std::string>> runs = {
      {kRule, "-[Region\xff" "24] Beschreibung", kRule,
       Active("R24.INFO", "Offizielle"), kMark + " " + rest78},
      {"R24.LANGWORT " + std::string(36, 'x'), kMark + " " + std::string(39, 'x') + "y "},
      {Active("R24.WORT", std::string(36, 'x')), kMark + " " + std::string(38, 'x') + "z ",
       "R24.TALK Geplauder"}};
  for (const auto& run : runs) EXPECT_TRUE(HoldsRun(list, run)) << "missing: " << run.front();
  // The two lines around the list are all that is rejected; the run's
  // summary follows them.
  const std::string rejected = CrLf({"Available areas for 2:240/5", "'*' = area is active"});
  EXPECT_TRUE(reject.starts_with(rejected + "\r\r")) << reject;
}

// The hard entries of hpt's real list, line by line: a 53-character tag
// with its description wrapped after the first word, flags R, W and M, an
// area without description, a description without blanks on a line of
// its own (the tag alone on its line, the description on the next),
// umlauts in CP437, group headers.
TEST(RealLayoutsLosslessTest, HptHardEntries) {
  TempDir t;
  WriteMailbox(t, "2:240/1", kShipped + "hpt.fmt");
  std::filesystem::copy_file(kStored + "hpt/list.msg", t / "net/2.msg");
  std::vector<std::string> list;
  std::string reject;
  RunVarno(t, 1, list, reject);
  const std::vector<std::vector<std::string>> runs = {
      {"LOCAL.CHAT Local chat, area without group", "LOCAL.NOTES LOCAL.NOTES", kRule,
       "-[International\xff"
       "FidoNet\xff"
       "echoes\xff(Zone\xff"
       "2\xff"
       "backbone)] Beschreibung",
       kRule, "A.VERY.LONG.AREA.TAG.FOR.TESTING.WRAP.OF.DESCRIPTIONS Long",
       kMark + " tag with a longish description that must wrap",
       Active("ANOTHER.LONG.AREATAG.WITH.OVER.THIRTY", "Short desc")},
      {Active("FIDONEWS", "FidoNews, the weekly newsletter of "), kMark + " FidoNet ",
       Active("FIDOSOFT.HUSKY", "Husky Fidonet software project")},
      // A tag alone on its line: the next line is its description, cut
      // at the list's width inside its one word.
      {"NOSPACE.DESC Averyveryverylongdescriptionwithouta",
       kMark + " nyspacesthatcannotbewrappedatall ",
       Active("PASSTHRU.AREA", "A passthrough area (no rescan)"), "PYTHON PYTHON",
       "WRITE.LEVEL.10 Writing needs level 10", Active("WRITE.ONLY", "N may write but not read")},
      {"GER.AUTOS Autos, Motorr\x84"
       "der und Verkehr"},
      {kRule,
       "-[***\xff"
       "Other\xff"
       "areas] Beschreibung",
       kRule, Active("XPOST.TEST", "Cross-posting tests, group without "), kMark + " grpDesc "},
  };
  for (const auto& run : runs) EXPECT_TRUE(HoldsRun(list, run)) << "missing: " << run.front();
  EXPECT_EQ(reject.find("PASSTHRU"), std::string::npos);
}

}  // namespace
}  // namespace vk
