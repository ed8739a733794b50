// The area table, the line splitter, the open-file cache and
// ReadAreaRecord, the line states and the action rules.
#include "manager/area_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/host/error.h"
#include "manager/state.h"
#include "tests/list_pieces.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;
using test::WriteFile;

// Feeds the bytes to one splitter in blocks of the given size and collects the line starts it
// reports. Starts count from the beginning of all the bytes, not of the block, so the splitter has
// to carry its position from one Feed to the next. Empty input makes no Feed call at all.
std::vector<long long> LineStarts(const std::string& bytes, size_t block) {
  std::vector<long long> starts;
  LineSplitter split;
  for (size_t i = 0; i < bytes.size(); i += block) {
    size_t n = std::min(block, bytes.size() - i);
    split.Feed(bytes.data() + i, n, [&](long long s) { starts.push_back(s); });
  }
  return starts;
}

TEST(LineSplitter, ReportsTheRealStartOfEveryLine) {
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<long long> starts;
  };
  // A start is expected only where a byte follows: "ab\r\ncd\r\n" has starts 0 and 4, but none at
  // 8. In "a\r\r\nb" the CR at 1 ends the first line, the CR LF at 2 and 3 is an empty line
  // starting at 2, and b starts at 4.
  const std::vector<Case> cases = {
      {"CR LF", "ab\r\ncd\r\n", {0, 4}},
      {"LF only", "ab\ncd\nef\n", {0, 3, 6}},
      {"bare CR", "ab\rcd\r", {0, 3}},
      {"mixed ends", "a\r\nbb\ncc\rd", {0, 3, 6, 9}},
      {"last line without end", "ab\r\ncd", {0, 4}},
      {"empty lines", "\r\n\r\n\n", {0, 2, 4}},
      {"empty file", "", {}},
      {"CR CR LF is an empty line after the first", "a\r\r\nb", {0, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every block size, down to one byte, must give the same lines: a CR LF
    // pair split between two blocks is one line end.
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{1000}}) {
      SCOPED_TRACE(block);
      EXPECT_EQ(LineStarts(c.bytes, block), c.starts);
    }
  }
}

TEST(ParseListLine, NameDescriptionAndMarker) {
  struct Case {
    const char* label;
    std::string line, name, description, marker;
  };
  // The name ends at the first blank, so a line that starts with a blank or has none gets an empty
  // name. One of the four marks at the end is cut off and reported as "*", whichever it was. Two
  // marks together stay in the description, and so does a mark with no text before it; the marker
  // is then a blank.
  const std::vector<Case> cases = {
      {"marked with *", "ABC.GERMAN  Deutsche Echos *", "ABC.GERMAN", "Deutsche Echos", "*"},
      {"marked with ~", "ABC.GERMAN  Deutsche Echos ~", "ABC.GERMAN", "Deutsche Echos", "*"},
      {"marked with #", "ABC.GERMAN  Deutsche Echos #", "ABC.GERMAN", "Deutsche Echos", "*"},
      {"marked with |", "ABC.GERMAN  Deutsche Echos |", "ABC.GERMAN", "Deutsche Echos", "*"},
      {"mark directly after the text", "ABC Echos*", "ABC", "Echos", "*"},
      {"two stars", "ABC.GERMAN  Deutsche Echos **", "ABC.GERMAN", "Deutsche Echos **", " "},
      {"tilde and bar", "ABC.GERMAN  Deutsche Echos ~|", "ABC.GERMAN", "Deutsche Echos ~|", " "},
      {"a mark alone is no mark", "ABC.GERMAN *", "ABC.GERMAN", "*", " "},
      {"subscribed-areas line", "ABC.GERMAN  2:240/5", "ABC.GERMAN", "2:240/5", " "},
      {"converter's padded active line", "TEST Test area                          *", "TEST",
       "Test area", "*"},
      {"leading blank: no name", " ABC desc", "", "ABC desc", " "},
      {"no blank at all", "ABC.GERMAN", "", "ABC.GERMAN", " "},
      {"empty line", "", "", "", " "},
      {"only a name and a blank", "ABC ", "ABC", "", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string name, description, marker;
    ParseListLine(c.line, name, description, marker);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(description, c.description);
    EXPECT_EQ(marker, c.marker);
  }
}

TEST(StateOf, SubscribedBeforeNoAreaBeforeAvailable) {
  struct Case {
    const char* label;
    std::string line;
    int state;
  };
  // The marker decides first: "-DASH text *" is subscribed although its name starts with a dash.
  // Without a marker, an empty name or one that starts with a dash or with byte FF means no area.
  const std::vector<Case> cases = {
      {"heading of dashes", "---------------------------------------- ----------", StateNoArea},
      {"header line",
       "-[Fido\xff"
       "Echos] Beschreibung",
       StateNoArea},
      {"continuation line", "\xff more text", StateNoArea},
      {"leading blank", " text", StateNoArea},
      {"no blank", "NAME", StateNoArea},
      {"available", "ABC.GERMAN Deutsche Echos", StateAvailable},
      {"subscribed", "ABC.GERMAN Deutsche Echos *", StateSubscribed},
      {"a marked dash line counts as subscribed", "-DASH text *", StateSubscribed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AreaRecord r;
    r.Exists = true;
    ParseListLine(c.line, r.Name, r.Description, r.Marker);
    EXPECT_EQ(StateOf(r), c.state);
  }
  // A default record has Exists false and counts as a line without an area.
  EXPECT_EQ(StateOf(AreaRecord{}), StateNoArea);
}

TEST(AreaTable, HoldsPieceOffsetAndActionInEightBytes) {
  AreaTable t;
  t.Reset(3);
  t.Append(1, 1);
  // Piece and offset are tried at their upper limits: 65535 fills 16 bits and (1 << 40) - 1 fills
  // 40, which leaves 8 of the 64 bits for the action.
  t.Append(65535, 5'000'000'000LL);  // beyond 32 bits
  t.Append(2, (1LL << 40) - 1);
  ASSERT_EQ(t.size(), 3);
  EXPECT_EQ(t.Piece(2), 65535);
  EXPECT_EQ(t.Offset(2), 5'000'000'000LL);
  EXPECT_EQ(t.Offset(3), (1LL << 40) - 1);
  EXPECT_EQ(t.Action(1), 0);
  // One past either limit must throw instead of spilling into the neighbouring field. The refused
  // entries are not added either: the table still has 3 lines, so Piece(4) throws below. Lines
  // count from 1, so Piece(0) throws too.
  EXPECT_THROW(t.Append(65536, 1), RunError);
  EXPECT_THROW(t.Append(1, 1LL << 40), RunError);
  EXPECT_THROW(t.Piece(0), RunError);
  EXPECT_THROW(t.Piece(4), RunError);
  EXPECT_EQ(AreaTable::kBytesPerLine, 8u);
}

TEST(Actions, SetRotateAndPending) {
  AreaTable t;
  t.Reset(3);
  for (int i = 0; i < 3; ++i) t.Append(1, 1 + i);
  EXPECT_FALSE(AnyActionPending(t));

  // A line without an area takes no action.
  EXPECT_FALSE(SetAction(t, 1, kActionSubscribe, StateNoArea));
  EXPECT_FALSE(RotateAction(t, 1, StateNoArea));
  EXPECT_EQ(t.Action(1), 0);
  EXPECT_FALSE(AnyActionPending(t));

  // Every action on available and subscribed lines alike.
  EXPECT_TRUE(SetAction(t, 2, kActionUnsubscribe, StateAvailable));
  EXPECT_EQ(t.Action(2), kActionUnsubscribe);
  EXPECT_TRUE(AnyActionPending(t));
  // Unsubscribe is the last code, 3, so one rotation brings it back to none, and with that nothing
  // is pending any more.
  EXPECT_TRUE(RotateAction(t, 2, StateAvailable));
  EXPECT_EQ(t.Action(2), kActionNone);
  EXPECT_FALSE(AnyActionPending(t));

  struct Case {
    int start;
    std::vector<int> after;
  };
  // Each start is followed through a full turn of four steps, which must end on the code it began
  // with: 2 goes to 3, 0, 1 and 2 again.
  for (const Case& c : std::vector<Case>{
           {0, {1, 2, 3, 0}}, {1, {2, 3, 0, 1}}, {2, {3, 0, 1, 2}}, {3, {0, 1, 2, 3}}}) {
    SCOPED_TRACE(c.start);
    t.SetActionCode(3, c.start);
    for (int expected : c.after) {
      EXPECT_TRUE(RotateAction(t, 3, StateSubscribed));
      EXPECT_EQ(t.Action(3), expected);
    }
  }
  // A line past the end is refused with false here, where Piece throws.
  EXPECT_FALSE(SetAction(t, 4, kActionSubscribe, StateAvailable));  // beyond the table
}

TEST(ActionTexts, MarksAndFieldTexts) {
  EXPECT_EQ(std::string() + ActionMark(0) + ActionMark(1) + ActionMark(2) + ActionMark(3), " +&-");
  EXPECT_EQ(ActionText(0), "keine            ");
  EXPECT_EQ(ActionText(1), "bestellen        ");
  EXPECT_EQ(ActionText(2), "bestellen, rescan");
  EXPECT_EQ(ActionText(3), "abbestellen      ");
  // The texts are padded to the length of the longest, "bestellen, rescan" with 17 characters, so
  // one printed over another leaves no rest of it standing.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(ActionText(c).size(), 17u);
}

TEST(AreaRecord, JoinedTextForTheSearch) {
  AreaRecord r;
  EXPECT_EQ(r.Joined(), "No line");
  r.Exists = true;
  r.LineNumber = 12;
  r.Address = "2:240/5";
  r.Name = "ABC";
  r.Description = "Desc";
  r.Marker = "*";
  r.Note = "Mein Uplink";
  // The expected text is cut after a separator where the next character is a hex digit: "\xf0"
  // followed directly by "2" would be read as one longer escape.
  EXPECT_EQ(r.Joined(),
            "12\xf0"
            "2:240/5\xf1"
            "ABC\xf2"
            "Desc\xf3*\xf4Mein Uplink");
}

// The manager's lists over pieces written into a temporary directory,
// indexed the way the start-up does it, and the uplink entries they read.
struct Lists {
  TempDir dir;
  Configuration cfg;
  ManagerLists lists;

  Lists() {
    cfg.UplinkTable = {{"2:240/5", "", "", "Mein_Uplink_1"},
                       {"2:240/6", "", "", "Zweiter"},
                       {"Linked", "", "", "Bestellt"}};
    cfg.UplinkCount = 3;
  }
  void AddPiece(const std::string& name, const std::string& address, const std::string& bytes) {
    test::AddListPiece(lists, dir, name, address, bytes);
  }
  void Index() { test::IndexListPieces(lists); }
};

TEST(ReadAreaRecord, FieldsOfALine) {
  Lists l;
  l.AddPiece("UP1.001", "2:240/5",
             test::CrLf({"---------------------------------------- ----------",
                         "ABC.GERMAN  Deutsche Echos *", "XYZ.TEST Test"}));
  l.AddPiece("LINKED.001", "Linked", test::CrLf({"ABC.GERMAN  2:240/5"}));
  l.Index();
  ASSERT_EQ(l.lists.TotalLines, 4);

  AreaRecord r = ReadAreaRecord(l.lists, l.cfg, 2);
  EXPECT_TRUE(r.Exists);
  EXPECT_EQ(r.LineNumber, 2);
  EXPECT_EQ(r.Address, "2:240/5");
  EXPECT_EQ(r.Name, "ABC.GERMAN");
  EXPECT_EQ(r.Description, "Deutsche Echos");
  EXPECT_EQ(r.Marker, "*");
  EXPECT_EQ(r.Note, "Mein Uplink 1");  // "_" shown as blanks
  EXPECT_EQ(StateOf(r), StateSubscribed);

  r = ReadAreaRecord(l.lists, l.cfg, 4);
  EXPECT_EQ(r.Name, "ABC.GERMAN");
  EXPECT_EQ(r.Description, "2:240/5");
  EXPECT_EQ(r.Marker, " ");
  EXPECT_EQ(r.Address, "Linked");
  EXPECT_EQ(r.Note, "Bestellt");

  EXPECT_EQ(StateOf(ReadAreaRecord(l.lists, l.cfg, 1)), StateNoArea);
  AreaRecord none = ReadAreaRecord(l.lists, l.cfg, 5);
  EXPECT_FALSE(none.Exists);
  EXPECT_EQ(none.Joined(), "No line");
}

TEST(ReadAreaRecord, OpenFileCacheKeepsOnePieceOpen) {
  Lists l;
  l.AddPiece("UP1.001", "2:240/5", test::CrLf({"A one", "B two", "C three"}));
  l.AddPiece("UP2.001", "2:240/6", test::CrLf({"D four"}));
  l.Index();
  EXPECT_EQ(l.lists.Cache.opens(), 0);
  EXPECT_EQ(ReadAreaRecord(l.lists, l.cfg, 1).Name, "A");
  EXPECT_EQ(l.lists.Cache.opens(), 1);
  EXPECT_EQ(ReadAreaRecord(l.lists, l.cfg, 2).Name, "B");
  EXPECT_EQ(ReadAreaRecord(l.lists, l.cfg, 3).Name, "C");
  EXPECT_EQ(l.lists.Cache.opens(), 1);  // neighbouring lines: the same open file
  EXPECT_EQ(l.lists.Cache.path(), l.dir.path() + "/UP1.001");
  EXPECT_EQ(ReadAreaRecord(l.lists, l.cfg, 4).Name, "D");
  EXPECT_EQ(l.lists.Cache.opens(), 2);  // another piece: the first is closed
  EXPECT_EQ(l.lists.Cache.path(), l.dir.path() + "/UP2.001");
  EXPECT_EQ(ReadAreaRecord(l.lists, l.cfg, 1).Name, "A");
  EXPECT_EQ(l.lists.Cache.opens(), 3);
  // Beyond the list nothing is read.
  ReadAreaRecord(l.lists, l.cfg, 5);
  EXPECT_EQ(l.lists.Cache.opens(), 3);
}

TEST(ReadAreaRecord, HandEditedAndUnusualPieces) {
  Lists l;
  const std::string long_name(100000, 'N');
  // Control bytes, an escape sequence, the record's own separator bytes and a
  // NUL inside a name.
  const std::string odd_name =
      std::string("A\x01\x1b[2J") + "\xf0\xf1\xf2\xf3\xf4" + std::string(1, '\0') + "Z";
  l.AddPiece("UP1.001", "2:240/5", "ONE first\nTWO second\nTHREE third\n");  // LF only
  l.AddPiece("UP1.002", "2:240/5", "");                                      // empty
  l.AddPiece("UP1.003", "2:240/5",
             long_name + " long description *\r\n" + odd_name +
                 " odd \xf2 desc\r\nLAST line");  // no end on the last
  l.Index();
  ASSERT_EQ(l.lists.TotalLines, 6);
  struct Case {
    long long line;
    std::string name, description, marker;
  };
  const std::vector<Case> cases = {
      {1, "ONE", "first", " "},
      {2, "TWO", "second", " "},
      {3, "THREE", "third", " "},
      {4, long_name, "long description", "*"},
      {5, odd_name, "odd \xf2 desc", " "},
      {6, "LAST", "line", " "},
  };
  std::string joined;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    AreaRecord r = ReadAreaRecord(l.lists, l.cfg, c.line);
    EXPECT_EQ(r.Name, c.name);
    EXPECT_EQ(r.Description, c.description);
    EXPECT_EQ(r.Marker, c.marker);
    EXPECT_EQ(r.Address, "2:240/5");
    // The search's joined text is the record's, separator bytes in names
    // and all.
    JoinedAreaRecord(l.lists, l.cfg, c.line, joined);
    EXPECT_EQ(joined, r.Joined());
  }
  JoinedAreaRecord(l.lists, l.cfg, 7, joined);
  EXPECT_EQ(joined, "No line");
}

TEST(ReadAreaRecord, PieceChangedOrDeletedWhileRunning) {
  Lists l;
  l.AddPiece("UP1.001", "2:240/5", test::CrLf({"A one", "B two", "C three"}));
  l.AddPiece("UP2.001", "2:240/6", test::CrLf({"D four"}));
  l.Index();
  // The cached piece stays readable after it was deleted.
  EXPECT_EQ(ReadAreaRecord(l.lists, l.cfg, 1).Name, "A");
  ASSERT_EQ(unlink((l.dir / "UP1.001").c_str()), 0);
  EXPECT_EQ(ReadAreaRecord(l.lists, l.cfg, 3).Name, "C");
  // Once another piece was read, the deleted one cannot be opened again:
  // a run-time error for the general handler.
  EXPECT_EQ(ReadAreaRecord(l.lists, l.cfg, 4).Name, "D");
  try {
    ReadAreaRecord(l.lists, l.cfg, 2);
    FAIL() << "no error for a deleted piece";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrFileNotFound);
  }
  // A piece cut short: the lines beyond its end read as empty lines.
  WriteFile(l.dir / "UP2.001", "");
  l.lists.Cache.Close();
  AreaRecord r = ReadAreaRecord(l.lists, l.cfg, 4);
  EXPECT_TRUE(r.Exists);
  EXPECT_EQ(r.Name, "");
  EXPECT_EQ(StateOf(r), StateNoArea);
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// A piece's lines appended in a row take the same entries as Append gives
// them one by one, wherever the table's blocks end.
TEST(AreaTable, PieceAppenderTakesTheEntriesOfAppend) {
  constexpr long long kBlock = 65536;  // the table's lines per block
  struct Case {
    const char* label;
    long long before;     // lines of piece 1 already in the table
    long long truncated;  // the table cut to this many first (-1: not cut)
    long long first;      // the position of the first 64 bytes
    long long runs;       // runs of 64 bytes appended
  };
  const std::vector<Case> cases = {
      {"an empty table", 0, -1, 1, 3000},
      {"a full block before", kBlock, -1, 1, 10},
      {"lines before, the block ends among the runs", kBlock - 7, -1, 1, 4000},
      {"a table cut within a block", kBlock + 100, kBlock + 5, 1, 2000},
      {"a table cut at the end of a block", 2 * kBlock, kBlock, 1, 10},
      {"positions beyond 32 bits", 10, -1, 5'000'000'000LL, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AreaTable want, got;
    want.Reset(0);
    got.Reset(0);
    for (long long i = 0; i < c.before; ++i) {
      want.Append(1, i + 1);
      got.Append(1, i + 1);
    }
    if (c.truncated >= 0) {
      want.Truncate(c.truncated);
      got.Truncate(c.truncated);
    }
    {
      AreaTable::PieceAppender a(got, 2);
      for (long long r = 0; r < c.runs; ++r) {
        // Some runs of many lines, some of one or none, lines at bit 63.
        const uint64_t starts = r % 5 == 0   ? ~uint64_t{0}
                                : r % 5 == 1 ? 0
                                : r % 5 == 2 ? uint64_t{1} << 63
                                             : 0x0123'4567'89AB'CDEFULL * static_cast<uint64_t>(r);
        const long long at = c.first + 64 * r;
        if (r % 7 == 3) {
          a.Append(at);
          want.Append(2, at);
        }
        a.AppendStarts(at, starts);
        for (uint64_t s = starts; s != 0; s &= s - 1) want.Append(2, at + __builtin_ctzll(s));
      }
    }
    ASSERT_EQ(got.size(), want.size());
    for (long long n = 1; n <= want.size(); ++n) {
      ASSERT_EQ(got.Piece(n), want.Piece(n)) << "line " << n;
      ASSERT_EQ(got.Offset(n), want.Offset(n)) << "line " << n;
      ASSERT_EQ(got.Action(n), 0) << "line " << n;
    }
  }
}

// A position of 2^40 is refused, and the lines appended before it stay.
TEST(AreaTable, PieceAppenderRefusesWhatAppendRefuses) {
  AreaTable t;
  t.Reset(0);
  EXPECT_THROW(AreaTable::PieceAppender(t, 65536), RunError);
  try {
    AreaTable::PieceAppender a(t, 3);
    a.AppendStarts(1, 0b1011);
    a.AppendStarts((1LL << 40) - 40, ~uint64_t{0});
    FAIL() << "no error";
  } catch (const RunError&) {
  }
  ASSERT_EQ(t.size(), 3 + 40);
  EXPECT_EQ(t.Offset(3), 4);
  EXPECT_EQ(t.Offset(t.size()), (1LL << 40) - 1);
  EXPECT_EQ(t.Piece(t.size()), 3);
}

}  // namespace
}  // namespace vk
