// The subscribed areas that kesta's start notes while it reads the pieces
// once: the same as the line-by-line rewrite finds, whatever mark a line
// ends with and however many blanks follow it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/startup.h"
#include "tests/list_pieces.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A configuration of one uplink and the subscribed-areas list, both in
// the start's own directory.
struct Start {
  TempDir dir;
  std::string out;
  Console console{[this](std::string_view b) { out.append(b); }, false, false};
  ScriptedKeys keys;
  ManagerState s{console, keys};

  Start() {
    WriteFile(dir / "varno.ini",
              CrLf({"[Node and filename]", "2:240/5 " + (dir / "up1") + " f Note",
                    "Linked " + (dir / "linked") + " x N", "[Summary]",
                    "NETMAIL_PATH " + dir.path() + "/net/"}));
    s.cfg.IniPath = dir / "varno.ini";
    ReadConfiguration(s.cfg, s.io);
  }
};

TEST(ManagerStartMarks, NotedAsTheLineByLineRewriteFindsThem) {
  std::vector<std::string> lines;
  for (const std::string mark : {"*", "~", "#", "|"}) {
    for (size_t blanks : {0, 1, 2, 15, 16, 17, 31, 40}) {
      const std::string tail = mark + std::string(blanks, ' ');
      lines.push_back("AREA" + std::to_string(lines.size()) + " Beschreibung" +
                      std::string(24, ' ') + tail);
      lines.push_back("A" + std::to_string(lines.size()) + " d" + tail);  // short lines
      lines.push_back("B" + std::to_string(lines.size()) + " " + mark + mark + std::string(blanks, ' '));
      lines.push_back("C" + std::to_string(lines.size()) + " x" + mark + "y" + std::string(blanks, ' '));
    }
  }
  const std::vector<std::string> plain = {
      "",
      std::string(16, ' '),
      std::string(40, ' '),
      "*",
      "NOBLANK*",
      "EXACT16BYTES   *",
      "EXACT15BYTES  *",
      "EXACT17BYTES    *",
      "D desc" + std::string(36, ' '),
      "E desc *" + std::string(15, ' ') + "x",
  };
  lines.insert(lines.end(), plain.begin(), plain.end());

  Start start;
  WriteFile(start.dir / "up1.001", CrLf(lines));
  PrepareLists(start.s, [] {});
  const std::string noted = ReadFile(start.dir / "linked.001");

  Start ref;
  ref.s.SubscribedListPath = CreateSubscribedList(ref.s.cfg);
  ref.s.lists.ListPieces = start.s.lists.ListPieces;
  ref.s.lists.ListPieces.back().HostPath = ref.dir / "linked.001";
  test::IndexListPieces(ref.s.lists);
  WriteSubscribedList(ref.s.lists, ref.s.SubscribedListPath);
  EXPECT_EQ(noted, ReadFile(ref.dir / "linked.001"));
  // Every AREA line ends with a mark, whatever blanks follow it.
  for (const std::string& l : lines) {
    if (l.rfind("AREA", 0) != 0) continue;
    SCOPED_TRACE(l);
    EXPECT_NE(noted.find("\r\n" + l.substr(0, l.find(' ')) + "  2:240/5\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace vk
