// The real programs on the example mailbox where a set-up meets a limit
// or a file leaves the programs: a list too long for its pieces and a
// replacement file too long for its index are found before anything is
// replaced, a setting on a line that the reader never gets to says so, a
// reject file named without a directory keeps its neighbours in the
// configuration's directory, and the netmails that carry a password or the
// operator's report are for the owner's eyes alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "tests/e2e/example_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

using test::kExamples;
using test::kVarno;
const std::string kKesta = test::ShellQuote(std::string(VK_BUILD_DIR) + "/kesta");

// Replaces the first `from` in the file at `path` by `to`.
void Edit(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadFile(path);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << path;
  text.replace(at, from.size(), to);
  WriteFile(path, text);
}

// The main uplink's list reply (2:240/5, formats/haupt.fmt) with `areas`
// areas in its layout: name filled up with dots, description from
// column 30.
std::string LongHauptReply(int areas) {
  std::vector<std::string> lines = {"\x01INTL 2:240/99 2:240/5", "\x01MSGID: 2:240/5 5f3a91c3",
                                    "\x01PID: Areafix 2.1",       "Hallo Hans Muster,",
                                    "",                           "Hier ist die Liste der Areas:",
                                    "",                           "Allgemeine Areas"};
  for (int i = 1; i <= areas; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "AREA%04d.GER", i);
    std::string line = std::string(i % 3 == 0 ? "+" : " ") + name;
    line.append(28 - line.size(), '.');
    lines.push_back(line + " Beschreibung der Area " + std::to_string(i));
  }
  lines.push_back("--- Areafix 2.1");
  return test::StoredMessage("Areafix", "Hans Muster", "Liste der Areas", lines);
}

// Every file under `dir` with its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().string()] = ReadFile(e.path().string());
  return files;
}

// The names in `dir` that end in `suffix`, hidden ones too.
std::vector<std::string> NamesEndingIn(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(n);
  }
  return names;
}

int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A list that would need a 1000th piece stops the run as a set-up fault:
// it names LINESIZE, the list, its lines and the LINESIZE it needs; the
// previous pieces, the marker and every other list stay, no working file
// is left, and the next run converts the same replies.
TEST(ListPieceLimit, AThousandthPieceStopsWithTheLineSizeItNeeds) {
  TempDir t;
  ASSERT_NO_FATAL_FAILURE(test::ConvertExampleMailbox(t.path()));
  // The same reply converted with room enough tells its number of lines.
  TempDir wide;
  fs::copy(kExamples, wide.path(), fs::copy_options::recursive);
  WriteFile(wide / "netmail/2.msg", LongHauptReply(1200));
  ASSERT_NO_FATAL_FAILURE(Edit(wide / "varno.ini", "LINESIZE 10", "LINESIZE 100000"));
  const test::RunResult w = RunIn(wide.path(), kVarno + " varno.ini </dev/null");
  ASSERT_EQ(w.status, 0) << w.out << w.err;
  const int lines = LineCount(ReadFile(wide / "lists/haupt.001"));
  ASSERT_GT(lines, 1200);

  struct Case {
    const char* label;
    std::string line_size;  // the [Summary] line
    std::string shown;      // LINESIZE as the stop shows it
    int needed;             // the LINESIZE it asks for
  } cases[] = {
      {"LINESIZE 1", "LINESIZE 1", "1", lines / 999 + 1},
      {"no LINESIZE", "", "(leer)", lines / 999 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir box;
    fs::copy(t.path(), box.path(), fs::copy_options::recursive);
    WriteFile(box / "varno.scn", "0001010000\r\n");
    WriteFile(box / "netmail/2.msg", LongHauptReply(1200));
    ASSERT_NO_FATAL_FAILURE(Edit(box / "varno.ini", "LINESIZE 10\r\n", c.line_size.empty() ? "" : c.line_size + "\r\n"));
    const auto lists_before = Files(box / "lists");
    const test::RunResult r = RunIn(box.path(), kVarno + " varno.ini </dev/null");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("VARNO: Liste lists\\haupt (2:240/5): " + std::to_string(lines) +
                         " Zeilen brauchen bei LINESIZE " + c.shown + " mehr als 999 Teile.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("VARNO: Bitte LINESIZE in [Summary] von varno.ini auf mindestens " +
                         std::to_string(c.needed) + " setzen.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Unbekannter Fehler"), std::string::npos) << r.out;
    EXPECT_EQ(Files(box / "lists"), lists_before);
    EXPECT_EQ(ReadFile(box / "varno.scn"), "0001010000\r\n");
    EXPECT_TRUE(NamesEndingIn(box / "lists", ".vrl").empty());
    EXPECT_TRUE(NamesEndingIn(box / "lists", ".tmp").empty());
    // 6.msg is the first run's report.
    EXPECT_FALSE(test::Exists(box / "netmail/7.msg")) << "a report netmail of a stopped run";

    // With the LINESIZE asked for, the next run converts the same reply.
    ASSERT_NO_FATAL_FAILURE(Edit(box / "varno.ini", "[Summary]\r\n",
                                 "[Summary]\r\nLINESIZE " + std::to_string(c.needed) + "\r\n"));
    if (!c.line_size.empty()) {
      ASSERT_NO_FATAL_FAILURE(Edit(box / "varno.ini", c.line_size + "\r\n", ""));
    }
    const test::RunResult again = RunIn(box.path(), kVarno + " varno.ini </dev/null");
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    int converted = 0;
    for (int n = 1; n <= 999; ++n) {
      char piece[32];
      std::snprintf(piece, sizeof piece, "lists/haupt.%03d", n);
      if (!test::Exists(box / piece)) break;
      converted += LineCount(ReadFile(box / piece));
    }
    EXPECT_EQ(converted, lines) << again.out;
    EXPECT_TRUE(NamesEndingIn(box / "lists", ".vrl").empty());
  }
}

// The same stop for a run that replaces no description, whose lists go
// straight into their pieces while the replies are converted: the list is
// counted to its end, the stop names its lines, and neither a piece
// written aside nor a working file is left; the old pieces and the marker
// stay.
TEST(ListPieceLimit, AListWrittenStraightIntoPiecesStopsTheSame) {
  TempDir t;
  ASSERT_NO_FATAL_FAILURE(test::ConvertExampleMailbox(t.path()));
  ASSERT_NO_FATAL_FAILURE(
      Edit(t / "varno.ini", "REPLACE_DESCRIPTION yes", "REPLACE_DESCRIPTION no"));
  WriteFile(t / "varno.scn", "0001010000\r\n");
  WriteFile(t / "netmail/2.msg", LongHauptReply(1200));
  TempDir wide;
  fs::copy(t.path(), wide.path(), fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(Edit(wide / "varno.ini", "LINESIZE 10", "LINESIZE 100000"));
  const test::RunResult w = RunIn(wide.path(), kVarno + " varno.ini </dev/null");
  ASSERT_EQ(w.status, 0) << w.out << w.err;
  const int lines = LineCount(ReadFile(wide / "lists/haupt.001"));
  ASSERT_GT(lines, 1200);

  ASSERT_NO_FATAL_FAILURE(Edit(t / "varno.ini", "LINESIZE 10", "LINESIZE 1"));
  const auto lists_before = Files(t / "lists");
  const test::RunResult r = RunIn(t.path(), kVarno + " varno.ini </dev/null");
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("VARNO: Liste lists\\haupt (2:240/5): " + std::to_string(lines) +
                       " Zeilen brauchen bei LINESIZE 1 mehr als 999 Teile.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Unbekannter Fehler"), std::string::npos) << r.out;
  EXPECT_EQ(Files(t / "lists"), lists_before);
  EXPECT_EQ(ReadFile(t / "varno.scn"), "0001010000\r\n");
  EXPECT_TRUE(NamesEndingIn(t / "lists", ".vrl").empty());
  EXPECT_TRUE(NamesEndingIn(t / "lists", ".tmp").empty());
}

// More usable lines in the replacement file than its index holds: the run
// ends with the error report at the index's loading as it would after the
// conversion, but before any message is read: no list, working file, reject
// file, marker or report netmail.
TEST(ReplacementLimit, FoundBeforeAnyMessageIsConverted) {
  struct Case {
    const char* label;
    int lines;
    int status;
  } cases[] = {{"2000 usable lines", 2000, 0}, {"2001 usable lines", 2001, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    fs::copy(kExamples, t.path(), fs::copy_options::recursive);
    std::string rep;
    for (int i = 1; i <= c.lines; ++i)
      rep += "2:240/5 AREA" + std::to_string(i) + ".GER Neue Beschreibung\r\n\r\n";
    WriteFile(t / "varno.rep", rep);
    const auto before = Files(t.path());
    const test::RunResult r = RunIn(t.path(), kVarno + " varno.ini </dev/null");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // The lock of the run stays, as after every run.
    fs::remove(t / "varno.lck");
    if (c.status == 0) {
      EXPECT_TRUE(test::Exists(t / "lists/haupt.001")) << r.out;
      continue;
    }
    EXPECT_NE(r.out.find("Interne Position: 5.0.1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("scanne"), std::string::npos) << r.out;
    EXPECT_EQ(Files(t.path()), before);
    EXPECT_TRUE(NamesEndingIn(t / "lists", ".vrl").empty());
    EXPECT_FALSE(test::Exists(t / "varno.scn"));
  }
}

// "REJECTFILE_PATH reject.txt": the reject file, the last-scan marker, the
// lock and the journal are in the configuration's directory, whether the
// run starts there or elsewhere; the second run converts nothing again.
TEST(RejectFileWithoutDirectory, ItsNeighboursLieInTheConfigurationsDirectory) {
  const bool root_marker_before = test::Exists("/varno.scn");
  for (const char* from : {"here", "/"}) {
    SCOPED_TRACE(from);
    TempDir t;
    fs::copy(kExamples, t.path(), fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(Edit(t / "varno.ini", "REJECTFILE_PATH .\\reject.txt", "REJECTFILE_PATH reject.txt"));
    const std::string dir = std::string(from) == "here" ? t.path() : std::string("/");
    const std::string ini = std::string(from) == "here" ? "varno.ini" : test::ShellQuote(t / "varno.ini");
    const test::RunResult r = RunIn(dir, kVarno + " " + ini + " </dev/null");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(test::Exists(t / "reject.txt"));
    EXPECT_TRUE(test::Exists(t / "varno.scn")) << r.out;
    EXPECT_TRUE(test::Exists(t / "varno.lck")) << r.out;
    EXPECT_EQ(test::Exists("/varno.scn"), root_marker_before);
    const test::RunResult second = RunIn(dir, kVarno + " " + ini + " </dev/null");
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("Umwandeln von    0 Mails"), std::string::npos) << second.out;
  }
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// Under the usual umask 022 the request netmail (it carries the Areafix
// password) and the report netmail are written 0600; the lists, the reject
// file and the marker keep the umask.
TEST(NetmailPermissions, RequestAndReportForTheOwnerAlone) {
  TempDir t;
  fs::copy(kExamples, t.path(), fs::copy_options::recursive);
  const test::RunResult v = RunIn(t.path(), "umask 022; " + kVarno + " varno.ini </dev/null");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  const std::string report = t / "netmail/6.msg";
  ASSERT_NE(ReadFile(report).find("Reject-Liste"), std::string::npos);
  EXPECT_EQ(ModeOf(report), 0600u);
  for (const char* other : {"lists/haupt.001", "reject.txt", "varno.scn"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(ModeOf(t / other), 0644u);
  }

  const test::RunResult k =
      RunIn(t.path(), "umask 022; LC_ALL=C.UTF-8 " + kKesta + " /L 2:240/5 varno.ini </dev/null");
  ASSERT_EQ(k.status, 0) << k.out << k.err;
  const std::string request = t / "netmail/7.msg";
  ASSERT_TRUE(test::Exists(request)) << k.out;
  EXPECT_NE(ReadFile(request).find("%LIST"), std::string::npos);
  EXPECT_EQ(ModeOf(request), 0600u);
}

// A valid key after the lines the reader evaluates (11 of [Summary], 17 of
// a format file's [Settings]) still does nothing, but both programs say so
// before anything is touched, naming the file, the line and the key, and
// go on. REQUEST_DAYS, the keys that hold only for their format file and
// kesta's request forms count on any line: no notice for them.
TEST(IgnoredSettings, ANoticeNamesFileLineAndKey) {
  TempDir t;
  fs::copy(kExamples, t.path(), fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(Edit(t / "varno.ini", "GENERATE_NETMAIL YES\r\n",
                               "GENERATE_NETMAIL YES\r\nLINESIZE 500\r\nREQUEST_DAYS 7\r\n"));
  ASSERT_NO_FATAL_FAILURE(Edit(t / "formats/haupt.fmt", "[Ignore]",
                               "USERNAME Hans Muster\r\nHEADER_ENCLOSURE_LEFT [\r\n"
                               "HEADER_ENCLOSURE_RIGHT ]\r\nACTIVE_AREA_MARKER *\r\n"
                               "REQUEST_LIST %LIST\r\nSKIP_LINES_AFTER_KLUDGE 3\r\n"
                               "AREAFIX_LIST_NEW Liste\r\n[Ignore]"));
  const std::string ini_notice =
      "varno.ini, Zeile 32: LINESIZE wirkt nicht: nur die ersten 11 Zeilen von [Summary] zählen\n";
  const std::string fmt_notice =
      "formats\\haupt.fmt, Zeile 23: AREAFIX_LIST_NEW wirkt nicht: nur die ersten 17 Zeilen von "
      "[Settings] zählen\n";

  const test::RunResult v = RunIn(t.path(), kVarno + " varno.ini </dev/null");
  ASSERT_EQ(v.status, 0) << v.out << v.err;
  const size_t ini_at = v.out.find("VARNO: " + ini_notice);
  const size_t fmt_at = v.out.find("VARNO: " + fmt_notice);
  EXPECT_NE(ini_at, std::string::npos) << v.out;
  EXPECT_NE(fmt_at, std::string::npos) << v.out;
  // Before the table of the uplinks: nothing had been touched.
  EXPECT_LT(ini_at, v.out.find("Nodes          Listenpfade")) << v.out;
  EXPECT_LT(fmt_at, v.out.find("scanne")) << v.out;
  for (const char* quiet : {"REQUEST_DAYS", "REQUEST_LIST", "SKIP_LINES_AFTER_KLUDGE", "USERNAME"})
    EXPECT_EQ(v.out.find(std::string(quiet) + " wirkt nicht"), std::string::npos) << quiet << "\n" << v.out;
  // The LINESIZE 500 on the twelfth line of [Summary] has no effect: the
  // pieces hold 10 lines.
  EXPECT_TRUE(test::Exists(t / "lists/haupt.002")) << v.out;

  const test::RunResult k =
      RunIn(t.path(), "LC_ALL=C.UTF-8 " + kKesta + " /L 2:240/5 varno.ini </dev/null");
  EXPECT_EQ(k.status, 0) << k.out << k.err;
  EXPECT_NE(k.out.find("KESTA: " + ini_notice), std::string::npos) << k.out;
  EXPECT_EQ(k.out.find("REQUEST_DAYS wirkt nicht"), std::string::npos) << k.out;
}

// An unknown key among the first 11 lines of [Summary]: the stop names the
// configuration file as written, not upper-cased, and its line: kesta in
// its report, varno on its error output beside its report.
TEST(UnknownSummaryKey, TheStopNamesTheFileAsWrittenAndTheLine) {
  TempDir t;
  fs::copy(kExamples, t.path(), fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(Edit(t / "varno.ini", "WAIT_AFTER 0", "Wait_Afterr 0"));
  const std::string ini = t / "varno.ini";
  const auto before = Files(t.path());

  const test::RunResult v = RunIn("/", kVarno + " " + test::ShellQuote(ini) + " </dev/null");
  EXPECT_EQ(v.status, 2) << v.out << v.err;
  EXPECT_NE(v.out.find("Parameter 'WAIT_AFTERR' ist nicht korrekt."), std::string::npos) << v.out;
  EXPECT_NE(v.err.find("varno: " + ini + ", Zeile 28: unbekannter Parameter 'WAIT_AFTERR'\n"),
            std::string::npos)
      << v.err;

  const test::RunResult k =
      RunIn("/", "LC_ALL=C.UTF-8 " + kKesta + " /L 2:240/5 " + test::ShellQuote(ini) + " </dev/null");
  EXPECT_EQ(k.status, 2) << k.out << k.err;
  EXPECT_NE(k.out.find("Hoppla!\nFehler in Datei " + ini + ", Zeile 28\nParameter 'WAIT_AFTERR' nicht in interner Liste.\n"),
            std::string::npos)
      << k.out;
  EXPECT_EQ(Files(t.path()), before);
}

}  // namespace
}  // namespace vk
