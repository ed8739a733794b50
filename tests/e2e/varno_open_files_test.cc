// The real varno under a small limit of open files: nineteen uplinks whose
// long lists come in turns, in pieces of one line. A run that writes its
// lists straight into their pieces finishes as one that splits working
// list files does.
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

constexpr int kUplinks = 19;

// A reply of uplink 2:240/`node` with the areas `first` to `first` + 39.
std::string ListReply(int node, int first) {
  std::vector<std::string> body;
  for (int i = first; i < first + 40; ++i) {
    std::string line = " AREA" + std::to_string(i) + ".GER";
    line.append(29 - line.size(), ' ');
    body.push_back(line + "Beschreibung " + std::to_string(i));
  }
  return test::AreafixReply("2:240/99", "2:240/" + std::to_string(node), "Area list", body);
}

TEST(VarnoOpenFilesTest, ManyListsInTurnUnderASmallLimitOfOpenFiles) {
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
        WriteFile(t / ("net/" + std::to_string(n++) + ".msg"), ListReply(u, 1 + 40 * round));
    const test::RunResult r = RunIn(t.path(), "ulimit -n 40 && " + kVarno + " </dev/null");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(ReadFile(t / "reject.txt").find("Node 2:240/19 : 121 File(s) generated."),
              std::string::npos)
        << r.out << r.err;
  }
}

}  // namespace
}  // namespace vk
