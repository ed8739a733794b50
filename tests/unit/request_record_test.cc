#include "manager/request_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/file_system.h"
#include "formats/config.h"
#include "manager/area_table.h"
#include "manager/state.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::TempDir;

// Noon is the default, which the record file test relies on for its "12:00:00".
LocalTime At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  return LocalTime{year, month, day, hour, minute, second};
}

TEST(RequestRecord, Lines) {
  struct Case {
    const char* name;
    std::string line;
    bool ok;
    OpenRequest want;
  } cases[] = {
      {"subscribe",
       "2:240/5 + 2026-12-21 03:15:09 FIDO.ECHO",
       true,
       {"2:240/5", "FIDO.ECHO", kActionSubscribe, At(2026, 12, 21, 3, 15, 9)}},
      {"rescan, blanks between the words",
       "2:240/10  &  2026-01-02 23:59:59   BBB.ONE",
       true,
       {"2:240/10", "BBB.ONE", kActionRescan, At(2026, 1, 2, 23, 59, 59)}},
      {"unsubscribe",
       "2:2432/200.1 - 2025-06-30 00:00:00 X",
       true,
       {"2:2432/200.1", "X", kActionUnsubscribe, At(2025, 6, 30, 0, 0, 0)}},
      {"no action mark", "2:240/5 * 2026-12-21 03:15:09 FIDO.ECHO", false, {}},
      {"no area", "2:240/5 + 2026-12-21 03:15:09", false, {}},
      {"a date that is none", "2:240/5 + 2026-13-21 03:15:09 FIDO.ECHO", false, {}},
      {"a time with more", "2:240/5 + 2026-12-21 03:15:09x FIDO.ECHO", false, {}},
      {"empty", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenRequest got;
    ASSERT_EQ(ParseRequestLine(c.line, got), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(got.Uplink, c.want.Uplink);
    EXPECT_EQ(got.Area, c.want.Area);
    EXPECT_EQ(got.Action, c.want.Action);
    // The time is compared through the text, which also shows that the extra blanks of the rescan
    // case shrink to one.
    EXPECT_EQ(RequestLine(got), RequestLine(c.want));
    OpenRequest again;
    ASSERT_TRUE(ParseRequestLine(RequestLine(got), again));
    EXPECT_EQ(RequestLine(again), RequestLine(got));
  }
  // The loop compares RequestLine with its own results; this literal fixes the layout: & for a
  // rescan and two digits for month, day and time parts.
  EXPECT_EQ(RequestLine({"2:240/5", "FIDO.ECHO", kActionRescan, At(2026, 2, 3, 4, 5, 6)}),
            "2:240/5 & 2026-02-03 04:05:06 FIDO.ECHO");
}

// A request of the uplink's area list: the mark "%" and the word "%LIST"
// in the area's place; it shows on no list line.
TEST(RequestRecord, ListRequestLine) {
  const OpenRequest list{"2:240/5", kListRequestArea, kListRequest, At(2026, 2, 3, 4, 5, 6)};
  EXPECT_EQ(RequestLine(list), "2:240/5 % 2026-02-03 04:05:06 %LIST");
  OpenRequest got;
  ASSERT_TRUE(ParseRequestLine(RequestLine(list), got));
  EXPECT_EQ(got.Action, kListRequest);
  EXPECT_EQ(got.Area, "%LIST");
  EXPECT_FALSE(ParseRequestLine("2:240/5 % 2026-02-03 04:05:06 FIDO.ECHO", got));
}

TEST(RequestRecord, FileBesideTheListsWrittenReadAndRemoved) {
  struct Case {
    const char* list;
    const char* record;
  } paths[] = {{"lists/LINKED.001", "lists/kesta.anf"},
               {"C:\\FIDO\\LISTS\\BESTELLT.001", "C:\\FIDO\\LISTS\\kesta.anf"},
               {"/var/ftn/linked.001", "/var/ftn/kesta.anf"},
               {"LINKED.001", "kesta.anf"}};
  for (const Case& c : paths) {
    SCOPED_TRACE(c.list);
    // The part up to the last slash or backslash stays and the name after it is replaced, so a
    // list without a directory gives the bare "kesta.anf".
    EXPECT_EQ(RequestRecordPath(c.list), c.record);
  }

  TempDir t;
  const std::string file = t / "kesta.anf";
  EXPECT_TRUE(ReadRequestRecord(file).empty());  // no file: no requests
  // The second request is the older one: the file keeps the given order and does not sort by time.
  const std::vector<OpenRequest> two = {
      {"2:240/5", "FIDO.ECHO", kActionSubscribe, At(2026, 12, 21)},
      {"2:240/6", "BBB.TWO", kActionUnsubscribe, At(2026, 12, 20)}};
  WriteRequestRecord(file, two);
  EXPECT_EQ(test::ReadFile(file),
            "2:240/5 + 2026-12-21 12:00:00 FIDO.ECHO\r\n2:240/6 - 2026-12-20 12:00:00 BBB.TWO\r\n");
  // A line that is not a request is passed over.
  test::WriteFile(file, test::ReadFile(file) + "kaputt\r\n");
  const std::vector<OpenRequest> read = ReadRequestRecord(file);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(RequestLine(read[1]), RequestLine(two[1]));
  // An empty vector removes the file, and a missing file reads back as no requests.
  WriteRequestRecord(file, {});
  EXPECT_FALSE(test::Exists(file));
  // A record that cannot be written says so.
  EXPECT_THROW(WriteRequestRecord(t / "missing/kesta.anf", two), RunError);
}

TEST(RequestRecord, SettledByTheNextListAndAged) {
  const LocalTime asked = At(2026, 12, 1, 10, 0, 0);
  struct Case {
    const char* name;
    long long piece_after;  // seconds of the uplink's newest piece after the request; 0 none
    LocalTime now;
    int days;
    bool open, no_answer;
  } cases[] = {
      {"no list since", -3600, At(2026, 12, 2), 14, true, false},
      {"a list one second later", 1, At(2026, 12, 2), 14, false, false},
      {"a list of the same second", 0, At(2026, 12, 2), 14, true, false},
      {"14 days exactly", -1, At(2026, 12, 15, 10, 0, 0), 14, true, false},
      {"more than 14 days", -1, At(2026, 12, 15, 10, 0, 1), 14, true, true},
      {"three days set", -1, At(2026, 12, 5), 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OpenRequest> requests = {{"2:240/5", "FIDO.ECHO", kActionSubscribe, asked},
                                         {"2:240/6", "BBB.ONE", kActionSubscribe, asked}};
    // The piece must be strictly newer than the request to settle it: +1 second drops the request,
    // 0 or less keeps it.
    const std::time_t piece = LocalSeconds(asked) + c.piece_after;
    // The age limit is exclusive: 14 days after 1 December 10:00:00 is 15 December 10:00:00, which
    // is not yet flagged; one second later is. An overdue request is flagged but kept, and the
    // result is true when a request was dropped.
    const bool dropped = SettleRequests(
        requests,
        [&](const std::string& uplink) { return uplink == "2:240/5" ? piece : std::time_t{0}; },
        c.now, c.days);
    EXPECT_EQ(dropped, !c.open);
    // The other uplink has no list at all: its request stays.
    ASSERT_EQ(requests.size(), c.open ? 2u : 1u);
    EXPECT_EQ(requests.back().Uplink, "2:240/6");
    EXPECT_EQ(requests.front().NoAnswer, c.no_answer);
  }
}

TEST(RequestRecord, DaysSetting) {
  struct Case {
    const char* value;
    int days;
  } cases[] = {{"", 14}, {"7", 7}, {" 30 ", 30}, {"0", 14}, {"zwei", 14}, {"-3", 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Configuration cfg;
    cfg.Setting(REQUEST_DAYS) = c.value;
    // Blanks around the number are accepted; zero, a negative number, a word and an empty value
    // fall back to 14.
    EXPECT_EQ(RequestDays(cfg), c.days);
  }

  // The key is one of the configuration's keys, for both programs.
  TempDir t;
  test::WriteFile(t / "varno.ini", test::CrLf({"[Summary]", "REQUEST_DAYS 21"}));
  std::string out;
  Console console{[&out](std::string_view s) { out.append(s); }, false, false};
  ScriptedKeys keys;
  // A new Configuration for each program keeps the first one's value from hiding a failure of the
  // second; `out` collects what either reader prints and must stay empty.
  for (ReaderProgram p : {ReaderProgram::kManager, ReaderProgram::kConverter}) {
    Configuration cfg;
    cfg.IniPath = t / "varno.ini";
    ReaderIo io{console, keys, p};
    if (p == ReaderProgram::kManager)
      ReadConfiguration(cfg, io);
    else
      ReadIniFile(cfg, io);
    EXPECT_EQ(cfg.Setting(REQUEST_DAYS), "21");
  }
  EXPECT_EQ(out, "");
}

// A manager on the lists in `dir` (their subscribed-areas list there),
// with the record as it found it at its start.
struct RecordingManager {
  Configuration cfg;
  std::string list;
  ManagerRequests requests;
  explicit RecordingManager(const std::string& dir) {
    cfg.UplinkTable = {{"2:240/5", dir + "/UP1", "", "X"}, {"Linked", dir + "/LINKED", "", "B"}};
    cfg.UplinkCount = 2;
    list = dir + "/LINKED.001";
    LoadRequestRecord(requests, cfg, list, At(2026, 12, 21));
  }
  void Record(const std::vector<OpenRequest>& sent) { RecordRequests(requests, cfg, list, sent); }
};

std::string Lines(const std::vector<OpenRequest>& requests) {
  std::string text;
  for (const OpenRequest& r : requests) text += RequestLine(r) + "\r\n";
  return text;
}

// Two managers open on the same lists: each one's requests are added to
// the record as it is on disk, so that neither forgets the other's, in
// whatever order they write; each shows the other's requests after its
// own next write.
TEST(RequestRecord, TwoManagersKeepEachOthersRequests) {
  const OpenRequest a1{"2:240/5", "AAA.ONE", kActionSubscribe, At(2026, 12, 21, 10)};
  const OpenRequest b1{"2:240/6", "BBB.ONE", kActionUnsubscribe, At(2026, 12, 21, 11)};
  const OpenRequest a2{"2:240/5", "AAA.TWO", kActionRescan, At(2026, 12, 21, 12)};
  const OpenRequest b2{"2:240/5", "AAA.ONE", kActionUnsubscribe, At(2026, 12, 21, 13)};
  struct Case {
    const char* label;
    std::vector<std::pair<char, OpenRequest>> writes;
    std::vector<OpenRequest> record;
  } cases[] = {
      {"first one then the other", {{'A', a1}, {'B', b1}}, {a1, b1}},
      {"the other first", {{'B', b1}, {'A', a1}}, {b1, a1}},
      {"taking turns", {{'A', a1}, {'B', b1}, {'A', a2}}, {a1, b1, a2}},
      {"the same area asked again by the other", {{'A', a1}, {'B', b1}, {'B', b2}}, {b1, b2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    const std::string file = t / "kesta.anf";
    RecordingManager a(t.path()), b(t.path());
    for (const auto& [who, r] : c.writes) (who == 'A' ? a : b).Record({r});
    EXPECT_EQ(test::ReadFile(file), Lines(c.record));
    const RecordingManager& last = c.writes.back().first == 'A' ? a : b;
    EXPECT_EQ(Lines(last.requests.Requests), Lines(c.record));
    // Only the record and its lock: no aside file stays.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(t.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".kesta.anf.lck", "kesta.anf"}));
  }
}

// A full disk or a broken one while the record is updated leaves it as it
// was, byte for byte, never empty, and says so: every write and every sync
// of the update fails in turn.
TEST(RequestRecord, AFailedUpdateKeepsTheRecord) {
  const std::string old =
      "2:240/5 + 2026-12-01 12:00:00 AAA.ONE\r\n2:240/6 - 2026-12-02 12:00:00 BBB.ONE\r\n";
  const OpenRequest sent{"2:240/5", "AAA.TWO", kActionSubscribe, At(2026, 12, 21, 10)};
  struct Fault {
    const char* label;
    bool sync;
    int err;
  } faults[] = {{"disk full", false, ENOSPC}, {"a broken disk", false, EIO}, {"a sync", true, EIO}};
  for (const Fault& f : faults) {
    for (long long n = 1;; ++n) {
      SCOPED_TRACE(std::string(f.label) + " at " + std::to_string(n));
      TempDir t;
      const std::string file = t / "kesta.anf";
      test::WriteFile(file, old);
      RecordingManager m(t.path());
      FaultyFileSystem faulty(HostFileSystem());
      if (f.sync)
        faulty.FailSync(n, f.err);
      else
        faulty.FailWrite(n, f.err);
      bool failed = false;
      {
        test::InstalledFileSystem installed(&faulty);
        try {
          m.Record({sent});
        } catch (const RunError&) {
          failed = true;
        }
      }
      // Either the update is reported failed and the record is the old
      // one, or it is in place (a directory sync after the rename).
      EXPECT_EQ(test::ReadFile(file), failed ? old : old + RequestLine(sent) + "\r\n");
      if (!faulty.fired()) {
        EXPECT_FALSE(failed);
        break;
      }
      for (const auto& e : std::filesystem::directory_iterator(t.path()))
        EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    }
  }
}

// The record is updated under its lock: while another holds it, nothing
// is written (the twin cannot wait and says so at once).
TEST(RequestRecord, UpdatedOnlyUnderTheLock) {
  test::Twin twin;
  twin.fs.MakeDirectories("/box/lists");
  const std::string old = "2:240/5 + 2026-12-01 12:00:00 AAA.ONE\r\n";
  twin.fs.PutFile("/box/lists/kesta.anf", old);
  RecordingManager m("/box/lists");
  FileLock other;
  ASSERT_TRUE(other.TryLock("/box/lists/.kesta.anf.lck"));
  const OpenRequest sent{"2:240/5", "AAA.TWO", kActionSubscribe, At(2026, 12, 21, 10)};
  EXPECT_THROW(m.Record({sent}), RunError);
  EXPECT_EQ(twin.fs.ReadBack("/box/lists/kesta.anf"), old);
}

}  // namespace
}  // namespace vk
