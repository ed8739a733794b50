// The real varno writing the lists of several uplinks straight into their
// pieces, against a run that replaces descriptions from an empty
// replacement file (and splits working list files): uplinks whose list
// bases name one list put their replies into that list and leave the same
// pieces and reject file lines; nineteen lists in turns finish under a
// small limit of open files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/varno_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

using test::kVarno;

// A reply of uplink 2:240/`node` with the areas `first` to `last`.
std::string ListReply(int node, int first, int last) {
  std::vector<std::string> body;
  for (int i = first; i <= last; ++i) {
    std::string line = " AREA" + std::to_string(i) + ".GER";
    line.append(29 - line.size(), ' ');
    body.push_back(line + "Beschreibung " + std::to_string(i));
  }
  const std::string origin = "2:240/" + std::to_string(node);
  return test::AreafixReply("2:240/99", origin, "Area list", body);
}

// Every file under `dir` with its bytes, by its name there.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

// The reject file's lines that tell the pieces generated.
std::string GeneratedLines(const std::string& reject) {
  std::string lines;
  for (size_t at = 0; (at = reject.find("Node ", at)) != std::string::npos;) {
    const size_t end = reject.find("\r\n", at);
    lines += reject.substr(at, end - at) + "\n";
    at = end;
  }
  return lines;
}

struct Outcome {
  std::map<std::string, std::string> lists;
  std::string generated;
};

// A run on a mailbox with the uplinks `nodes`, the old pieces up.001 to
// up.006, the replies of 2:240/1, 2:240/2 and 2:240/1 again, pieces of
// three lines; `replace` the setting of REPLACE_DESCRIPTION (the
// replacement file is empty).
Outcome RunMailbox(const std::vector<std::string>& nodes, const std::string& replace) {
  TempDir t;
  test::MakeMailboxDirs(t.path());
  WriteFile(t / "up.fmt", CrLf(test::PlusFormat()));
  WriteFile(t / "varno.rep", "");
  std::vector<std::string> all = nodes;
  all.push_back("Linked lists/linked up.fmt Bestellt");
  WriteFile(t / "varno.ini",
            CrLf(test::Configuration(
                all, {"NETMAIL_PATH net", "REJECTFILE_PATH ./reject.txt", "LINESIZE 3",
                      "LASTSCAN NO", "GENERATE_NETMAIL NO", "REPLACE_DESCRIPTION " + replace})));
  for (int n = 1; n <= 6; ++n)
    WriteFile(t / ("lists/up.00" + std::to_string(n)), CrLf({"ALT" + std::to_string(n) + " x"}));
  WriteFile(t / "net/2.msg", ListReply(1, 1, 7));
  WriteFile(t / "net/3.msg", ListReply(2, 100, 104));
  WriteFile(t / "net/4.msg", ListReply(1, 200, 201));
  const test::RunResult r = RunIn(t.path(), kVarno + " varno.ini </dev/null");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return {Files(t / "lists"), GeneratedLines(ReadFile(t / "reject.txt"))};
}

TEST(VarnoDirectListsTest, UplinksOfOneListBaseGiveTheSplitsPieces) {
  const struct {
    const char* label;
    std::vector<std::string> nodes;
  } cases[] = {
      {"a list base of its own for each uplink",
       {"2:240/1 lists/up up.fmt Eins", "2:240/2 lists/other up.fmt Zwei"}},
      {"one list base for both uplinks",
       {"2:240/1 lists/up up.fmt Eins", "2:240/2 lists/up up.fmt Zwei"}},
      {"the same list base written in other case",
       {"2:240/1 lists/up up.fmt Eins", "2:240/2 LISTS/UP up.fmt Zwei"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome split = RunMailbox(c.nodes, "YES");
    const Outcome direct = RunMailbox(c.nodes, "NO");
    EXPECT_EQ(direct.lists, split.lists);
    EXPECT_EQ(direct.generated, split.generated);
  }
}

// Nineteen uplinks whose long lists come in turns, in pieces of one line.
TEST(VarnoDirectListsTest, ManyListsInTurnUnderASmallLimitOfOpenFiles) {
  constexpr int kUplinks = 19;
  for (const char* replace : {"YES", "NO"}) {
    SCOPED_TRACE(std::string("REPLACE_DESCRIPTION ") + replace);
    TempDir t;
    test::MakeMailboxDirs(t.path());
    WriteFile(t / "up.fmt", CrLf(test::PlusFormat()));
    WriteFile(t / "varno.rep", "");
    std::vector<std::string> nodes;
    for (int u = 1; u <= kUplinks; ++u)
      nodes.push_back("2:240/" + std::to_string(u) + " lists/up" + std::to_string(u) +
                      " up.fmt Hub");
    nodes.push_back("Linked lists/linked up.fmt Bestellt");
    WriteFile(t / "varno.ini",
              CrLf(test::Configuration(nodes, {"NETMAIL_PATH net", "REJECTFILE_PATH ./reject.txt",
                                               "LINESIZE 1", "LASTSCAN NO", "GENERATE_NETMAIL NO",
                                               std::string("REPLACE_DESCRIPTION ") + replace})));
    int n = 1;
    for (int round = 0; round < 3; ++round)
      for (int u = 1; u <= kUplinks; ++u)
        WriteFile(t / ("net/" + std::to_string(n++) + ".msg"),
                  ListReply(u, 1 + 40 * round, 40 + 40 * round));
    const test::RunResult r = RunIn(t.path(), "ulimit -n 40 && " + kVarno + " </dev/null");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(ReadFile(t / "reject.txt").find("Node 2:240/19 : 121 File(s) generated."),
              std::string::npos)
        << r.out << r.err;
  }
}

}  // namespace
}  // namespace vk
