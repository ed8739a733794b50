// A whole varno run on the example mailbox under an English locale: the
// console speaks English, the questions ask (Y/N) and take Y, and every
// file the run writes (list pieces, reject file with the cross-check's
// lists, report netmail, marker) is byte for byte what the same run writes
// under German.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/example_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunWithTerminal;
using test::ShellQuote;
using test::TempDir;
using test::WriteFile;

const std::string kBuild = VK_BUILD_DIR;
const std::string kCatalogue =
    kBuild + "/locale/en/LC_MESSAGES/" + std::string(VK_TEXT_DOMAIN) + ".mo";

// varno with `env` as its only language variables.
std::string VarnoIn(const std::string& env) {
  return "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG LC_CTYPE=C.UTF-8 " + env + " " +
         ShellQuote(kBuild + "/varno");
}

// The example mailbox in `dir`, its stored messages with the times of
// `times_from` (the same mailbox copied before) so that two copies select
// and record the same messages. The run asks for the reject file and the
// cross-check; the editor notes the mailbox it was called in beside it.
void MakeAskingMailbox(const std::string& dir, const std::string& editor,
                       const std::string& times_from) {
  fs::copy(test::kExamples, dir, fs::copy_options::recursive);
  std::string ini = ReadFile(dir + "/varno.ini");
  for (const auto& [from, to] :
       std::map<std::string, std::string>{{"WAIT_AFTER 0\r\n", "WAIT_AFTER 3\r\n"},
                                          {"LIST_REJECTFILE NO\r\n", "LIST_REJECTFILE ASK\r\n"},
                                          {"EDITOR less\r\n", "EDITOR " + editor + "\r\n"}}) {
    const size_t at = ini.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ini.replace(at, from.size(), to);
  }
  WriteFile(dir + "/varno.ini", ini);
  if (times_from.empty()) return;
  for (const auto& e : fs::recursive_directory_iterator(times_from)) {
    const fs::path twin = dir / fs::relative(e.path(), times_from);
    fs::last_write_time(twin, fs::last_write_time(e.path()));
  }
}

// Every file under `dir` by its path below it, with what depends on the
// moment of the run made the same: the summary's date and time, the report
// netmail's date field, and the marker's stamps.
std::map<std::string, std::string> WrittenFiles(const std::string& dir) {
  static const std::regex kSummaryStamp(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d)");
  static const std::regex kMessageDate(
      R"(\d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d  \d\d:\d\d:\d\d)");
  static const std::regex kMarkerStamps(R"(^\d{10}\r\nVARNO-LASTSCAN \d{10} \d+\r\n)");
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string bytes = ReadFile(e.path().string());
    bytes = std::regex_replace(bytes, kSummaryStamp, "<stamp>");
    bytes = std::regex_replace(bytes, kMessageDate, "<date>");
    bytes = std::regex_replace(bytes, kMarkerStamps, "<marker>\r\n");
    files[fs::relative(e.path(), dir).string()] = bytes;
  }
  return files;
}

class VarnoEnglishRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::Exists(kCatalogue)) GTEST_SKIP() << "no catalogue " << kCatalogue << " (no msgfmt?)";
    editor_ = t_ / "editor.sh";
    WriteFile(editor_, "#!/bin/sh\necho \"$1\" > ../\"$(basename \"$PWD\")\".editor\n");
    chmod(editor_.c_str(), 0755);
  }
  TempDir t_;
  std::string editor_;
};

TEST_F(VarnoEnglishRunTest, ExampleMailboxInEnglishWritesTheFilesOfGerman) {
  MakeAskingMailbox(t_ / "de", editor_, "");
  MakeAskingMailbox(t_ / "en", editor_, t_ / "de");
  const auto german = RunWithTerminal(t_ / "de", test::kVarno + " varno.ini", "jj");
  ASSERT_EQ(german.status, 0) << german.out << german.err;
  const auto english = RunWithTerminal(t_ / "en", VarnoIn("LANG=en_US.UTF-8") + " varno.ini", "yy");
  ASSERT_EQ(english.status, 0) << english.out << english.err;

  // Both looked at the reject file and ran the cross-check.
  EXPECT_EQ(ReadFile(t_ / "de.editor"), "./reject.txt\n");
  EXPECT_EQ(ReadFile(t_ / "en.editor"), "./reject.txt\n");
  ASSERT_NE(german.out.find("Erhalten aber nicht bestellt: "), std::string::npos) << german.out;
  const auto written = WrittenFiles(t_ / "de");
  for (const char* file : {"lists/haupt.001", "lists/haupt.002", "lists/nachbar.001",
                           "lists/sonder.001", "reject.txt", "netmail/6.msg", "varno.scn"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(written.contains(file));
  }
  EXPECT_EQ(WrittenFiles(t_ / "en"), written);
  const std::string reject = ReadFile(t_ / "en/reject.txt");
  EXPECT_NE(reject.find("Bestellt aber nicht erhalten: \r\n"), std::string::npos) << reject;
  EXPECT_NE(reject.find("Netmail(s) umgewaldelt.\r\n"), std::string::npos) << reject;

  for (const char* line : {
           "\nNodes          List paths                   Format files                  FCount\n",
           "\n5 netmail(s) found, with last scan, 5 new, scanning...\n",
           "\nReplacing descriptions...\n",
           " sec. to convert    3 netmails,    58 lines, ",
           "\nView the reject file ? (Y/N) \nWaiting 3 seconds... (or press a key)\n",
           "\nCrosschecking? (y/N)                    (waiting 3 sec. or press a key)",
           "\nBBS file : areas.bbs\n",
           "\nEcho list: lists\\haupt.[ 001 002 ]\n",
           "\nThis list is saved in .\\reject.txt\n",
           "\nStop: space bar\n",
           "Subscribed but not received: ",
           "Received but not subscribed: ",
           "Waiting 5 sec. or press a key...",
       }) {
    SCOPED_TRACE(line);
    EXPECT_NE(english.out.find(line), std::string::npos) << english.out;
  }
  for (const char* german_word : {"gefunden", "Sek.", "Ersetze", "ansehen", "Warte", "Taste",
                                  "Bestellt", "Erhalten", "Listenpfade", "gespeichert"}) {
    SCOPED_TRACE(german_word);
    EXPECT_EQ(english.out.find(german_word), std::string::npos) << english.out;
  }
}

// In English J is no answer: the reject file is not shown and the
// cross-check does not run; in German Y still shows the reject file.
TEST_F(VarnoEnglishRunTest, TheYesLetterOfTheLanguage) {
  struct Case {
    const char* label;
    std::string env;
    std::string keys;
    bool editor;
    bool cross_check;
  } cases[] = {
      {"English, j j", "LANG=en_US.UTF-8", "jj", false, false},
      {"English, Y Y", "LANG=en_GB.UTF-8", "YY", true, true},
      {"German, y for the reject file", "LANG=de_DE.UTF-8", "y", true, false},
      {"German, j j", "LANG=de_DE.UTF-8", "jj", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    const std::string dir = t / "box";
    MakeAskingMailbox(dir, editor_, "");
    const auto r = RunWithTerminal(dir, VarnoIn(c.env) + " varno.ini", c.keys);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(test::Exists(t / "box.editor"), c.editor);
    const std::string reject = ReadFile(dir + "/reject.txt");
    EXPECT_EQ(reject.find("Bestellt aber nicht erhalten: ") != std::string::npos, c.cross_check)
        << r.out;
  }
}

// The set-up stops and the error report in English, with the positions
// they name; German stops the same way.
TEST_F(VarnoEnglishRunTest, SetUpStopsAndTheErrorReport) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> ini;  // [Summary] lines replaced
    std::string args;
    std::vector<std::string> english;
  } cases[] = {
      {"a key the reader does not know",
       {{"LINESIZE 10\r\n", "FOO bar\r\n"}},
       " varno.ini",
       {"\nOh dear!     :(\nError in file varno.ini, line 23\nParameter 'FOO' is not correct.\n"
        "Please check; sorry, have to stop...\n\nTip:\n- Maybe the parameter above is no "
        "longer in use!\n  Are you using the latest .INI and .FMT files?!\n- Is everything "
        "spelt right?! \n"}},
      {"a number key without a number",
       {{"LINESIZE 10\r\n", "LINESIZE zehn\r\n"}},
       " varno.ini",
       {"\nVARNO: varno.ini, line 23: LINESIZE needs a whole number\nVARNO: 'LINESIZE zehn'"}},
      {"an uplink's line without a blank",
       {{"2:240/10 lists\\nachbar formats\\nachbar.fmt Nachbar_Hub\r\n", "2:240/10\r\n"}},
       " varno.ini",
       {"\nVARNO: varno.ini, line 6: entry without a blank, expected: address list-path "
        "format-file note\nVARNO: '2:240/10'"}},
      {"a reject file in a directory that is not there",
       {{"REJECTFILE_PATH .\\reject.txt\r\n", "REJECTFILE_PATH .\\nodir\\reject.txt\r\n"}},
       " varno.ini",
       {"\nReject file: path or file name not correct...\nVARNO: varno.ini, line 22: "
        "REJECTFILE_PATH, the directory .\\nodir does not exist\n",
        "\nSorry, cannot go on...\n"}},
      {"a missing format file",
       {{"formats\\sonder.fmt", "formats\\fehlt.fmt"}},
       " varno.ini",
       {"\nMissing 1 format file(s)\nSorry, cannot go on...\n"}},
      {"a stamp that is none",
       {},
       " varno.ini 12ab",
       {"\nStamp 12ab is not YYMMDDHHMM (up to ten digits).\n", "\nSorry, cannot go on...\n"}},
      {"a configuration that is not there",
       {},
       " nothere.ini",
       {"\nConfiguration file nothere.ini not found.\n"}},
      {"the cross-check without the mailbox's areas",
       {{"QZ_BBS areas.bbs\r\n", "QZ_BBS nothere.bbs\r\n"}},
       " /X",
       {"\nUnknown error, program ended.\nError number:  53 \nInternal position: c1.9.0\n\n"
        "Press a key...\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    const std::string dir = t / "box";
    fs::copy(test::kExamples, dir, fs::copy_options::recursive);
    std::string ini = ReadFile(dir + "/varno.ini");
    for (const auto& [from, to] : c.ini) {
      const size_t at = ini.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      ini.replace(at, from.size(), to);
    }
    WriteFile(dir + "/varno.ini", ini);
    const auto german = test::RunIn(dir, test::kVarno + c.args);
    const auto english = test::RunIn(dir, VarnoIn("LANG=en_US.UTF-8") + c.args);
    EXPECT_NE(german.status, 0);
    EXPECT_EQ(english.status, german.status);
    for (const std::string& line : c.english)
      EXPECT_NE(english.out.find(line), std::string::npos) << line << "\n" << english.out;
    // What goes to the error output beside the report speaks English too.
    EXPECT_EQ(english.err.find("Zeile"), std::string::npos) << english.err;
    for (const char* german_word : {"Zeile", "nicht", "Fehler", "Taste", "Vermisse"})
      EXPECT_EQ(english.out.find(german_word), std::string::npos) << german_word << english.out;
  }
}

// "varno /T": the trial of one format file and the ranking of all of
// them, with their headings and answers in English.
TEST_F(VarnoEnglishRunTest, TryingFormatFiles) {
  struct Case {
    const char* label;
    std::string args;
    std::vector<std::string> english;
  } cases[] = {
      {"one format file",
       " /T formats/haupt.fmt netmail/2.msg",
       {"\nSender by its kludge: 2:240/5\nList lines (14):\n", "\nRejected lines ("}},
      {"the format files of a directory",
       " /T formats netmail/3.msg",
       {"\nFormat files in formats, the best match first:\n"
        "Format file   Test  Lines Areas  Rejected  first rejected line\n"
        "nachbar.fmt   yes  ",
        "\nmystic.fmt    no   "}},
      {"no arguments",
       " /T",
       {"\nUsage: VARNO /T <format file> <message or text file>\n"
        "       VARNO /T [directory of format files] <message or text file>\n"}},
      {"a missing format file", " /T x.fmt netmail/3.msg", {"\nFormat file x.fmt not found!\n"}},
      {"a missing message",
       " /T formats/haupt.fmt netmail/9.msg",
       {"\nFile netmail/9.msg not found.\n"}},
  };
  TempDir t;
  const std::string dir = t / "box";
  fs::copy(test::kExamples, dir, fs::copy_options::recursive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto german = test::RunIn(dir, test::kVarno + c.args);
    const auto english = test::RunIn(dir, VarnoIn("LANG=en_US.UTF-8") + c.args);
    EXPECT_EQ(english.status, german.status);
    for (const std::string& line : c.english)
      EXPECT_NE(english.out.find(line), std::string::npos) << line << "\n" << english.out;
  }
}

}  // namespace
}  // namespace vk
