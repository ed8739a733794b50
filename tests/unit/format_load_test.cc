// The format files are read and checked once, before the scan: a run whose
// format files change or vanish once the netmail is listed converts as if
// nothing had happened, without opening them again; and every fault a load
// can find stops the run at its set-up, as the load of a reply reports it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/host/error.h"
#include "common/host/keys.h"
#include "converter/format_file.h"
#include "converter/run.h"
#include "formats/config.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::CrLf;
namespace fs = std::filesystem;

// `text` with every digit written as "#": the run's time is left out of a
// comparison.
std::string WithoutTime(std::string text) {
  for (char& c : text)
    if (c >= '0' && c <= '9') c = '#';
  return text;
}

// Passes every operation to the twin. At the first listing of the netmail
// directory (the scan's start, after the set-up) it changes every format
// file of the mailbox as `change` says, and from then on it counts every
// opening, look-up and access check of a format file.
class FormatsChangedAtTheScan : public ForwardingFileSystem {
 public:
  using Change = std::function<void(MemoryFileSystem&, const std::string&)>;
  FormatsChangedAtTheScan(MemoryFileSystem& twin, Change change)
      : ForwardingFileSystem(twin), twin_(twin), change_(std::move(change)) {}

  int format_uses = 0;
  bool changed = false;

  int OpenForReading(const std::string& p) override {
    Note(p);
    return ForwardingFileSystem::OpenForReading(p);
  }
  int LookUpEntry(const std::string& p, bool follow, EntryInfo& info) override {
    Note(p);
    return ForwardingFileSystem::LookUpEntry(p, follow, info);
  }
  int CheckAccess(const std::string& p, Access access) override {
    Note(p);
    return ForwardingFileSystem::CheckAccess(p, access);
  }
  int ListDirectory(const std::string& p, std::vector<std::string>& names) override {
    Listed(p);
    return ForwardingFileSystem::ListDirectory(p, names);
  }
  int ListEntries(const std::string& p, const std::function<bool(const std::string&)>& wanted,
                  std::vector<ListedEntry>& out) override {
    Listed(p);
    return ForwardingFileSystem::ListEntries(p, wanted, out);
  }

 private:
  void Note(const std::string& p) {
    if (changed && p.ends_with(".fmt")) ++format_uses;
  }
  void Listed(const std::string& p) {
    if (changed || p.find("netmail") == std::string::npos) return;
    changed = true;
    if (!change_) return;
    for (const auto& [path, bytes] : twin_.Files("/box/formats")) change_(twin_, path);
  }
  MemoryFileSystem& twin_;
  Change change_;
};

struct Outcome {
  int status = -1;
  std::string screen;
  std::map<std::string, std::string> files;
  int format_uses = 0;
  bool changed = false;
};

// The example mailbox under /box on a twin, the twin's current directory.
class ExampleMailbox {
 public:
  ExampleMailbox() {
    const std::string examples = std::string(VK_SOURCE_DIR) + "/examples";
    for (const auto& e : fs::recursive_directory_iterator(examples))
      if (e.is_regular_file())
        twin_.fs.PutFile("/box" + e.path().string().substr(examples.size()),
                         test::ReadFile(e.path().string()));
    twin_.fs.SetCurrentDirectory("/box");
  }
  MemoryFileSystem& fs() { return twin_.fs; }

  // A whole run of varno in-process with `command_line`, its format files
  // changed at the scan's start by `change` (none: null). The lists, the
  // reject file and the netmail, the screen too, are taken without the
  // time.
  Outcome Run(const std::string& command_line,
              const FormatsChangedAtTheScan::Change& change = nullptr) {
    test::TempDir stand;  // the process stands in an empty directory of the disk
    const fs::path before = fs::current_path();
    Outcome o;
    FormatsChangedAtTheScan changing(twin_.fs, change);
    {
      test::InstalledFileSystem installed(&changing);
      fs::current_path(stand.path());
      Console console([&o](std::string_view s) { o.screen.append(s); }, false, true);
      ScriptedKeys keys;
      {
        ConverterRun run(console, keys);
        o.status = RunConverterHandled(run, command_line);
      }
      console.Flush();
      fs::current_path(before);
    }
    o.format_uses = changing.format_uses;
    o.changed = changing.changed;
    for (const auto& [path, bytes] : twin_.fs.Files("/box"))
      if (path.starts_with("/box/lists/") || path == "/box/reject.txt" ||
          path.starts_with("/box/netmail/"))
        o.files[path] = WithoutTime(bytes);
    o.screen = WithoutTime(o.screen);
    return o;
  }

 private:
  test::Twin twin_;
};

Outcome RunExampleMailbox(const FormatsChangedAtTheScan::Change& change) {
  ExampleMailbox box;
  return box.Run("/box/varno.ini", change);
}

TEST(FormatLoadTest, FormatFilesChangedAfterTheSetUpLeaveTheRunAsItWas) {
  const Outcome unchanged = RunExampleMailbox(nullptr);
  ASSERT_EQ(unchanged.status, 0) << unchanged.screen;
  ASSERT_TRUE(unchanged.changed);
  EXPECT_EQ(unchanged.format_uses, 0);
  ASSERT_TRUE(unchanged.files.contains("/box/lists/haupt.001"));

  const struct {
    const char* label;
    FormatsChangedAtTheScan::Change change;
  } cases[] = {
      {"removed", [](MemoryFileSystem& twin, const std::string& p) { twin.Remove(p); }},
      {"an unknown key and other columns",
       [](MemoryFileSystem& twin, const std::string& p) {
         twin.PutFile(p, CrLf({"[Settings]", "NO_SUCH_KEY 1", "AREA_DEF_DESCRIPTION_COLUMN 5",
                               "AREAFIX_ID Nobody", "[Ignore]", ""}));
       }},
      {"content before the first section",
       [](MemoryFileSystem& twin, const std::string& p) {
         twin.PutFile(p, "x\r\n[Settings]\r\n");
       }},
      {"a pattern that does not compile",
       [](MemoryFileSystem& twin, const std::string& p) {
         twin.PutFile(p, CrLf({"[Settings]", "AREA_LINE_PATTERN '^(?<name>[^ ]+'"}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome o = RunExampleMailbox(c.change);
    EXPECT_EQ(o.status, 0) << o.screen;
    EXPECT_TRUE(o.changed);
    EXPECT_EQ(o.format_uses, 0);
    EXPECT_EQ(o.screen, unchanged.screen);
    EXPECT_EQ(o.files.size(), unchanged.files.size());
    for (const auto& [path, bytes] : unchanged.files) EXPECT_EQ(o.files[path], bytes) << path;
  }
}

// The cross-check alone reads the format files once before it starts and
// tells a file's fault at the first list piece that needs it, after the
// pieces before it were checked, as when it loaded the file there: an
// uplink without pieces needs none.
TEST(FormatLoadTest, TheCrossCheckTellsAFormatFaultAtThePieceThatNeedsIt) {
  const struct {
    const char* label;
    const char* file;  // of the example mailbox, below formats/
    bool broken;       // else removed
    int status;
    std::string report;
  } cases[] = {
      {"missing, with pieces", "sonder.fmt", false, 1,
       "FormatFile: formats\\sonder.fmt not found!"},
      {"a broken pattern, with pieces", "sonder.fmt", true, 2,
       "Muster AREA_LINE_PATTERN: missing closing parenthesis (Offset"},
      {"missing, without pieces", "leer.fmt", false, 0, ""},
      {"a broken pattern, without pieces", "leer.fmt", true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExampleMailbox box;
    // An uplink that never sent a list, before the subscribed list's entry.
    std::string ini = *box.fs().ReadBack("/box/varno.ini");
    const std::string linked = "Linked lists\\bestellt";
    ini.insert(ini.find(linked), "2:240/77 lists\\leer formats\\leer.fmt Leer\r\n");
    box.fs().PutFile("/box/varno.ini", ini);
    box.fs().PutFile("/box/formats/leer.fmt", CrLf({"[Settings]", "AREAFIX_ID Nobody"}));
    ASSERT_EQ(box.Run("/box/varno.ini").status, 0);
    ASSERT_TRUE(box.fs().ReadBack("/box/lists/sonder.001"));
    const std::string path = std::string("/box/formats/") + c.file;
    if (c.broken) {
      std::string bytes = *box.fs().ReadBack(path);
      const std::string settings = "[Settings]\r\n";
      bytes.insert(bytes.find(settings) + settings.size(),
                   "AREA_LINE_PATTERN '^(?<name>[^ ]+'\r\n");
      box.fs().PutFile(path, bytes);
    } else {
      box.fs().Remove(path);
    }
    const Outcome o = box.Run("/X");
    EXPECT_EQ(o.status, c.status) << o.screen;
    const size_t heading = o.screen.find("Bestellt aber nicht erhalten");
    ASSERT_NE(heading, std::string::npos) << o.screen;
    if (!c.report.empty()) {
      EXPECT_NE(o.screen.find(c.report, heading), std::string::npos) << o.screen;
    }
    EXPECT_EQ(o.screen.find("Hoppla!") != std::string::npos, c.broken && c.status != 0);
  }
}

// A run's configuration on a twin: the uplinks' format files /box/<name>.
struct Box {
  test::Twin twin;
  std::string screen;
  Console console{[this](std::string_view s) { screen.append(s); }, false, false};
  ScriptedKeys keys;
  ConverterRun run{console, keys};

  explicit Box(const std::vector<std::string>& formats) {
    for (size_t i = 0; i < formats.size(); ++i)
      run.cfg.UplinkTable.push_back(UplinkEntry{"2:240/" + std::to_string(i + 1),
                                                "/box/lists/up" + std::to_string(i + 1),
                                                "/box/" + formats[i], ""});
    run.cfg.UplinkCount = static_cast<int>(formats.size());
  }
};

// How a load ended: the exit status of an orderly end, the number of a
// run-time failure, or neither.
struct Stop {
  int status = -1;
  int error = 0;
  std::string screen;
  bool operator==(const Stop&) const = default;
};

Stop StopOf(Box& b, const std::function<void()>& load) {
  Stop s;
  try {
    load();
  } catch (const ProgramEnd& e) {
    s.status = e.status;
  } catch (const RunError& e) {
    s.error = e.number();
  }
  s.screen = b.screen;
  return s;
}

TEST(FormatLoadTest, EveryFaultOfALoadStopsTheSetUpAsAReplyWouldHaveStopped) {
  std::vector<std::string> long_section = {"[Settings]", "AREAFIX_ID Areafix", "[Ignore]"};
  for (int i = 0; i < kSectionLines + 1; ++i) long_section.push_back("I" + std::to_string(i));
  const struct {
    const char* label;
    std::string bytes;  // empty: no file
  } cases[] = {
      {"missing", ""},
      {"content before the first section", CrLf({"AREAFIX_ID x", "[Settings]"})},
      {"a section of 51 lines", CrLf(long_section)},
      {"an unknown key", CrLf({"[Settings]", "AREAFIX_ID x", "NO_SUCH_KEY 1"})},
      {"a pattern that does not compile",
       CrLf({"[Settings]", "AREAFIX_ID x", "AREA_LINE_PATTERN '^(?<name>[^ ]+'"})},
      {"a pattern without its group", CrLf({"[Settings]", "REST_LINE_PATTERN '^ +(?<rest>.*)'"})},
  };
  const std::string good = CrLf({"[Settings]", "AREAFIX_ID Areafix", "ACTIVE_AREA_MARKER *"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The broken file is the second uplink's, which sent no reply.
    Box at_setup({"good.fmt", "bad.fmt"});
    at_setup.twin.fs.PutFile("/box/good.fmt", good);
    if (!c.bytes.empty()) at_setup.twin.fs.PutFile("/box/bad.fmt", c.bytes);
    const Stop setup = StopOf(
        at_setup, [&] { LoadFormatFiles(at_setup.run.format, at_setup.run.cfg, at_setup.run.io); });
    EXPECT_TRUE(setup.status == 2 || setup.error != 0) << setup.screen;
    // Nothing of the format state is written by the set-up's load.
    EXPECT_EQ(at_setup.run.format.Format.values, FormatSettings{}.values);
    EXPECT_EQ(at_setup.run.cfg.Sections.at(kSlotSettings, 1).field1, "");
    EXPECT_TRUE(at_setup.run.format.Patterns.area.empty());

    Box at_reply({"good.fmt", "bad.fmt"});
    at_reply.twin.fs.PutFile("/box/good.fmt", good);
    if (!c.bytes.empty()) at_reply.twin.fs.PutFile("/box/bad.fmt", c.bytes);
    at_reply.run.format.CurrentUplink = 2;
    const Stop reply = StopOf(
        at_reply, [&] { ReadFormatFile(at_reply.run.format, at_reply.run.cfg, at_reply.run.io); });
    EXPECT_EQ(setup, reply);
  }
}

// What the set-up loaded is what every reply applies: the loaded value is
// taken again, whatever became of the file, and one that could not be
// loaded is not applied at all.
TEST(FormatLoadTest, AReplyAppliesWhatTheSetUpLoaded) {
  Box b({"a.fmt", "b.fmt"});
  b.twin.fs.PutFile("/box/a.fmt", CrLf({"[Settings]", "ACTIVE_AREA_MARKER *",
                                        "AREA_LINE_PATTERN '^(?<name>\\S+)'", "[Ignore]", "A1"}));
  b.twin.fs.PutFile("/box/b.fmt", CrLf({"[Settings]", "ACTIVE_AREA_MARKER #"}));
  LoadFormatFiles(b.run.format, b.run.cfg, b.run.io);
  b.twin.fs.PutFile("/box/a.fmt", CrLf({"[Settings]", "ACTIVE_AREA_MARKER ~"}));
  b.twin.fs.Remove("/box/b.fmt");
  std::string last;
  for (int uplink : {1, 2, 2, 1}) {
    SCOPED_TRACE(uplink);
    b.run.format.CurrentUplink = uplink;
    ApplyFormatInSequence(LoadedFormatFor(b.run.format, b.run.cfg), b.run.format, b.run.cfg, last);
    EXPECT_EQ(b.run.format.Format[kActiveAreaMarker], uplink == 1 ? "*" : "#");
    EXPECT_EQ(b.run.format.Patterns.area.empty(), uplink == 2);
    EXPECT_EQ(b.run.cfg.Sections.at(kSlotIgnore, 1).field1, "A1");
  }
  EXPECT_EQ(b.screen, "");

  b.run.cfg.UplinkTable.push_back(UplinkEntry{"2:240/3", "/box/lists/up3", "/box/none.fmt", ""});
  b.run.cfg.UplinkCount = 3;
  b.run.format.CurrentUplink = 3;
  EXPECT_THROW(LoadedFormatFor(b.run.format, b.run.cfg), RunError);
  EXPECT_EQ(b.screen, "");
}

}  // namespace
}  // namespace vk
