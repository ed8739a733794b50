// Installation as a Linux user expects it: `cmake --install build --prefix
// P` puts the programs into P/bin, the manual pages into P/share/man/man1
// and the example mailbox into P/share/doc/varno-kesta. The pages render
// without a warning, and the program texts they quote are the ones the
// installed programs print.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunIn;
using test::TempDir;

const std::string kSource = VK_SOURCE_DIR;
const std::string kBuild = VK_BUILD_DIR;

// Every run of blanks and line ends as one blank: a rendered page breaks
// its lines where it likes.
std::string Words(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    auto r = RunIn(prefix_->path(), "cmake --install '" + kBuild + "' --prefix '" + prefix_->path() + "'");
    install_status_ = r.status;
    install_output_ = r.out + r.err;
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(install_status_, 0) << install_output_; }
  static std::string P(const std::string& rest) { return prefix_->path() + "/" + rest; }

  static TempDir* prefix_;
  static int install_status_;
  static std::string install_output_;
};
TempDir* InstallTest::prefix_ = nullptr;
int InstallTest::install_status_ = -1;
std::string InstallTest::install_output_;

TEST_F(InstallTest, ProgramsPagesAndExamplesInTheirPlaces) {
  std::vector<std::string> programs = {"varno"};
  if (test::Exists(kBuild + "/kesta")) programs.push_back("kesta");
  for (const auto& p : programs) {
    SCOPED_TRACE(p);
    const fs::path bin = P("bin/" + p);
    ASSERT_TRUE(fs::exists(bin));
    EXPECT_NE(fs::status(bin).permissions() & fs::perms::others_exec, fs::perms::none);
  }
  EXPECT_FALSE(test::Exists(P("bin/write_request"))) << "a test tool was installed";
  for (const char* page : {"varno.1", "kesta.1"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(ReadFile(P(std::string("share/man/man1/") + page)), ReadFile(kSource + "/man/" + page));
  }
  const std::string doc = P("share/doc/varno-kesta/");
  EXPECT_EQ(ReadFile(doc + "README.md"), ReadFile(kSource + "/README.md"));
  for (const auto& e : fs::recursive_directory_iterator(kSource + "/examples")) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), kSource).string();
    SCOPED_TRACE(rel);
    EXPECT_EQ(ReadFile(doc + rel), ReadFile(e.path().string()));
  }
}

// Both pages through groff and through man, with every warning switched
// on: nothing on standard error.
TEST_F(InstallTest, PagesRenderWithoutWarnings) {
  for (const char* page : {"varno", "kesta"}) {
    SCOPED_TRACE(page);
    const std::string path = P(std::string("share/man/man1/") + page + ".1");
    auto g = RunIn(prefix_->path(), "LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -P-cbou '" + path + "'");
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.err, "");
    EXPECT_NE(g.out.find("NAME"), std::string::npos);
    auto m = RunIn(prefix_->path(), "LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l '" + path + "'");
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(m.err, "");
    for (const char* section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS",
                                "COUPLING TO A TOSSER", "SEE ALSO"})
      EXPECT_NE(m.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  }
}

// The texts the pages quote are the texts the installed programs print,
// umlauts included.
TEST_F(InstallTest, PagesQuoteTheProgramsTexts) {
  auto page = [&](const char* name) {
    return Words(RunIn(prefix_->path(), std::string("LC_ALL=C.UTF-8 MANWIDTH=80 man -l '") +
                                            P(std::string("share/man/man1/") + name + ".1") + "'")
                     .out);
  };
  const std::string varno_page = page("varno");
  const std::string kesta_page = page("kesta");

  auto v = RunIn(prefix_->path(), "LC_ALL=C.UTF-8 '" + P("bin/varno") + "' '?'");
  EXPECT_EQ(v.status, 0);
  const std::string notice = "Lesen sie den letzten Abschnitt der Datei VARNO.INI...";
  ASSERT_NE(v.out.find(notice), std::string::npos) << v.out;
  EXPECT_NE(varno_page.find("\xe2\x80\x9c" + notice + "\xe2\x80\x9d"), std::string::npos);

  auto am = RunIn(prefix_->path(), "LC_ALL=C.UTF-8 '" + P("bin/varno") + "' /AM");
  for (const char* line : {"Areamanager not available.", "Please start the seperate Modul KESTA.EXE !"}) {
    EXPECT_NE(am.out.find(line), std::string::npos) << am.out;
    EXPECT_NE(varno_page.find(line), std::string::npos) << line;
  }

  // A mailbox without the mailer's lastread file, as the page describes.
  TempDir t;
  test::MakeDirs(t / "net");
  test::WriteFile(t / "varno.ini", test::CrLf({"[Node and filename]", "[Summary]", "NETMAIL_PATH net",
                                               "REJECTFILE_PATH ./reject.txt"}));
  auto l = RunIn(t.path(), "LC_ALL=C.UTF-8 '" + P("bin/varno") + "'");
  const std::string lastread = "Finde NetMailPath nicht, bitte Datei LASTREAD pr\xc3\xbc" "fen.";
  EXPECT_NE(l.out.find(lastread), std::string::npos) << l.out;
  EXPECT_NE(varno_page.find(lastread), std::string::npos);

  if (test::Exists(P("bin/kesta"))) {
    auto k = RunIn(prefix_->path(), "LC_ALL=C.UTF-8 '" + P("bin/kesta") + "' '?'");
    const std::string text = "Bitte letzten Abschnitt der Datei VARNO.INI lesen.";
    EXPECT_NE(k.out.find(text), std::string::npos) << k.out;
    EXPECT_NE(kesta_page.find(text), std::string::npos);
  }
  for (const char* text : {"Nicht verf\xc3\xbc" "gbar, keine Area", "Verwerfen (J/N) ?", "Echolistupdate (J/N) ?",
                           "Es wurden keinerlei Mails erstellt!", "Arealiste wurde ge\xc3\xa4ndert!"})
    EXPECT_NE(kesta_page.find(text), std::string::npos) << text;
}

// The installed examples are a working mailbox for the installed varno.
TEST_F(InstallTest, InstalledExamplesConvert) {
  TempDir t;
  fs::copy(P("share/doc/varno-kesta/examples"), t.path(), fs::copy_options::recursive);
  auto r = RunIn(t.path(), "LC_ALL=C.UTF-8 '" + P("bin/varno") + "' varno.ini");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(test::Exists(t / "lists/haupt.001"));
}

// The installed varno tries the format files installed with it on a reply,
// not those of the sources it was built from.
TEST_F(InstallTest, InstalledVarnoRanksTheInstalledFormatFiles) {
  TempDir t;
  fs::copy_file(kSource + "/tests/data/hpt/list.msg", t / "12.msg");
  auto r = RunIn(t.path(), "LC_ALL=C.UTF-8 '" + P("bin/varno") + "' /T 12.msg");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Format-Files in " + P("share/doc/varno-kesta/examples/formats") +
                       ", das passendste zuerst:\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nhpt.fmt       ja       60    37 "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vk
