// Texts with values inside them: in German the values stand where the
// German text has its placeholders, byte for byte as the texts built
// piece by piece were; a catalogue's text puts them in its own order.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/host/cp437.h"
#include "common/host/language.h"
#include "tests/test_util.h"

namespace vk {
namespace {

TEST(TrFormatTest, GermanPlacesTheValues) {
  // The texts of the table are made while it is built, so the language has to be checked first.
  // With another language chosen, the German expectations below need not hold.
  ASSERT_EQ(CurrentLanguage(), "");
  struct Case {
    const char* label;
    std::string got;
    std::string want;
  } cases[] = {
      {"one value", TrFormat("Config file %1 nicht gefunden.", {"C:\\X.INI"}),
       "Config file C:\\X.INI nicht gefunden."},
      {"values in order",
       TrFormat("%1, Zeile %2: unbekannter Parameter '%3'", {"varno.ini", "7", "FOO"}),
       "varno.ini, Zeile 7: unbekannter Parameter 'FOO'"},
      {"the German text in CP437", TrFormat("(Warte%1 Sek. oder Taste drücken)", {" 5"}),
       Cp("(Warte 5 Sek. oder Taste drücken)")},
      {"a value in CP437 is inserted as it is", TrFormat("Datei %1 nicht gefunden.", {"\x81"}),
       "Datei \x81 nicht gefunden."},
      {"a value that holds a placeholder stays as it is", TrFormat("%1 leer", {"%2"}), "%2 leer"},
      {"%% is one %", TrFormat("100%% von %1", {"x"}), "100% von x"},
      {"a placeholder without its value", TrFormat("%1 und %2", {"a"}), "a und %2"},
      {"a % at the end", TrFormat("%1 %", {"a"}), "a %"},
      {"%0 is no placeholder", TrFormat("%0 %1", {"a"}), "%0 a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(TrFormatTest, TheCataloguesOrder) {
  test::TempDir dir;
  test::MakeDirs(dir / "en/LC_MESSAGES");
  // The last message takes its values in reverse order. The dash and the pound sign are UTF-8
  // here, as the header declares, and are expected below in the screen's code page: as a plain
  // hyphen and as byte 9C.
  test::WriteFile(dir / "en.po",
                  "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                  "msgid \"Liste %1 (%2): %3 Zeilen brauchen bei LINESIZE %4 mehr\"\n"
                  "msgstr \"List %1 (%2): %3 lines need more at LINESIZE %4 – £\"\n\n"
                  "msgid \"%1 Zeilen von %2\"\nmsgstr \"of %2, %1 lines\"\n");
  const auto r =
      test::RunIn(dir.path(), "msgfmt -o en/LC_MESSAGES/" + std::string(kTextDomain) + ".mo en.po");
  // The skip comes before the language is switched, so nothing has to be put back.
  if (r.status != 0) GTEST_SKIP() << "no msgfmt: " << r.err;
  const char* op = std::getenv("LANGUAGE");
  // Copied, because the pointer from getenv may no longer be valid once the environment changes.
  // Afterwards op only tells whether the variable was set, so that an unset one is removed again
  // and not left empty.
  const std::string operator_language = op ? op : "";
  ASSERT_TRUE(UseLanguage("en", dir.path()));
  EXPECT_EQ(TrFormat("%1 Zeilen von %2", {"11", "[Summary]"}), "of [Summary], 11 lines");
  EXPECT_EQ(TrFormat("Liste %1 (%2): %3 Zeilen brauchen bei LINESIZE %4 mehr",
                     {"up1", "2:240/5", "5000", "(empty)"}),
            "List up1 (2:240/5): 5000 lines need more at LINESIZE (empty) - \x9c");
  UseLanguage("", "");
  if (op)
    setenv("LANGUAGE", operator_language.c_str(), 1);
  else
    unsetenv("LANGUAGE");
  // Shows that the catalogue is out of use again, so that later tests in this process get German
  // texts.
  EXPECT_EQ(TrFormat("%1 Zeilen von %2", {"11", "[Summary]"}), "11 Zeilen von [Summary]");
}

}  // namespace
}  // namespace vk
