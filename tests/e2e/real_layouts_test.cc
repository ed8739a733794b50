// Real %LIST replies of hubs running different Areafix robots, converted
// by the real varno with the example format file of each robot
// (examples/formats/<robot>.fmt). The reply texts are stored unchanged in
// tests/data/replies/; each is wrapped into a stored message the way a
// mailer stores it: INTL kludge, two more kludges and a greeting (the three
// lines after the INTL line are not part of the list), then the reply.
//
// The expected list lines are read off the real texts by hand. Where the
// layout is beyond what a format file can describe, the table shows what
// the conversion gives, so that a change in it is seen.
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

const std::string kVarno = "LC_ALL=C.UTF-8 " + std::string(VK_BUILD_DIR) + "/varno";
const std::string kData = std::string(VK_SOURCE_DIR) + "/tests/data/replies/";
const std::string kFormats = std::string(VK_SOURCE_DIR) + "/examples/formats/";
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
void Convert(const Layout& l, const std::vector<std::string>& reply, std::vector<std::string>& list,
             std::string& reject) {
  TempDir t;
  test::MakeDirs(t / "net");
  test::MakeDirs(t / "lists");
  WriteFile(t / "net/lastread", "");
  std::filesystem::copy_file(kFormats + l.format, t / "robot.fmt");
  WriteFile(t / "varno.ini",
            CrLf({"[Node and filename]", std::string(l.uplink) + " lists/up robot.fmt Hub",
                  "Linked lists/linked robot.fmt Bestellt", "[Summary]", "NETMAIL_PATH net",
                  "REJECTFILE_PATH ./reject.txt", "LINESIZE 1000", "LASTSCAN NO", "USERNAME Hans Muster",
                  "GENERATE_NETMAIL NO"}));
  std::vector<std::string> lines = {"\x01INTL 2:240/5 " + std::string(l.uplink),
                                    "\x01MSGID: " + std::string(l.uplink) + " 5f3a1c77",
                                    "\x01PID: Areafix", "Hallo Hans Muster,"};
  lines.insert(lines.end(), reply.begin(), reply.end());
  WriteFile(t / "net/2.msg", test::StoredMessage(l.sender, "Hans Muster", l.subject, lines));
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_NE(r.out.find("1 neu, scanne...\nx\n"), std::string::npos) << "reply not recognised:\n" << r.out;
  list = SplitLines(ReadFile(t / "lists/up.001"), "\r\n");
  reject = ReadFile(t / "reject.txt");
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

}  // namespace
}  // namespace vk
