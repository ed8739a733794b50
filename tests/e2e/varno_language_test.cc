// The real varno in the operator's language: English where the
// environment asks for English (or for a language without a catalogue),
// German byte for byte where it asks for German, for C or POSIX or for
// nothing, also when the locale asked for is not installed. The installed
// varno finds its catalogue under the prefix; a varno without catalogues
// is German in every environment.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_util.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::RunIn;
using test::ShellQuote;
using test::TempDir;
using test::WriteFile;

const std::string kBuild = VK_BUILD_DIR;
const std::string kCatalogue =
    kBuild + "/locale/en/LC_MESSAGES/" + std::string(VK_TEXT_DOMAIN) + ".mo";

// `program` with `env` as its only language variables; LC_CTYPE keeps the
// console in UTF-8 wherever LC_ALL does not say otherwise.
std::string InEnvironment(const std::string& env, const std::string& program) {
  return "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG LC_CTYPE=C.UTF-8 " + env + " " +
         ShellQuote(program);
}

// A mailbox whose netmail directory is missing: the notice about the
// mailer's lastread file, then the stop.
void MakeBrokenMailbox(const TempDir& t) {
  test::MakeDirs(t / "lists");
  WriteFile(t / "up1.fmt", CrLf({"[Settings]", "AREAFIX_ID Areafix"}));
  WriteFile(t / "varno.ini", CrLf({"[Node and filename]", "2:240/5 lists/up1 up1.fmt Hauptlink",
                                   "Linked lists/linked up1.fmt Bestellt", "[Summary]",
                                   "NETMAIL_PATH nowhere", "REJECTFILE_PATH reject.txt"}));
}

const std::string kEnglishHelp =
    "Usage: varno [configuration] [stamp YYMMDDHHMM]  convert the list replies\n"
    "       varno /X      compare the mailbox's areas (QZ_BBS) with the lists\n"
    "       varno ?  |  --help, -h  |  --version\n"
    "Configuration: varno.ini in the current directory or the path given;\n"
    "  relative paths in it count from the configuration's directory.\n"
    "Files: *.msg in NETMAIL_PATH, lists <list base>.001 ..., REJECTFILE_PATH\n"
    "  and beside it varno.scn (the last run's mark), <configuration>.rep.\n"
    "An uplink's first list is requested by 'kesta /L <address>' or <L> in kesta.\n"
    "Exit status: 0 done, 1 unexpected error, 2 stopped by the set-up.\n";

// The console speaks UTF-8 where the operator's locale names it, even
// when that locale is not installed (a fresh system has only C.UTF-8);
// a locale that names another character set keeps the German letters
// written with ASCII letters.
TEST(VarnoCharacterSet, Utf8WhereTheLocaleNamesItInstalledOrNot) {
  TempDir t;
  MakeBrokenMailbox(t);
  const struct {
    const char* env;
    const char* shown;
  } cases[] = {
      {"LANG=de_DE.UTF-8", "bitte Datei LASTREAD pr\xC3\xBC" "fen."},
      {"LC_ALL=de_AT.utf8", "bitte Datei LASTREAD pr\xC3\xBC" "fen."},
      {"LC_CTYPE=de_CH.UTF-8 LANG=de_CH", "bitte Datei LASTREAD pr\xC3\xBC" "fen."},
      {"LANG=de_DE", "bitte Datei LASTREAD pruefen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    const auto r = RunIn(t.path(), "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LC_CTYPE -u LANG " +
                                       std::string(c.env) + " " + ShellQuote(kBuild + "/varno"));
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
  }
}

class VarnoLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::Exists(kCatalogue)) GTEST_SKIP() << "no catalogue " << kCatalogue << " (no msgfmt?)";
  }
};

TEST_F(VarnoLanguageTest, EnglishWhereTheEnvironmentAsksForIt) {
  TempDir t;
  MakeBrokenMailbox(t);
  const char* english[][2] = {
      {"LANG of an English locale that is not installed", "LANG=en_US.UTF-8"},
      {"LC_ALL before LANG", "LC_ALL=en_GB.UTF-8 LANG=de_DE.UTF-8"},
      {"LC_MESSAGES before LANG", "LC_MESSAGES=en_AU LANG=de_DE.UTF-8"},
      {"LANGUAGE before the locale", "LANGUAGE=en LANG=de_DE.UTF-8"},
      {"LANGUAGE's first language with a catalogue", "LANGUAGE=fr:en:de LANG=fr_FR.UTF-8"},
      {"a language without a catalogue", "LANG=fr_FR.UTF-8"},
      {"a language without a catalogue, no UTF-8", "LANG=sv_SE.ISO-8859-1"},
  };
  for (const auto& c : english) {
    SCOPED_TRACE(c[0]);
    const auto help = RunIn(t.path(), InEnvironment(c[1], kBuild + "/varno") + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, kEnglishHelp);
    const auto notice = RunIn(t.path(), InEnvironment(c[1], kBuild + "/varno") + " '?'");
    EXPECT_NE(notice.out.find("\nPlease read the last section of the file VARNO.INI...\n"),
              std::string::npos)
        << notice.out;
    const auto stop = RunIn(t.path(), InEnvironment(c[1], kBuild + "/varno"));
    EXPECT_EQ(stop.status, 2) << stop.out << stop.err;
    EXPECT_NE(stop.out.find("\nCannot find the NetMailPath, please check the file LASTREAD.\n"),
              std::string::npos)
        << stop.out;
    EXPECT_NE(stop.out.find("\nSorry, cannot go on...\n"), std::string::npos) << stop.out;
    EXPECT_EQ(stop.out.find("Kann leider"), std::string::npos) << stop.out;
  }
}

// What the existing tests see (LC_ALL=C.UTF-8) is what every German, C or
// empty environment sees, byte for byte.
TEST_F(VarnoLanguageTest, GermanByteForByteWhereTheEnvironmentAsksForGerman) {
  TempDir t;
  MakeBrokenMailbox(t);
  const std::string varno = kBuild + "/varno";
  const std::vector<std::string> runs = {" --help", " '?'", ""};
  std::vector<test::RunResult> reference;
  for (const auto& args : runs) reference.push_back(RunIn(t.path(), test::kVarno + args));
  ASSERT_NE(reference[0].out.find("Aufruf: varno"), std::string::npos) << reference[0].out;
  ASSERT_NE(reference[2].out.find("Kann leider nicht weitermachen...\n"), std::string::npos);
  const char* german[][2] = {
      {"nothing set", ""},
      {"an empty LANG", "LANG="},
      {"a German locale that is not installed", "LANG=de_DE.UTF-8"},
      {"German of Austria, LC_MESSAGES before LANG", "LC_MESSAGES=de_AT LANG=en_US.UTF-8"},
      {"German first in LANGUAGE", "LANGUAGE=de:en LANG=en_US.UTF-8"},
      {"C", "LANG=C"},
      {"POSIX", "LANG=POSIX"},
      {"C.UTF-8 ignores LANGUAGE", "LANGUAGE=en LANG=C.UTF-8"},
      {"the tests' own pinning", "LC_ALL=C.UTF-8 LANG=en_US.UTF-8 LANGUAGE=en_US:en"},
      {"C in LANGUAGE", "LANGUAGE=C LANG=en_US.UTF-8"},
  };
  for (const auto& c : german) {
    SCOPED_TRACE(c[0]);
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(runs[i]);
      const auto r = RunIn(t.path(), InEnvironment(c[1], varno) + runs[i]);
      EXPECT_EQ(r.status, reference[i].status);
      EXPECT_EQ(r.out, reference[i].out);
    }
  }
}

// A varno with no catalogue beside it speaks German under English.
TEST_F(VarnoLanguageTest, GermanWithoutACatalogue) {
  if (test::Exists(std::string(VK_LOCALE_DIR) + "/en/LC_MESSAGES/" + VK_TEXT_DOMAIN + ".mo"))
    GTEST_SKIP() << "a catalogue is installed in " << VK_LOCALE_DIR;
  TempDir t;
  MakeBrokenMailbox(t);
  fs::copy_file(kBuild + "/varno", t / "varno");
  for (const char* args : {" --help", ""}) {
    SCOPED_TRACE(args);
    const auto english = RunIn(t.path(), InEnvironment("LANG=en_US.UTF-8", t / "varno") + args);
    const auto german = RunIn(t.path(), test::kVarno + args);
    EXPECT_EQ(english.status, german.status);
    EXPECT_EQ(english.out, german.out);
  }
}

// The installed varno finds its catalogue under the prefix it was
// installed to, wherever that is.
TEST_F(VarnoLanguageTest, InstalledVarnoFindsItsCatalogue) {
  TempDir prefix;
  const auto inst = RunIn(prefix.path(), "cmake --install " + ShellQuote(kBuild) + " --prefix " +
                                             ShellQuote(prefix.path()));
  ASSERT_EQ(inst.status, 0) << inst.out << inst.err;
  EXPECT_EQ(test::ReadFile(prefix /
                           ("share/locale/en/LC_MESSAGES/" + std::string(VK_TEXT_DOMAIN) + ".mo")),
            test::ReadFile(kCatalogue));
  const auto r =
      RunIn(prefix.path(), InEnvironment("LANG=en_US.UTF-8", prefix / "bin/varno") + " --help");
  EXPECT_EQ(r.out, kEnglishHelp);
}

}  // namespace
}  // namespace vk
