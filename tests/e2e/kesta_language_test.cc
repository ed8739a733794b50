// The real kesta's console in the operator's language: --help, the notice
// of "?", the stop without a terminal and the list request of /L with its
// stops speak English under LANG=en_US.UTF-8 (not installed), German byte
// for byte under German, C and no locale; the request that /L writes and
// its record are the same in both languages.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/kesta_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::RunIn;
using test::ShellQuote;
using test::TempDir;

const std::string kBuild = VK_BUILD_DIR;
const std::string kCatalogue =
    kBuild + "/locale/en/LC_MESSAGES/" + std::string(VK_TEXT_DOMAIN) + ".mo";

// kesta with `env` as its only language variables (LC_CTYPE keeps the
// console in UTF-8) and the arguments `args`.
std::string Kesta(const std::string& env, const std::string& args) {
  return "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG LC_CTYPE=C.UTF-8 " + env + " " +
         ShellQuote(kBuild + "/kesta") + args;
}

const std::string kEnglishHelp =
    "Usage: kesta [configuration]      edit the area list, write requests\n"
    "       kesta /L <uplink> [configuration]  %LIST request without a screen\n"
    "       kesta ?  |  --help, -h  |  --version\n"
    "Configuration: varno.ini in the current directory or the path given;\n"
    "  relative paths in it count from the configuration's directory.\n"
    "Files: lists <list base>.0*, subscribed areas (last entry Linked),\n"
    "  QZ_CONFIG_FILE, requests *.msg in NETMAIL_PATH, kesta.col. Terminal >= 80 x 25.\n"
    "Exit status: 0 done, 1 unexpected error, 2 stopped by the set-up.\n";

// The small mailbox with a format file and a block of the mailbox
// configuration for the first uplink; without NETMAIL_PATH when `netmail`
// is false.
void WriteMailbox(const TempDir& dir, bool netmail = true) {
  test::WriteKestaMailbox(dir, 0);
  test::WriteFile(dir / "up1.fmt", test::CrLf({"[Settings]", "AREAFIX_ID Areafix"}));
  test::WriteFile(dir / "mailbox.cfg",
                  test::CrLf({"Name      Hans Muster", "Adresse   2:240/99", "Uplink    2:240/5",
                              "Passwort  GEHEIM1", "*EOF#"}));
  test::MakeDirs(dir / "net");
  std::string ini = test::ReadFile(dir / "varno.ini");
  if (!netmail) ini = std::regex_replace(ini, std::regex("NETMAIL_PATH [^\r]*\r\n"), "");
  test::WriteFile(dir / "varno.ini", ini + "QZ_CONFIG_FILE mailbox.cfg\r\n");
}

class KestaLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::Exists(kCatalogue)) GTEST_SKIP() << "no catalogue " << kCatalogue << " (no msgfmt?)";
  }
};

TEST_F(KestaLanguageTest, ConsoleInEnglish) {
  TempDir t;
  WriteMailbox(t);
  const std::string en = "LANG=en_US.UTF-8";
  const auto help = RunIn(t.path(), Kesta(en, " --help"));
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, kEnglishHelp);
  const auto notice = RunIn(t.path(), Kesta(en, " '?'"));
  EXPECT_NE(notice.out.find("\nPlease read the last section of the file VARNO.INI.\n"),
            std::string::npos)
      << notice.out;
  struct Case {
    const char* name;
    const char* args;
    int status;
    const char* line;
  } cases[] = {
      {"no terminal", " varno.ini", 2,
       "The full screen needs a terminal on standard input and output."},
      {"/L without an address", " /L", 2,
       "/L needs the address of an uplink, e.g. kesta /L 2:240/5"},
      {"/L to an unknown uplink", " /L 2:240/77 varno.ini", 2,
       "Uplink 2:240/77 is not in [Node and filename] of varno.ini"},
      {"/L", " /L 2:240/5 varno.ini", 0, "List requested from 2:240/5: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunIn(t.path(), Kesta(en, c.args));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
  TempDir none;
  WriteMailbox(none, false);
  const auto r = RunIn(none.path(), Kesta(en, " /L 2:240/5 varno.ini"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("NETMAIL_PATH missing in varno.ini"), std::string::npos) << r.out;
}

// The console of every German, C or empty environment is that of the
// tests' own pinning (LC_ALL=C.UTF-8), byte for byte; the request of /L
// and its record are the same as under English.
TEST_F(KestaLanguageTest, GermanByteForByteAndTheSameRequestInEnglish) {
  const std::vector<std::string> runs = {" --help", " '?'", " varno.ini", " /L",
                                         " /L 2:240/77 varno.ini"};
  TempDir t;
  WriteMailbox(t);
  std::vector<test::RunResult> reference;
  for (const std::string& args : runs)
    reference.push_back(RunIn(t.path(), Kesta("LC_ALL=C.UTF-8", args)));
  ASSERT_NE(reference[0].out.find("Aufruf: kesta"), std::string::npos) << reference[0].out;
  const char* german[][2] = {{"nothing set", ""},
                             {"a German locale that is not installed", "LANG=de_DE.UTF-8"},
                             {"C", "LANG=C"},
                             {"German first in LANGUAGE", "LANGUAGE=de:en LANG=en_US.UTF-8"}};
  for (const auto& c : german) {
    SCOPED_TRACE(c[0]);
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(runs[i]);
      const auto r = RunIn(t.path(), Kesta(c[1], runs[i]));
      EXPECT_EQ(r.status, reference[i].status);
      // The banner's clock may have moved on a second.
      auto clockless = [](const std::string& s) {
        return std::regex_replace(s, std::regex("KESTA: v1.40, [0-9.]+, [0-9:]+"), "KESTA: v1.40");
      };
      EXPECT_EQ(clockless(r.out), clockless(reference[i].out));
    }
  }

  // /L in each language: one request and its record, the same but for the
  // clock and the serial.
  auto request = [](const std::string& env) {
    TempDir d;
    WriteMailbox(d);
    const auto r = RunIn(d.path(), Kesta(env, " /L 2:240/5 varno.ini"));
    EXPECT_EQ(r.status, 0) << r.out;
    std::string m = test::ReadFile(d / "net/1.msg");
    if (m.size() > 190) m.replace(144, 20, "<date>");
    m = std::regex_replace(m, std::regex("(\x01MSGID: [^ ]+ )[0-9a-f]{8}\r"), "$1<serial>\r");
    const std::string record = std::regex_replace(
        test::ReadFile(d / "lists/kesta.anf"),
        std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"), "<when>");
    return m + "|" + record;
  };
  const std::string in_german = request("");
  EXPECT_NE(in_german.find("%LIST"), std::string::npos) << in_german;
  EXPECT_EQ(request("LANG=en_US.UTF-8"), in_german);
}

}  // namespace
}  // namespace vk
