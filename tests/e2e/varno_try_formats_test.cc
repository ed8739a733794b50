// "varno /T <message>" and "varno /T <directory> <message>": every format
// file tried on one real reply, one line per file, the best fit first. The
// real replies of different robots each rank their own robot's shipped
// format file first; nothing of the mailbox is touched.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;
using test::kVarno;

const std::string kSource = VK_SOURCE_DIR;
const std::string kData = kSource + "/tests/data/";
const std::string kHeading = " Test Zeilen Areas Abgelehnt  erste abgelehnte Zeile\n";

// The lines of the ranking: those after its heading.
std::vector<std::string> RankedLines(const std::string& out) {
  std::vector<std::string> lines;
  size_t pos = out.find(kHeading);
  if (pos == std::string::npos) return lines;
  pos += kHeading.size();
  while (pos < out.size()) {
    const size_t e = out.find('\n', pos);
    if (e != pos) lines.push_back(out.substr(pos, e - pos));
    if (e == std::string::npos) break;
    pos = e + 1;
  }
  return lines;
}

std::string FirstWord(const std::string& line) { return line.substr(0, line.find(' ')); }

TEST(VarnoTryFormatsTest, RealRepliesRankTheirRobotsFileFirst) {
  const struct {
    const char* reply;  // in tests/data
    const char* best;   // the shipped format file ranked first
    std::string line;   // its line, from the reply test on
  } cases[] = {
      {"hpt/list.msg", "hpt.fmt", "ja       60    37        13  Available areas for 2:240/5"},
      {"hpt/list_split2.msg", "hpt.fmt", "ja       27    16        12  '*' = area is active"},
      {"crashmail/real/4.msg", "crashmail.fmt",
       "ja       95    92         3   Tagname                       Descr"},
      // Replies saved as text have no header to test.
      {"replies/hpt_list_lovlynet.txt", "hpt.fmt",
       "-        15    11        13  Available areas for 227:1/400"},
      {"replies/bbbs_li6_list_fidonet.txt", "bbbs.fmt", ""},
      {"replies/mbse_areamgr_list_agoranet.txt", "mbse.fmt", ""},
      {"replies/mystic_list_tqw.txt", "mystic.fmt", ""},
      {"replies/sbbsecho_list_cheesenet.txt", "sbbsecho.fmt", ""},
  };
  size_t shipped = 0;
  for (const auto& e : std::filesystem::directory_iterator(kSource + "/examples/formats"))
    if (e.path().extension() == ".fmt") ++shipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    TempDir t;
    const auto r = RunIn(t.path(), kVarno + " /T " + kData + c.reply);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Format-Files in " + kSource + "/examples/formats, das passendste zuerst:\n"),
              std::string::npos)
        << r.out;
    const std::vector<std::string> ranked = RankedLines(r.out);
    ASSERT_EQ(ranked.size(), shipped) << r.out;
    EXPECT_EQ(FirstWord(ranked[0]), c.best) << r.out;
    if (!c.line.empty()) {
      EXPECT_EQ(ranked[0].substr(14), c.line);
      EXPECT_NE(r.out.find("\nFormat-File  " + kHeading), std::string::npos) << r.out;
    }
    // The scratch conversions leave nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(t.path()));
  }
}

// A directory of the operator's own files: each file is tried on its own
// (a key one file sets does not carry over to the next), a file that is
// broken is named last, and the order is: the reply test, line patterns
// that found areas, the most areas, the fewest rejected lines.
TEST(VarnoTryFormatsTest, TheFilesOfADirectoryInTheirOrder) {
  TempDir t;
  test::MakeDirs(t / "mine");
  const std::string hpt = ReadFile(kSource + "/examples/formats/hpt.fmt");
  // hpt's layout, but a subject that the reply does not have.
  std::string other = hpt;
  other.replace(other.find("AREAFIX_LIST_NEW 'list request'"),
                std::string("AREAFIX_LIST_NEW 'list request'").size(), "AREAFIX_LIST_NEW 'Liste'");
  WriteFile(t / "mine/a_other_subject.fmt", other);
  WriteFile(t / "mine/b_hpt.fmt", hpt);
  // Columns take every line for an area; they rank after patterns.
  std::filesystem::copy_file(kSource + "/examples/formats/haupt.fmt", t / "mine/c_columns.fmt");
  WriteFile(t / "mine/d_broken.fmt", CrLf({"[Settings]", "NO_SUCH_KEY 1"}));
  WriteFile(t / "mine/e_no_areas.fmt",
            CrLf({"[Settings]", "AREAFIX_ID Areafix", "AREAFIX_LIST_NEW 'list request'",
                  "AREA_LINE_PATTERN '^NEVER (?<name>x)$'"}));
  WriteFile(t / "mine/notes.txt", "kein Format-File\r\n");
  std::filesystem::copy_file(kData + "hpt/list.msg", t / "12.msg");
  const std::string before = ReadFile(t / "12.msg");

  const auto r = RunIn(t.path(), kVarno + " /T mine 12.msg");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Absender laut Kludge: 2:240/1\nFormat-Files in mine, das passendste zuerst:\n"),
            std::string::npos)
      << r.out;
  const std::vector<std::string> ranked = RankedLines(r.out);
  ASSERT_EQ(ranked.size(), 5u) << r.out;
  const char* const order[] = {"b_hpt.fmt", "e_no_areas.fmt", "a_other_subject.fmt",
                               "c_columns.fmt", "d_broken.fmt"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(FirstWord(ranked[i]), order[i]) << r.out;
  EXPECT_EQ(ranked[0].substr(0, 20), "b_hpt.fmt           ");
  EXPECT_NE(ranked[1].find(" ja        0     0        58  "), std::string::npos) << ranked[1];
  EXPECT_NE(ranked[2].find(" nein     60    37        13  Available areas for 2:240/5"),
            std::string::npos)
      << ranked[2];
  EXPECT_NE(ranked[4].find("Fehler im Format-File (einzeln mit VARNO /T pr\xc3\xbc"
                           "fen)"),
            std::string::npos)
      << ranked[4];
  EXPECT_EQ(ReadFile(t / "12.msg"), before);
}

// A file's line ends at the screen line's column 79 with as much of the
// first rejected line as fits there, but shows at least 20 characters of
// it when the file's name leaves less room.
TEST(VarnoTryFormatsTest, TheFirstRejectedLineAsFarAsTheScreenLineReaches) {
  const std::string hpt = ReadFile(kSource + "/examples/formats/hpt.fmt");
  const struct {
    const char* label;
    std::string name;    // the one format file's name
    std::string reject;  // what its line shows of "Available areas for 2:240/5"
  } cases[] = {
      {"room for 21 characters", std::string(24, 'h') + ".fmt", "Available areas for 2"},
      {"room for 5 characters", std::string(40, 'h') + ".fmt", "Available areas for "},
      {"no room", std::string(60, 'h') + ".fmt", "Available areas for "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    test::MakeDirs(t / "mine");
    WriteFile(t / "mine" + "/" + c.name, hpt);
    std::filesystem::copy_file(kData + "hpt/list.msg", t / "12.msg");
    const auto r = RunIn(t.path(), kVarno + " /T mine 12.msg");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> ranked = RankedLines(r.out);
    ASSERT_EQ(ranked.size(), 1u) << r.out;
    EXPECT_EQ(ranked[0], c.name + " ja       60    37        13  " + c.reject);
  }
}

TEST(VarnoTryFormatsTest, WhatCannotBeRanked) {
  TempDir t;
  test::MakeDirs(t / "empty");
  std::filesystem::copy_file(kData + "hpt/list.msg", t / "12.msg");
  const struct {
    const char* label;
    std::string args;
    std::string text;
  } cases[] = {
      {"no reply", "", "Aufruf: VARNO /T <Format-File> <Nachricht oder Textdatei>\n"
                       "       VARNO /T [Verzeichnis mit Format-Files] <Nachricht oder Textdatei>\n"},
      {"a directory alone", "empty", "Aufruf: VARNO /T"},
      {"a missing reply", "none.msg", "Datei none.msg nicht gefunden."},
      {"a missing reply with a directory", "empty none.msg", "Datei none.msg nicht gefunden."},
      {"a directory without format files", "empty 12.msg", "Keine Format-Files (*.fmt) in empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = RunIn(t.path(), kVarno + " /T " + c.args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vk
