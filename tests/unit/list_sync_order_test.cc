// The order in which the new list pieces reach the disk, on the in-memory
// twin: each piece's writing to the disk is started when it is complete,
// all pieces are synced after the last one is written, and the journal
// that names them is created only after every piece and every directory
// that holds one is synced. A sync that fails stops the run before the
// journal, with the old pieces in place.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/host/error.h"
#include "common/host/file_system.h"
#include "common/host/keys.h"
#include "converter/list_files.h"
#include "converter/replacement.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::CrLf;
using test::Twin;

// A file system over the twin that writes down, in order, the openings
// for writing, the writes, the writebacks started, the syncs and closings
// of handles (by the path they were opened for), the renames and the
// directories synced. Faults are injected as by its base.
class RecordingTwin : public FaultyFileSystem {
 public:
  struct Event {
    std::string op, path;
  };
  explicit RecordingTwin(FileSystem& twin) : FaultyFileSystem(twin) {}
  std::vector<Event> events;

  int OpenForWriting(const std::string& p, WriteMode mode) override {
    const int h = FaultyFileSystem::OpenForWriting(p, mode);
    if (h >= 0) {
      open_[h] = p;
      events.push_back({"open", p});
    }
    return h;
  }
  long long WriteBytes(int h, const char* bytes, size_t n) override {
    Note("write", h);
    return FaultyFileSystem::WriteBytes(h, bytes, n);
  }
  int StartWriteback(int h) override {
    Note("writeback", h);
    return FaultyFileSystem::StartWriteback(h);
  }
  int SyncHandle(int h) override {
    const int r = FaultyFileSystem::SyncHandle(h);
    if (r == 0) Note("sync", h);
    return r;
  }
  int CloseHandle(int h) override {
    Note("close", h);
    open_.erase(h);
    return FaultyFileSystem::CloseHandle(h);
  }
  int Rename(const std::string& from, const std::string& to) override {
    events.push_back({"rename", from + " -> " + to});
    return FaultyFileSystem::Rename(from, to);
  }
  int SyncDirectory(const std::string& p) override {
    const int r = FaultyFileSystem::SyncDirectory(p);
    if (r == 0) events.push_back({"syncdir", p});
    return r;
  }

 private:
  void Note(const char* op, int h) {
    if (open_.count(h) != 0) events.push_back({op, open_[h]});
  }
  std::map<int, std::string> open_;
};

std::vector<std::string> Areas(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("AREA" + std::to_string(i) + " Beschreibung");
  return lines;
}

// Two uplinks whose lists stand in two directories, with pieces of an
// earlier run, and a new list for each: 4 pieces and 2 pieces of LINESIZE
// 2.
struct Mailbox {
  explicit Mailbox(MemoryFileSystem& fs) : run(console, keys) {
    run.cfg.IniPath = "/box/varno.ini";
    run.Setting(REJECTFILE_PATH) = "/box/logs/reject.txt";
    run.Setting(LINESIZE) = "2";
    run.Setting(REPLACE_DESCRIPTION) = "NO";
    run.cfg.UplinkTable = {UplinkEntry{"2:240/1", "/box/lists/haupt", "haupt.fmt", ""},
                           UplinkEntry{"2:240/2", "/box/other/nachbar", "haupt.fmt", ""}};
    run.cfg.UplinkCount = 2;
    run.scan.ConvertedCount = 2;
    fs.MakeDirectories("/box/logs");
    fs.PutFile("/box/lists/haupt.001", CrLf({"ALT.001"}));
    fs.PutFile("/box/other/nachbar.001", CrLf({"NACHBAR.001"}));
    fs.PutFile("/box/lists/haupt.vrl", CrLf(Areas(7)));
    fs.PutFile("/box/other/nachbar.vrl", CrLf(Areas(3)));
  }
  // Writes the pieces and the journal that names them.
  void GenerateAndCommit() {
    ReplacementIndex index;
    LoadReplacementIndex(run.console, run.InternalPosition, run.cfg, run.scan, index);
    GenerateListPieces(run.console, run.InternalPosition, run.TableRow, run.format, run.cfg, index,
                       run.scan);
    CommitListPieces(run.scan, run.cfg, "", "");
  }
  Console console{[](std::string_view) {}, false, false};
  ScriptedKeys keys;
  ConverterRun run;
};

bool IsPiece(const std::string& path) {
  return path.find("/.haupt.0") != std::string::npos ||
         path.find("/.nachbar.0") != std::string::npos;
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

TEST(ListSyncOrderTest, NoJournalBeforeItsPiecesAreSynced) {
  Twin twin;
  Mailbox box(twin.fs);
  RecordingTwin r(twin.fs);
  {
    test::InstalledFileSystem in(&r);
    box.GenerateAndCommit();
  }
  const auto& ev = r.events;
  size_t journal = ev.size();
  for (size_t i = 0; i < ev.size() && journal == ev.size(); ++i)
    if (ev[i].op == "open" && ev[i].path.ends_with("/.varno.jrn.tmp")) journal = i;
  ASSERT_LT(journal, ev.size());

  std::vector<std::string> pieces;           // in the order they were made
  std::map<std::string, size_t> last_write;  // by piece
  std::map<std::string, size_t> writeback;   // by piece
  std::map<std::string, std::vector<size_t>> synced;
  std::map<std::string, size_t> closed;  // after its sync
  size_t last_piece_write = 0, first_piece_sync = ev.size(), last_piece_sync = 0;
  for (size_t i = 0; i < ev.size(); ++i) {
    const auto& e = ev[i];
    if (!IsPiece(e.path)) continue;
    if (e.op == "open") pieces.push_back(e.path);
    if (e.op == "write") last_write[e.path] = last_piece_write = i;
    if (e.op == "writeback") writeback[e.path] = i;
    if (e.op == "sync") {
      synced[e.path].push_back(i);
      first_piece_sync = std::min(first_piece_sync, i);
      last_piece_sync = i;
    }
    if (e.op == "close" && !synced[e.path].empty()) closed[e.path] = i;
  }
  ASSERT_EQ(pieces.size(), 6u);
  for (size_t k = 0; k < pieces.size(); ++k) {
    const std::string& p = pieces[k];
    SCOPED_TRACE(p);
    // Its writing to the disk started when it was complete, before the
    // next piece is made.
    ASSERT_EQ(writeback.count(p), 1u);
    EXPECT_GT(writeback[p], last_write[p]);
    if (k + 1 < pieces.size()) {
      size_t next_open = 0;
      for (size_t i = 0; i < ev.size(); ++i)
        if (ev[i].op == "open" && ev[i].path == pieces[k + 1]) next_open = i;
      EXPECT_LT(writeback[p], next_open);
    }
    // Synced once through its own handle, then closed, before the journal.
    ASSERT_EQ(synced[p].size(), 1u);
    EXPECT_GT(synced[p][0], writeback[p]);
    ASSERT_EQ(closed.count(p), 1u);
    EXPECT_LT(closed[p], journal);
  }
  // The syncs wait until the last piece is written.
  EXPECT_GT(first_piece_sync, last_piece_write);
  EXPECT_LT(last_piece_sync, journal);
  // Every directory that holds a new piece synced once after the pieces
  // and before the journal is created.
  std::set<std::string> dirs;
  for (const std::string& p : pieces) dirs.insert(DirectoryOf(p));
  EXPECT_EQ(dirs, (std::set<std::string>{"/box/lists", "/box/other"}));
  for (const std::string& d : dirs) {
    SCOPED_TRACE(d);
    int syncs = 0;
    for (size_t i = last_piece_sync + 1; i < journal; ++i)
      if (ev[i].op == "syncdir" && ev[i].path == d) ++syncs;
    EXPECT_EQ(syncs, 1);
  }
  // Nothing is renamed into place before the journal.
  for (size_t i = 0; i < journal; ++i) EXPECT_NE(ev[i].op, "rename") << ev[i].path;
}

// Every sync of a piece and of a piece's directory fails in turn: the run
// ends with the disk's error before any journal is written, every handle
// closed, the old pieces in place.
TEST(ListSyncOrderTest, AFailedDeferredSyncStopsBeforeTheJournal) {
  long long syncs = 0;
  {
    Twin twin;
    Mailbox box(twin.fs);
    RecordingTwin counting(twin.fs);
    test::InstalledFileSystem in(&counting);
    box.GenerateAndCommit();
    // The pieces', their directories' and the journal's own.
    syncs = counting.syncs();
  }
  ASSERT_EQ(syncs, 6 + 2 + 2);
  // The last two belong to the journal itself.
  for (long long n = 1; n <= syncs - 2; ++n) {
    SCOPED_TRACE("sync " + std::to_string(n));
    Twin twin;
    Mailbox box(twin.fs);
    RecordingTwin faulty(twin.fs);
    faulty.FailSync(n, EIO);
    int error = 0;
    {
      test::InstalledFileSystem in(&faulty);
      try {
        box.GenerateAndCommit();
      } catch (const RunError& e) {
        error = e.number();
      }
    }
    EXPECT_TRUE(faulty.fired());
    EXPECT_NE(error, 0);
    for (const auto& e : faulty.events) EXPECT_EQ(e.path.find("varno.jrn"), std::string::npos);
    EXPECT_FALSE(twin.fs.ReadBack("/box/logs/varno.jrn").has_value());
    EXPECT_EQ(twin.fs.ReadBack("/box/lists/haupt.001"), CrLf({"ALT.001"}));
    EXPECT_EQ(twin.fs.ReadBack("/box/other/nachbar.001"), CrLf({"NACHBAR.001"}));
    EXPECT_EQ(twin.fs.open_handles(), 0u);
  }
}

}  // namespace
}  // namespace vk
