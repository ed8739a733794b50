// A scan that a full disk ends at any of its writes, the working lists of
// its uplinks kept open from one reply to the next and replies' lines held
// aside: the failure ends the scan with the disk's error, no handle stays
// open, and the next run's start leaves nothing of it beside the lists
// (the working lists and what was held aside go there).
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "common/host/file_io.h"
#include "common/host/keys.h"
#include "converter/list_files.h"
#include "converter/scan.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::CrLf;
using test::StoredMessage;
using test::Twin;

// A list reply of `address` with `groups` group headers before the
// subscribed areas `areas`.
std::string Reply(int groups, const std::vector<std::string>& areas, const std::string& subject,
                  const std::string& address) {
  std::vector<std::string> lines = {"\x01INTL 2:240/5 " + address, "\x01MSGID: " + address + " 1",
                                    "\x01PID: x", "Hallo"};
  lines.insert(lines.end(), static_cast<size_t>(groups), "Gruppe");
  for (const std::string& a : areas)
    lines.push_back("+" + a + std::string(29 - a.size(), ' ') + "Text");
  return StoredMessage("Areafix", "Op", subject, lines);
}

// What a scan that the `fail_at`th write (0: none) ends leaves: whether
// it ended with the disk's error, the handles still open, and the files
// of the list directory after the next run's start removed what the scan
// left.
struct Outcome {
  bool disk_full = false;
  std::string what;
  size_t handles = 0;
  std::map<std::string, std::string> lists;
};

// Two uplinks of one format that marks the parts of a list; the replies
// `replies` are 1.msg, 2.msg, ... in that order. `writes` gets the count
// of writes.
Outcome ScanFailingAt(long long fail_at, const std::vector<std::string>& replies,
                      long long* writes = nullptr) {
  Twin twin(Twin::kStart + 30);
  std::string screen;
  Console console([&screen](std::string_view s) { screen.append(s); }, false, false);
  ScriptedKeys keys;
  Outcome o;
  {
    ConverterRun run(console, keys);
    twin.fs.PutFile("/box/up.fmt",
                    CrLf({"[Settings]", "AREAFIX_ID Areafix", "AREAFIX_LIST_NEW list",
                          "AREA_DEF_DESCRIPTION_COLUMN 30", "AREA_DEF_AREA_COLUMN 2",
                          "AREA_DEF_AREA_MARKED_COLUMN 1", "AREA_DEF_AREA_MARKED_CHAR +",
                          "ACTIVE_AREA_MARKER *", "AREAFIX_LIST_PART '(part #)'"}));
    twin.fs.MakeDirectories("/box/net");
    twin.fs.MakeDirectories("/box/lists");
    twin.fs.MakeDirectories("/box/logs");
    run.cfg.IniPath = "/box/varno.ini";
    run.Setting(NETMAIL_PATH) = "/box/net/";
    run.Setting(REJECTFILE_PATH) = "/box/logs/reject.txt";
    for (const char* address : {"2:240/1", "2:240/2"}) {
      const std::string n(1, address[6]);
      run.cfg.UplinkTable.push_back(UplinkEntry{address, "/box/lists/up" + n, "/box/up.fmt", ""});
    }
    run.cfg.UplinkCount = 2;
    for (size_t i = 0; i < replies.size(); ++i)
      twin.fs.PutFile("/box/net/" + std::to_string(i + 1) + ".msg", replies[i],
                      Twin::kStart - 100 + static_cast<long long>(i));
    FaultyFileSystem faulty(twin.fs);
    if (fail_at > 0) faulty.FailWrite(fail_at, ENOSPC);
    test::InstalledFileSystem in(&faulty);
    try {
      ScanNetmail(run);
    } catch (const RunError& e) {
      o.disk_full = e.number() == kErrDiskFull;
      o.what = e.what();
    }
    if (writes) *writes = faulty.writes();
    try {
      run.CloseRejectLines();
    } catch (const RunError&) {
    }
    o.handles = twin.fs.open_handles();
    std::string position;
    DeleteWorkingFiles(position, run.cfg);
  }
  o.lists = twin.fs.Files("/box/lists");
  return o;
}

// Replies of two uplinks in turn: parts added to a list that stays open,
// a head too long for memory before many areas, a start without areas
// that waits for its later part.
TEST(ScanFullDiskTest, EveryWriteFailsInTurn) {
  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) many.push_back("AREA" + std::to_string(i));
  const std::vector<std::string> replies = {
      Reply(0, {"A"}, "Area list", "2:240/1"),
      Reply(0, {"B"}, "Area list (part 2)", "2:240/1"),
      Reply(0, {"X"}, "Area list", "2:240/2"),
      Reply(2000, many, "Area list (part 3)", "2:240/1"),
      Reply(3, {"Y"}, "Area list (part 2)", "2:240/2"),
      Reply(2000, {}, "Area list", "2:240/1"),
      Reply(1, {"C"}, "Area list (part 2)", "2:240/1"),
  };
  long long writes = 0;
  const Outcome clean = ScanFailingAt(0, replies, &writes);
  ASSERT_TRUE(clean.what.empty()) << clean.what;
  for (long long n = 1; n <= writes; ++n) {
    SCOPED_TRACE(n);
    const Outcome o = ScanFailingAt(n, replies);
    EXPECT_TRUE(o.disk_full) << o.what;
    EXPECT_EQ(o.handles, 0u);
    EXPECT_EQ(o.lists, (std::map<std::string, std::string>{})) << o.what;
  }
}

}  // namespace
}  // namespace vk
