#include "converter/finish.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "common/host/cp437.h"
#include "common/host/error.h"
#include "common/host/process.h"
#include "converter/run.h"
#include "formats/stored_message.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A number too wide for its field is printed in full after a "%", so 1000 in "###.##" gives
// "%1000.00". Rounding follows the binary value: 2.25 in "##.#" is an exact tie and gives 2.2.
// When the values run out, the text stops before the first field left without one, so "## and ##"
// with one value ends after "and ".
TEST(FinishTest, TemplateFields) {
  struct Case {
    const char* tmpl;
    std::vector<double> values;
    std::string want;
  } cases[] = {
      {"###.##", {0.5}, "  0.50"},
      {"###.##", {0}, "  0.00"},
      {"###.##", {12.346}, " 12.35"},
      {"###.##", {999.99}, "999.99"},
      {"###.##", {1000}, "%1000.00"},
      {"###.##", {1234.5}, "%1234.50"},
      {"####", {7}, "   7"},
      {"####", {9999}, "9999"},
      {"####", {12345}, "%12345"},
      {"#####", {123456}, "%123456"},
      {"#####", {2.6}, "    3"},
      {"a #, b ##.# c", {1, 2.25}, "a 1, b  2.2 c"},
      {"Sek. ## Mails.", {3}, "Sek.  3 Mails."},
      {"## and ##", {1}, " 1 and "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpl);
    EXPECT_EQ(FormatTemplate(c.tmpl, c.values), c.want);
  }
}

// The last figure is elapsed * 1000 / lines: 1.5 seconds over 300 lines are 5.00 ms, and 2 seconds
// over 654321 lines round to 0.00. With no line read the shorter text is chosen, which has no
// quotient and so never divides by zero.
TEST(FinishTest, TimingLines) {
  struct Case {
    const char* label;
    double elapsed;
    int converted;
    long long lines;
    std::string want;
  } cases[] = {
      {"lines read", 1.5, 2, 300,
       "  1.50 Sek. zum Umwandeln von    2 Mails benötigt,   300 Zeilen,   5.00 ms/Zeile"},
      {"lines read, nothing converted", 0.02, 0, 40,
       "  0.02 Sek. zum Umwandeln von    0 Mails benötigt,    40 Zeilen,   0.50 ms/Zeile"},
      {"no line read", 0.25, 0, 0, "  0.25 Sek. zum lesen von    0 Mails benötigt."},
      {"1000 seconds and more", 1000, 0, 0, "%1000.00 Sek. zum lesen von    0 Mails benötigt."},
      {"wide counts", 2, 12345, 654321,
       "  2.00 Sek. zum Umwandeln von %12345 Mails benötigt, %654321 Zeilen,   0.00 ms/Zeile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TimingLine(c.elapsed, c.converted, c.lines), Cp(c.want));
  }
}

TEST(FinishTest, StampKeyAndMarkerPath) {
  // The key is two digits each of year, month, day, hour and minute. The seconds are dropped, so
  // 14:32:11 ends in 1432.
  EXPECT_EQ(StampKeyOf({1998, 3, 5, 14, 32, 11}), "9803051432");
  EXPECT_EQ(StampKeyOf({2000, 12, 31, 0, 0, 0}), "0012310000");
  EXPECT_EQ(StampKeyOf({2026, 1, 9, 23, 5, 0}), "2601092305");

  std::string out;
  Console console([&](std::string_view s) { out.append(s); }, false, true);
  ScriptedKeys keys;
  ConverterRun run(console, keys);
  struct Case {
    const char* reject;
    const char* marker;
  } cases[] = {
      {"C:\\FIDO\\REJECT.TXT", "C:\\FIDO\\varno.scn"},
      {"/var/spool/ftn/reject.txt", "/var/spool/ftn/varno.scn"},
      {"logs/reject.txt", "logs/varno.scn"},
      {"C:/fido/reject.txt", "C:/fido\\varno.scn"},
      {"reject.txt", "/varno.scn"},  // no directory part: "/" and the name
      {"C:REJECT.TXT", "\\varno.scn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reject);
    run.Setting(REJECTFILE_PATH) = c.reject;
    // The marker takes the place of the file name, and the separator before it is chosen anew: a
    // path with a drive letter gets a backslash even where it was written with slashes. A bare
    // "C:REJECT.TXT" loses its drive as well.
    EXPECT_EQ(LastScanMarker(run.cfg), c.marker);
  }
}

// A shell script that records its arguments, one per line, in `record`.
std::string MakeRecordingEditor(const TempDir& t, const std::string& record, int status = 0) {
  const std::string path = t / "editor.sh";
  // The script appends, so several calls add up in one record, and a test that wants a single
  // call's arguments must remove the record first. One line per argument makes a path that the
  // shell split in two show up as two lines.
  WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record +
                      "'\nexit " + std::to_string(status) + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

TEST(FinishTest, ShellQuotingTakesEveryCharacterLiterally) {
  TempDir t;
  const std::string record = t / "args.txt";
  const std::string editor = MakeRecordingEditor(t, record);
  const std::string paths[] = {
      "/tmp/plain.txt",
      "/tmp/with blank/rej.txt",
      "/tmp/it's/rej.txt",
      "/tmp/''/x",
      "/tmp/$(touch " + t.path() + "/pwned)/x",
      "/tmp/`touch " + t.path() + "/pwned`;x|y&z>w<v*?[a]{b,c}~!#\\\"\\n",
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p);
    std::remove(record.c_str());
    // The command goes through a real shell. Had it expanded the $(...) or the backquotes in a
    // path, touch would have made the file "pwned", which is looked for after the loop.
    EXPECT_EQ(RunShellCommand(EditorCommand(editor, p)), 0);
    EXPECT_EQ(ReadFile(record), p + "\n");
  }
  EXPECT_FALSE(test::Exists(t / "pwned"));
  // A quote cannot be escaped inside single quotes, so the quoted text is closed, an escaped quote
  // added and the text opened again.
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuote(""), "''");
  // The operator's EDITOR is a command line of his own: its words count.
  std::remove(record.c_str());
  // EditorCommand quotes the path but not the editor, so "-w" arrives as an argument of its own.
  // For the same reason a blank in the script's own path would split it.
  EXPECT_EQ(RunShellCommand(EditorCommand(editor + " -w", "/tmp/r.txt")), 0);
  EXPECT_EQ(ReadFile(record), "-w\n/tmp/r.txt\n");
}

TEST(FinishTest, ShellCommandStatus) {
  TempDir t;
  WriteFile(t / "not-executable", "#!/bin/sh\n");
  EXPECT_EQ(RunShellCommand("exit 0"), 0);
  EXPECT_EQ(RunShellCommand("exit 3"), 3);  // an editor that fails does not stop the run
  // The shell itself starts in both of these cases and reports the failure as exit status 127 or
  // 126. RunShellCommand turns those two into a RunError, while other exit statuses such as 3 come
  // back as values.
  EXPECT_THROW(RunShellCommand(t / "no-such-editor"), RunError);
  EXPECT_THROW(RunShellCommand(t / "not-executable"), RunError);
}

// The editor's end as the starter tells it, without starting anything: a
// signal counts as 128 + its number, a start that failed names the errno.
TEST(FinishTest, ShellCommandOutcomes) {
  struct Starter : CommandStarter {
    CommandOutcome outcome;
    std::string seen;
    CommandOutcome RunShell(const std::string& command) override {
      seen = command;
      return outcome;
    }
  } starter;
  struct Case {
    const char* label;
    // In order: whether a process was started, the errno if not, whether it exited by itself, its
    // exit status, and the signal that ended it. SIGTERM is 15, so the fourth case gives 128 + 15
    // = 143.
    CommandOutcome outcome;
    int want;  // -1: RunError
  } cases[] = {
      {"exit 0", {true, 0, true, 0, 0}, 0},
      {"exit 5", {true, 0, true, 5, 0}, 5},
      {"killed by SIGTERM", {true, 0, false, 0, 15}, 143},
      {"not found", {true, 0, true, 127, 0}, -1},
      {"not executable", {true, 0, true, 126, 0}, -1},
      {"no process", {false, EAGAIN, false, 0, 0}, -1},
  };
  // The starter is shared by the whole program, so the previous one is kept and put back after the
  // loop; otherwise later tests would call a local object that is gone.
  CommandStarter* before = InstallCommandStarter(&starter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    starter.outcome = c.outcome;
    if (c.want < 0) {
      EXPECT_THROW(RunShellCommand("ed 'r.txt'"), RunError);
    } else {
      EXPECT_EQ(RunShellCommand("ed 'r.txt'"), c.want);
    }
    EXPECT_EQ(starter.seen, "ed 'r.txt'");
  }
  InstallCommandStarter(before);
}

// A converter run at the end of its conversion, on a temporary mailbox.
struct EndOfRun {
  // The order of the members matters: record is built from t, and run from console and keys. The
  // console's callback holds this, so a copied EndOfRun would write into the text of the one it
  // was copied from.
  TempDir t;
  std::string out;
  Console console{[this](std::string_view s) { out.append(s); }, false, true};
  ScriptedKeys keys;
  ConverterRun run{console, keys};
  std::string record = t / "editor-args.txt";

  EndOfRun() {
    test::MakeDirs(t / "netmail");
    test::MakeDirs(t / "logs");
    run.Setting(NETMAIL_PATH) = t / "netmail/";
    run.Setting(REJECTFILE_PATH) = t / "logs/reject.txt";
    run.Setting(USERNAME) = "Hans Muster";
    // The "\r\r" line is deliberate: with the CR LF after it, it reads as three empty lines,
    // because a bare CR ends a line too. The report test relies on this.
    WriteFile(t / "logs/reject.txt", CrLf({"5 abgelehnt", "\r\r", " VARNO"}));
    // Starting the scan now keeps the elapsed time below one second, as the "0." in kShortTiming
    // requires.
    run.scan.ScanStart = SecondsSinceMidnight();
  }
  std::string Editor(int status = 0) { return MakeRecordingEditor(t, record, status); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> v;
    size_t a = 0;
    for (size_t b; (b = out.find('\n', a)) != std::string::npos; a = b + 1)
      v.push_back(out.substr(a, b - a));
    // A last piece without a line end counts as a line, so a prompt left open is seen as well.
    if (a < out.size()) v.push_back(out.substr(a));
    return v;
  }
};

const std::regex kShortTiming(R"(  0\.\d\d Sek\. zum lesen von    0 Mails benötigt\.)");
// Used with regex_match, so the marker must consist of exactly one line; an older line left in the
// file would fail the test.
const std::regex kMarker(R"(\d{10}\r\n)");

TEST(FinishTest, NothingConverted) {
  EndOfRun e;
  // The list, the report and the editor are all switched on, so the converted count of 0 alone
  // must hold them back.
  e.run.Setting(LIST_REJECTFILE) = "YES";
  e.run.Setting(GENERATE_NETMAIL) = "YES";
  e.run.Setting(EDITOR) = e.Editor();
  FinishRun(e.run);
  ASSERT_EQ(e.Lines().size(), 1u) << e.out;
  EXPECT_TRUE(std::regex_match(e.Lines()[0], kShortTiming)) << e.out;
  EXPECT_FALSE(test::Exists(e.t / "logs/reject.txt"));
  EXPECT_FALSE(test::Exists(e.record));              // no editor
  // Numbering starts at 2 in an empty directory, so 2 here means that no message was written.
  EXPECT_EQ(NextMessageNumber(e.t / "netmail"), 2);  // no report
  EXPECT_TRUE(std::regex_match(ReadFile(e.t / "logs/varno.scn"), kMarker));
  EXPECT_EQ(e.run.InternalPosition, "5.0.8");
}

TEST(FinishTest, LinesReadButNothingConverted) {
  EndOfRun e;
  e.run.scan.LinesRead = 40;
  WriteFile(e.t / "logs/varno.scn", "9001010000\r\nold\r\n");
  FinishRun(e.run);
  ASSERT_EQ(e.Lines().size(), 1u);
  EXPECT_TRUE(std::regex_match(
      e.Lines()[0],
      std::regex(
          R"(  0\.\d\d Sek\. zum Umwandeln von    0 Mails benötigt,    40 Zeilen,   0\.\d\d ms/Zeile)")))
      << e.out;
  EXPECT_FALSE(test::Exists(e.t / "logs/reject.txt"));
  EXPECT_TRUE(std::regex_match(ReadFile(e.t / "logs/varno.scn"), kMarker));
}

TEST(FinishTest, ElapsedTimeAcrossMidnight) {
  EndOfRun e;
  // Started one second before midnight, as the time of day counts.
  e.run.scan.ScanStart = SecondsSinceMidnight() + 86399;
  FinishRun(e.run);
  EXPECT_EQ(e.Lines().at(0), "  1.00 Sek. zum lesen von    0 Mails benötigt.");
}

TEST(FinishTest, ReportNetmail) {
  EndOfRun e;
  e.run.scan.ConvertedCount = 1;
  e.run.scan.LinesRead = 10;
  e.run.Setting(GENERATE_NETMAIL) = "yes";
  WriteFile(e.t / "netmail/1.msg", "highwater");
  WriteFile(e.t / "netmail/4.msg", "reply");
  FinishRun(e.run);
  EXPECT_EQ(e.run.InternalPosition, "6.0.0");
  // The new number is the highest one present plus one; the gap at 2 and 3 is not filled.
  const std::string msg = ReadFile(e.t / "netmail/5.msg");
  ASSERT_GT(msg.size(), kHeaderSize);
  EXPECT_EQ(msg.substr(0, 144),
            TextField("VARNO", 36) + TextField("Hans Muster", 36) + TextField("Reject-Liste", 72));
  EXPECT_TRUE(std::regex_match(msg.substr(144, 19),
                               std::regex(R"(\d\d [A-Z][a-z][a-z] \d\d  \d\d:\d\d:\d\d)")));
  // The fixed part runs on to offset 190, with the byte 0x80 at offset 186. The reject lines
  // follow, each ended by CR LF whatever ended it in the file, and a NUL closes the text.
  EXPECT_EQ(msg.substr(163), std::string(23, '\0') + "\x80" + std::string(3, '\0') +
                                 CrLf({"5 abgelehnt", "", "", "", " VARNO"}) +
                                 std::string(1, '\0'));
  EXPECT_TRUE(test::Exists(e.t / "logs/reject.txt"));  // kept when something was converted
  EXPECT_TRUE(std::regex_match(ReadFile(e.t / "logs/varno.scn"), kMarker));
}

TEST(FinishTest, ViewingTheRejectFile) {
  const std::string question = "Reject-Datei ansehen ? (J/N) ";
  const std::string sleeping = "Sleeping  5  seconds...(you may press a key)";
  struct Case {
    const char* label;
    const char* list;
    const char* wait;
    const char* keys;
    int converted;
    bool editor;
    std::vector<std::string> between;  // lines after the timing line
  } cases[] = {
      {"YES with trailing blanks", "YES  ", "", "", 1, true, {}},
      {"yes in lower case", " yes", "5", "", 1, true, {}},
      {"YES but nothing converted", "YES", "", "", 0, false, {}},
      {"ask, j ends the wait", "ask", "5", "j", 1, true, {question, sleeping}},
      {"ASK, J", "ASK", "5", "J", 1, true, {question, sleeping}},
      {"ask, another key", "ask", "5", "n", 1, false, {question, sleeping}},
      {"ask, no key", "ask", "5", "", 1, false, {question, sleeping}},
      {"ask without wait: a key typed before counts", "ask", "0", "j", 1, true, {question}},
      {"ask, WAIT_AFTER not a number", "ask", "bald", "", 1, false, {question}},
      {"ask but nothing converted", "ask", "5", "j", 0, false, {}},
      {"NO", "NO", "5", "j", 1, false, {}},
      {"empty", "", "5", "j", 1, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EndOfRun e;
    e.run.scan.ConvertedCount = c.converted;
    e.run.Setting(LIST_REJECTFILE) = c.list;
    // "bald" acts like a wait of 0: the question is asked, but no sleeping line appears.
    e.run.Setting(WAIT_AFTER) = c.wait;
    e.run.Setting(EDITOR) = e.Editor(c.editor ? 0 : 9);
    // The keys are queued before the run starts, so even with no wait the answer is already there
    // to be read.
    e.keys.PushText(c.keys);
    FinishRun(e.run);
    std::vector<std::string> lines = e.Lines();
    ASSERT_GE(lines.size(), 1u);
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.between);
    // The newline belongs to the record, not to the path: exactly one line shows that the editor
    // ran once with one argument. A record never made must read as empty.
    EXPECT_EQ(ReadFile(e.record), c.editor ? e.t / "logs/reject.txt\n" : "");
    EXPECT_TRUE(std::regex_match(ReadFile(e.t / "logs/varno.scn"), kMarker));
  }
}

// An operator used to an English keyboard answers "Y" or "y": yes, as "J".
TEST(FinishTest, ViewingTheRejectFileYesInBothLanguages) {
  for (const char* key : {"y", "Y", "j", "J", "n", "x"}) {
    SCOPED_TRACE(key);
    const bool yes = std::string("yYjJ").find(key) != std::string::npos;
    EndOfRun e;
    e.run.scan.ConvertedCount = 1;
    e.run.Setting(LIST_REJECTFILE) = "ASK";
    e.run.Setting(WAIT_AFTER) = "5";
    e.run.Setting(EDITOR) = e.Editor(yes ? 0 : 9);
    e.keys.PushText(key);
    FinishRun(e.run);
    EXPECT_EQ(ReadFile(e.record), yes ? e.t / "logs/reject.txt\n" : "");
  }
}

TEST(FinishTest, EditorFailures) {
  {
    SCOPED_TRACE("an editor that fails does not stop the run");
    EndOfRun e;
    e.run.scan.ConvertedCount = 1;
    e.run.Setting(LIST_REJECTFILE) = "YES";
    e.run.Setting(EDITOR) = e.Editor(4);
    FinishRun(e.run);
    // The marker is written after the editor has ended, so its presence shows that the run went
    // on.
    EXPECT_TRUE(test::Exists(e.t / "logs/varno.scn"));
  }
  for (const char* editor : {"/nonexistent/editor", "", "   "}) {
    SCOPED_TRACE(editor);
    EndOfRun e;
    e.run.scan.ConvertedCount = 1;
    e.run.Setting(LIST_REJECTFILE) = "YES";
    e.run.Setting(EDITOR) = editor;
    EXPECT_THROW(FinishRun(e.run), RunError);
    // The position stays at the step that threw, which tells a failed editor (5.0.7) from a failed
    // report (5.0.9).
    EXPECT_EQ(e.run.InternalPosition, "5.0.7");
    EXPECT_FALSE(test::Exists(e.t / "logs/varno.scn"));
  }
}

TEST(FinishTest, UnwritableDirectories) {
  {
    SCOPED_TRACE("netmail directory");
    EndOfRun e;
    e.run.scan.ConvertedCount = 1;
    e.run.Setting(GENERATE_NETMAIL) = "YES";
    // A plain file stands where the directory should be, so creating the message fails even for
    // root, whom permission bits would not stop.
    WriteFile(e.t / "file", "");
    e.run.Setting(NETMAIL_PATH) = e.t / "file/";
    EXPECT_THROW(FinishRun(e.run), RunError);
    EXPECT_EQ(e.run.InternalPosition, "5.0.9");
    // The report comes before the marker, so a failed report leaves no marker.
    EXPECT_FALSE(test::Exists(e.t / "logs/varno.scn"));
  }
  {
    SCOPED_TRACE("marker directory");
    EndOfRun e;
    // A directory under the marker's name cannot be opened for writing. The position is the same
    // as after a good run with nothing converted, so it is the exception that tells the two apart.
    test::MakeDirs(e.t / "logs/varno.scn");
    EXPECT_THROW(FinishRun(e.run), RunError);
    EXPECT_EQ(e.run.InternalPosition, "5.0.8");
  }
  {
    SCOPED_TRACE("reject file gone before the report");
    EndOfRun e;
    e.run.scan.ConvertedCount = 1;
    e.run.Setting(GENERATE_NETMAIL) = "YES";
    std::remove((e.t / "logs/reject.txt").c_str());
    EXPECT_THROW(FinishRun(e.run), RunError);
    EXPECT_EQ(e.run.InternalPosition, "5.0.9");
    // The number is still 2, so the failed report left no partial message in the netmail
    // directory.
    EXPECT_EQ(NextMessageNumber(e.t / "netmail"), 2);
  }
}

}  // namespace
}  // namespace vk
