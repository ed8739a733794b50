// The choice of the language from the operator's environment, and the
// texts of a catalogue through Tr: German without one, the catalogue's
// texts in code page 437 with one, the operator's LANGUAGE for a started
// command.
#include "common/host/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "common/host/cp437.h"
#include "common/host/process.h"
#include "tests/test_util.h"

namespace vk {
namespace {

// Checks ChooseLanguage as a function of the four variables and a lookup of catalogue names, then
// UseLanguage, CurrentLanguage and Tr on the process itself. The fixture builds an English
// catalogue with msgfmt in a temporary directory, and its tests are skipped where that fails. The
// chosen language and LANGUAGE belong to the whole process, so the fixture saves the variable
// first and puts both back after each test. Cp turns the German texts into the CP437 bytes that Tr
// is expected to give.
TEST(LanguageTest, ChooseLanguage) {
  const std::set<std::string> catalogues = {"en", "en_GB", "pt_BR"};
  auto has = [&](const std::string& name) { return catalogues.count(name) > 0; };
  const struct {
    const char* label;
    LanguageVariables vars;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    std::string language;
  } cases[] = {
      {"nothing set", {"", "", "", ""}, ""},
      {"C", {"", "", "", "C"}, ""},
      {"POSIX", {"", "", "", "POSIX"}, ""},
      {"C.UTF-8", {"", "", "", "C.UTF-8"}, ""},
      {"C ignores LANGUAGE", {"en", "", "", "C"}, ""},
      {"C.UTF-8 in LC_ALL ignores LANGUAGE and LANG",
       {"en_US:en", "C.UTF-8", "", "en_US.UTF-8"},
       ""},
      {"German", {"", "", "", "de_DE.UTF-8"}, ""},
      {"German without a territory", {"", "", "", "de"}, ""},
      {"English of the United States", {"", "", "", "en_US.UTF-8"}, "en"},
      {"the territory's own catalogue first", {"", "", "", "en_GB.UTF-8"}, "en_GB"},
      {"a modifier", {"", "", "", "en_GB.ISO-8859-15@euro"}, "en_GB"},
      {"a language without a catalogue", {"", "", "", "fr_FR.UTF-8"}, "en"},
      {"LANGUAGE before the locale", {"pt_BR:en", "", "", "fr_FR.UTF-8"}, "pt_BR"},
      {"LANGUAGE's entries in turn", {"pt:sv:en_GB", "", "", "fr_FR"}, "en_GB"},
      {"German in LANGUAGE", {"fr:de:en", "", "", "en_US.UTF-8"}, ""},
      {"C in LANGUAGE", {"C", "", "", "en_US.UTF-8"}, ""},
      {"empty entries of LANGUAGE", {"::en_GB:", "", "", "fr_FR"}, "en_GB"},
      {"LC_ALL before LC_MESSAGES and LANG", {"", "de_DE", "en_US", "en_US"}, ""},
      {"LC_MESSAGES before LANG", {"", "", "en_US", "de_DE"}, "en"},
      {"LANG after an empty LC_ALL", {"", "", "", "de_AT@euro"}, ""},
  };
  // With "pt:sv:en_GB" neither pt nor sv is in the set, and pt_BR does not stand in for pt, so the
  // third entry wins. With "fr:de:en" the German entry ends the search with the empty name before
  // en is reached.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ChooseLanguage(c.vars, has), c.language);
  }
  SCOPED_TRACE("no catalogue at all");
  EXPECT_EQ(ChooseLanguage({"", "", "", "en_US.UTF-8"}, [](const std::string&) { return false; }),
            "");
}

TEST(LanguageTest, GermanWithoutALanguage) {
  // The language outlasts a test, so one left active by an earlier test has to stop this one here.
  ASSERT_EQ(CurrentLanguage(), "");
  EXPECT_EQ(Tr("Taste drücken..."), Cp("Taste drücken..."));
  EXPECT_EQ(Tr(""), "");
}

// A catalogue of its own, built with msgfmt; the process's language is
// German again at the end.
class LanguageCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* op = std::getenv("LANGUAGE");
    // Not set and set to nothing are kept apart, since TearDown must bring back exactly the one
    // that was found.
    had_language_ = op != nullptr;
    operator_language_ = op ? op : "";
    test::MakeDirs(dir_ / "en/LC_MESSAGES");
    // The entry with the empty msgid is the catalogue's header; its charset tells gettext how the
    // texts are encoded.
    test::WriteFile(dir_ / "en.po",
                    "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                    "msgid \"Taste drücken...\"\nmsgstr \"Press a key… ü\"\n\n"
                    "msgid \"Größe\"\nmsgstr \"Größe ½ €\"\n");
    // gettext looks for language/LC_MESSAGES/domain.mo below the directory, so the file's name has
    // to come from kTextDomain.
    const auto r = test::RunIn(
        dir_.path(), "msgfmt -o en/LC_MESSAGES/" + std::string(kTextDomain) + ".mo en.po");
    // A skip in SetUp leaves out the test's body, but TearDown still runs and restores the
    // environment.
    if (r.status != 0) GTEST_SKIP() << "no msgfmt: " << r.err;
  }
  void TearDown() override {
    // The language goes back first, so that the operator's LANGUAGE is the last value written.
    UseLanguage("", "");
    if (had_language_)
      setenv("LANGUAGE", operator_language_.c_str(), 1);
    else
      unsetenv("LANGUAGE");
  }
  test::TempDir dir_;
  bool had_language_ = false;
  std::string operator_language_;
};

TEST_F(LanguageCatalogueTest, TextsInCodePage437) {
  ASSERT_TRUE(UseLanguage("en", dir_.path()));
  EXPECT_EQ(CurrentLanguage(), "en");
  // The catalogue's UTF-8 in CP437; what CP437 lacks in its nearest form.
  EXPECT_EQ(Tr("Taste drücken..."), "Press a key... \x81");
  // Seven bytes reach up to the ½, which is \xab; what becomes of the euro sign is left open. The
  // literal is split because the e after \xe1 would be read as another hex digit.
  EXPECT_EQ(Tr("Größe").substr(0, 7),
            "Gr\x94\xe1"
            "e \xab");
  EXPECT_EQ(Tr("Nicht übersetzt"), Cp("Nicht übersetzt"));
  // A plain gettext lookup of the empty text would return the catalogue's header.
  EXPECT_EQ(Tr(""), "");
  ASSERT_TRUE(UseLanguage("", ""));
  EXPECT_EQ(Tr("Taste drücken..."), Cp("Taste drücken..."));
}

TEST_F(LanguageCatalogueTest, NoCatalogueStaysGerman) {
  test::TempDir empty;
  setenv("LANGUAGE", "sv", 1);
  EXPECT_FALSE(UseLanguage("en", empty.path()));
  EXPECT_EQ(CurrentLanguage(), "");
  EXPECT_EQ(Tr("Taste drücken..."), Cp("Taste drücken..."));
  EXPECT_STREQ(std::getenv("LANGUAGE"), "sv");
}

// The operator's editor sees the operator's LANGUAGE, set or not.
TEST_F(LanguageCatalogueTest, StartedCommandSeesTheOperatorsLanguage) {
  const struct {
    const char* label;
    const char* language;  // nullptr: not set
    std::string seen;
  } cases[] = {{"set", "sv:fr", "sv:fr"}, {"not set", nullptr, "unset"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The round before left English active; German comes back before LANGUAGE is changed, so the
    // new value counts as the operator's.
    UseLanguage("", "");
    if (c.language)
      setenv("LANGUAGE", c.language, 1);
    else
      unsetenv("LANGUAGE");
    ASSERT_TRUE(UseLanguage("en", dir_.path()));
    // gettext itself prefers LANGUAGE to the locale, yet the English text must come although the
    // operator's value names sv and fr.
    EXPECT_EQ(Tr("Taste drücken..."), "Press a key... \x81");
    const std::string out = dir_ / "seen";
    // Without a colon, ${LANGUAGE-unset} prints "unset" just for a variable that is not set; an
    // empty one would print nothing.
    const CommandOutcome r =
        HostCommandStarter().RunShell("printf %s \"${LANGUAGE-unset}\" > " + test::ShellQuote(out));
    ASSERT_TRUE(r.started && r.exited && r.code == 0);
    EXPECT_EQ(test::ReadFile(out), c.seen);
    EXPECT_EQ(OperatorLanguageVariables().language, c.language ? c.language : "");
  }
}

}  // namespace
}  // namespace vk
