// The main list's search compared with the record text it is defined on:
// every line's six fields joined, letters a-z ignoring case.
#include "manager/area_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/host/keys.h"
#include "common/host/paths.h"
#include "tests/list_pieces.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::TempDir;

// The plain reference answer: builds every record from line `from` on and returns the first line
// that holds the text, or 0. A start below 1 counts as 1, and an empty text matches the first line
// looked at.
long long JoinedSearch(ManagerLists& lists, const Configuration& cfg, const std::string& text,
                       long long from) {
  const std::string wanted = UpperAscii(text);
  std::string joined;
  for (long long n = std::max(1LL, from); n <= lists.TotalLines; ++n) {
    JoinedAreaRecord(lists, cfg, n, joined);
    if (UpperAscii(joined).find(wanted) != std::string::npos) return n;
  }
  return 0;
}

// Made anew for each round; its directory goes with it, and the piece files too.
struct Lists {
  TempDir dir;
  Configuration cfg;
  ManagerLists lists;
};

TEST(FindAreaText, SameAsTheJoinedRecordOnRandomLists) {
  // The fixed seed lets a failing round be repeated with the same build.
  std::mt19937 rng(20261221);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::vector<std::string> words = {"Fido", "GER",   "ger.talk", "Deutsch",  "x", "a b",
                                          "12",   "2:240", "*",        "\xe4\xf0", "_N"};
  auto word = [&] { return words[static_cast<size_t>(pick(static_cast<int>(words.size())))]; };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Lists l;
    l.cfg.UplinkTable = {{"2:240/5", "", "", "Erster_Link"}, {"2:240/6", "", "", "Zweiter"}};
    const int pieces = 1 + pick(3);
    for (int p = 1; p <= pieces; ++p) {
      std::string bytes;
      // May be 0, so empty pieces occur, and even a list without any line.
      const int lines = pick(40);
      for (int i = 0; i < lines; ++i) {
        std::string line;
        // One line in six is a rule of dashes, one is two words run together, and the rest have a
        // dotted name followed by two words, a third of them with a "*" after 20 blanks.
        switch (pick(6)) {
          case 0:
            line = std::string(40, '-');
            break;
          case 1:
            line = word() + word();
            break;
          default:
            line = word() + "." + word() + " " + word() + " " + word() +
                   (pick(3) == 0 ? std::string(20, ' ') + "*" : "");
        }
        // About one line in five ends in LF alone, so both line ends mix within a piece.
        bytes += line + (pick(5) == 0 ? "\n" : "\r\n");
      }
      // One long piece: a line beyond the reader's first block.
      if (round == 0 && p == 1) bytes += std::string((1 << 20) - 3, 'q') + " Deutsch ger\r\n";
      test::AddListPiece(l.lists, l.dir, "up" + std::to_string(p) + ".001",
                         pick(2) ? "2:240/5" : "2:240/6", bytes);
    }
    // Must follow the last AddListPiece: it builds the area table and sets TotalLines, which
    // bounds the reference search.
    test::IndexListPieces(l.lists);
    // None of the random words has a q, so in the piece files "qq d" occurs only where the long
    // run of q meets " Deutsch".
    std::vector<std::string> texts = {"deutsch", "GER.T",   "fido.ger", "h g", "ster l",    "qq d",
                                      "zweiter", "2:240/6", "12",       "240", "nirgendwo", "a b a",
                                      "*",       "\xf0",    "x\xf2",    "",    "1",         "T.X"};
    for (int i = 0; i < 6; ++i) texts.push_back(word() + (pick(2) ? " " : "") + word());
    for (const std::string& t : texts) {
      // In a short list 2 and 7 lie past the end, where the answer must be 0. In an empty one the
      // last start is 0 itself.
      for (long long from : {1LL, 2LL, 7LL, l.lists.TotalLines}) {
        SCOPED_TRACE("'" + t + "' from " + std::to_string(from));
        ASSERT_EQ(FindAreaText(l.lists, l.cfg, t, from), JoinedSearch(l.lists, l.cfg, t, from));
      }
    }
  }
}

}  // namespace
}  // namespace vk
