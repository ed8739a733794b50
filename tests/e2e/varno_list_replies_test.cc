// The real varno on replies that a robot sends under its list subject but
// that are no complete list: an answer without a single area line, a list
// of the linked areas alone, a later part without a mark, a list that comes
// twice. The uplink's list is replaced only by a reply that brings a list;
// the reject file names every reply that left the list as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/varno_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

using test::kVarno;

const std::string kOldPiece = CrLf({"OLD.AREA Aus dem letzten Lauf"});

// An active area's list line: the description padded to 36, then the mark.
std::string Active(const std::string& area, const std::string& desc) {
  return area + " " + desc + std::string(36 - desc.size(), ' ') + "*";
}

// A robot that answers every command under one subject and splits a long
// answer without a mark; after its INTL kludge stands its MSGID kludge,
// then the text. Its complete list opens with "Areas available to
// <address>:", its answer to %QUERY with "<address> is linked to the
// following areas:", to %UNLINKED with "<address> is not linked to the
// following available areas:".
const char* const kRobotSubject = "Your Areafix Daemon Request";
const std::vector<std::string> kRobotFormat = {
    "[Settings]",
    "AREAFIX_ID Areafix",
    "AREAFIX_LIST_NEW 'Your Areafix Daemon Request'",
    "ACTIVE_AREA_MARKER *",
    "AREA_LINE_PATTERN '^(?<mark>[* ])(?<name>[A-Z0-9_.-]+) +(?<desc>.*?) *$'",
    "SKIP_LINES_AFTER_KLUDGE 0",
};
const char* const kListStart = "AREAFIX_LIST_START '^Areas available to '";

// The robot's texts (after its kludges).
const std::vector<std::string> kFullList = {"Areas available to 2:240/5:", "",
                                            "*FIDO.GER             Deutsches Fidonet",
                                            " LINUX.GER            Linux"};
const std::vector<std::string> kLaterPart = {" MODEM.GER            Modems",
                                             "*ZEIT.GER             Zeitgeschehen", "",
                                             "--- Areafix Daemon"};
const std::vector<std::string> kQuery = {"2:240/5 is linked to the following areas:", "",
                                         " FIDO.GER             Deutsches Fidonet",
                                         " ZEIT.GER             Zeitgeschehen"};
const std::vector<std::string> kUnlinked = {
    "2:240/5 is not linked to the following available areas:", "",
    " LINUX.GER            Linux", " MODEM.GER            Modems"};
const std::vector<std::string> kAnswer = {"+FOO.GER: subscribed",
                                          "Command LIST: not authorized"};

// The list lines of kFullList, and of kFullList followed by kLaterPart.
const std::vector<std::string> kFullListLines = {Active("FIDO.GER", "Deutsches Fidonet"),
                                                 "LINUX.GER Linux"};
const std::vector<std::string> kBothPartsLines = {
    Active("FIDO.GER", "Deutsches Fidonet"), "LINUX.GER Linux", "MODEM.GER Modems",
    Active("ZEIT.GER", "Zeitgeschehen")};

// A mailbox with the uplink 2:240/1 read by `format`, the list of an
// earlier run, and the robot's `replies` as 2.msg, 3.msg ... (each under
// `subject`).
void MakeMailbox(const TempDir& t, const std::vector<std::string>& format,
                 const std::vector<std::vector<std::string>>& replies,
                 const std::string& subject = kRobotSubject) {
  test::MakeMailboxDirs(t.path());
  WriteFile(t / "up.fmt", CrLf(format));
  WriteFile(t / "varno.ini",
            CrLf(test::Configuration(
                {"2:240/1 lists/up up.fmt Hub", "Linked lists/linked up.fmt Bestellt"},
                {"NETMAIL_PATH net", "REJECTFILE_PATH ./reject.txt", "LINESIZE 1000", "LASTSCAN NO",
                 "GENERATE_NETMAIL NO"})));
  WriteFile(t / "lists/up.001", kOldPiece);
  int n = 2;
  for (const auto& text : replies) {
    std::vector<std::string> lines = {"\x01INTL 2:240/5 2:240/1",
                                      "\x01MSGID: 2:240/1 " + std::to_string(1000 + n)};
    lines.insert(lines.end(), text.begin(), text.end());
    WriteFile(t / ("net/" + std::to_string(n++) + ".msg"),
              test::StoredMessage("Areafix", "Hans Muster", subject, lines));
  }
}

std::vector<std::string> With(std::vector<std::string> a, const std::string& line) {
  a.push_back(line);
  return a;
}

// A robot's replies in one run with AREAFIX_LIST_START: the list they
// leave and the notes of the reject file.
TEST(VarnoListRepliesTest, OnlyACompleteListBeginsTheListAnew) {
  const struct {
    const char* label;
    std::vector<std::vector<std::string>> replies;
    std::vector<std::string> list;   // the list afterwards (empty: the old one)
    std::vector<std::string> notes;  // lines the reject file must hold
  } cases[] = {
      {"a complete list", {kFullList}, kFullListLines, {}},
      {"an answer",
       {kAnswer},
       {},
       {"+FOO.GER: subscribed", "Liste von 2:240/1 behalten: Netmail 2.msg bringt keine Area"}},
      {"the linked areas alone (%QUERY)",
       {kQuery},
       {},
       {"2:240/5 is linked to the following areas:",
        "Liste von 2:240/1 behalten: Netmail 2.msg ist keine vollst\x84ndige Liste "
        "(2 Areas nicht \x81" "bernommen)"}},
      {"one linked area alone",
       {{kQuery[0], kQuery[1], kQuery[2]}},
       {},
       {"Liste von 2:240/1 behalten: Netmail 2.msg ist keine vollst\x84ndige Liste "
        "(1 Area nicht \x81" "bernommen)"}},
      {"the unlinked areas alone (%UNLINKED)",
       {kUnlinked},
       {},
       {"Liste von 2:240/1 behalten: Netmail 2.msg ist keine vollst\x84ndige Liste "
        "(2 Areas nicht \x81" "bernommen)"}},
      {"a list and its part without a mark", {kFullList, kLaterPart}, kBothPartsLines, {}},
      {"a part without a mark whose start did not come",
       {kLaterPart},
       {},
       {"Liste von 2:240/1 behalten: Netmail 2.msg ist keine vollst\x84ndige Liste "
        "(2 Areas nicht \x81" "bernommen)"}},
      {"two lists in one run", {kFullList, kLaterPart, kFullList, kLaterPart}, kBothPartsLines,
       {}},
      {"a list, then an answer and the linked areas",
       {kFullList, kLaterPart, kAnswer, kQuery},
       kBothPartsLines,
       {"Liste von 2:240/1 behalten: Netmail 4.msg bringt keine Area",
        "Liste von 2:240/1 behalten: Netmail 5.msg ist keine vollst\x84ndige Liste "
        "(2 Areas nicht \x81" "bernommen)"}},
      // The answer in between does not end the list begun before it.
      {"the linked areas between a list and its part",
       {kFullList, kQuery, kLaterPart},
       kBothPartsLines,
       {"Netmail 3.msg ist keine vollst\x84ndige Liste"}},
      {"a list whose head came alone", {{"Areas available to 2:240/5:"}, kLaterPart},
       {"MODEM.GER Modems", Active("ZEIT.GER", "Zeitgeschehen")}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeMailbox(t, With(kRobotFormat, kListStart), c.replies);
    auto r = RunIn(t.path(), kVarno);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(c.replies.size(), 'x') + "\n"), std::string::npos) << r.out;
    const std::string list = ReadFile(t / "lists/up.001");
    const std::string reject = ReadFile(t / "reject.txt");
    EXPECT_EQ(list, c.list.empty() ? kOldPiece : CrLf(c.list));
    for (const std::string& note : c.notes)
      EXPECT_NE(reject.find(note), std::string::npos) << note << "\n" << reject;
    if (c.notes.empty()) {
      EXPECT_EQ(reject.find("behalten"), std::string::npos) << reject;
    }
  }
}

// The same replies read without AREAFIX_LIST_START: every reply with an
// area line adds to the list, as before the key; only a reply without any
// area line leaves it.
TEST(VarnoListRepliesTest, WithoutTheKeyEveryReplyAdds) {
  const struct {
    const char* label;
    std::vector<std::vector<std::string>> replies;
    std::vector<std::string> list;
  } cases[] = {
      {"a list and its part without a mark", {kFullList, kLaterPart}, kBothPartsLines},
      {"two lists in one run",
       {kFullList, kFullList},
       {Active("FIDO.GER", "Deutsches Fidonet"), "LINUX.GER Linux",
        Active("FIDO.GER", "Deutsches Fidonet"), "LINUX.GER Linux"}},
      {"the linked areas alone (%QUERY)",
       {kQuery},
       {"FIDO.GER Deutsches Fidonet", "ZEIT.GER Zeitgeschehen"}},
      {"an answer", {kAnswer}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeMailbox(t, kRobotFormat, c.replies);
    auto r = RunIn(t.path(), kVarno);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(t / "lists/up.001"), c.list.empty() ? kOldPiece : CrLf(c.list));
  }
}

// A reply without a single area line never replaces a list, by columns as
// by line patterns, whether the list is an earlier run's or this run's: a
// robot whose subjects do not tell a list from an answer sends both under
// one subject. With AREAFIX_LIST_PART every reply without the part mark
// begins a new list; the answer still replaces nothing.
TEST(VarnoListRepliesTest, ReplyWithoutAreaLineKeepsTheList) {
  const std::vector<std::string> columns = {
      "[Settings]",
      "AREAFIX_ID Areafix",
      "AREAFIX_LIST_NEW 'Your Areafix Daemon Request'",
      "ACTIVE_AREA_MARKER *",
      "AREA_DEF_AREA_COLUMN 2",
      "AREA_DEF_DESCRIPTION_COLUMN 23",
      "AREA_DEF_AREA_MARKED YES",
      "AREA_DEF_AREA_MARKED_CHAR *",
      "AREA_DEF_AREA_MARKED_COLUMN 1",
      "HEADER_ENCLOSURE_LEFT [",
      "HEADER_ENCLOSURE_RIGHT ]",
      "SKIP_LINES_AFTER_KLUDGE 0",
      "[Ignore]",
      "Areas available",
  };
  const std::vector<std::string> short_answer = {"+FOO.GER: subscribed"};
  const struct {
    const char* label;
    std::vector<std::string> format;
    std::vector<std::vector<std::string>> replies;
    std::vector<std::string> list;  // empty: the old one
    const char* note;
  } cases[] = {
      {"by columns, the earlier run's list", columns, {short_answer}, {},
       "Liste von 2:240/1 behalten: Netmail 2.msg bringt keine Area"},
      {"by columns, this run's list",
       With(columns, "AREAFIX_LIST_PART '(part #)'"),
       {kFullList, short_answer},
       kFullListLines,
       "Liste von 2:240/1 behalten: Netmail 3.msg bringt keine Area"},
      {"by patterns, the earlier run's list", kRobotFormat, {kAnswer}, {},
       "Liste von 2:240/1 behalten: Netmail 2.msg bringt keine Area"},
      {"by patterns, this run's list",
       With(kRobotFormat, "AREAFIX_LIST_PART '(part #)'"),
       {kFullList, kAnswer},
       kFullListLines,
       "Liste von 2:240/1 behalten: Netmail 3.msg bringt keine Area"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    MakeMailbox(t, c.format, c.replies);
    auto r = RunIn(t.path(), kVarno);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(t / "lists/up.001"), c.list.empty() ? kOldPiece : CrLf(c.list));
    const std::string reject = ReadFile(t / "reject.txt");
    EXPECT_NE(reject.find(std::string(c.note) + "\r\n"), std::string::npos) << reject;
    // Nothing of the answer is left beside the list.
    EXPECT_FALSE(test::Exists(t / "lists/.up.vrl.tmp"));
    EXPECT_FALSE(test::Exists(t / "lists/up.002"));
  }
}

}  // namespace
}  // namespace vk
