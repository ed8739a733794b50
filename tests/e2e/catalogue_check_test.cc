// The catalogue check (cmake/check_catalogue.cmake) on small source trees
// of its own: it passes when every text given to Tr() has its English
// translation, and fails, naming the text, when one has none, an empty or
// a fuzzy one, when the catalogue keeps a text the sources no longer use,
// or when msgfmt rejects the catalogue.
#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace vk {
namespace {

using test::RunIn;
using test::ShellQuote;
using test::TempDir;

// The entry with the empty msgid holds the catalogue's own settings. Its charset line is needed
// because the msgids below contain UTF-8 umlauts ("drücken"). The blank line at the end lets
// entries be appended directly.
const std::string kHeader =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Language: en\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

// Builds one catalogue entry, closed by a blank line so that several can be joined with +. A flag
// becomes a "#, fuzzy" line, which has to stand before the msgid it applies to. Nothing is escaped
// here: a quote or backslash in `id` or `text` must come in already escaped.
std::string Entry(const std::string& id, const std::string& text, const std::string& flag = "") {
  return (flag.empty() ? "" : "#, " + flag + "\n") + "msgid \"" + id + "\"\nmsgstr \"" + text +
         "\"\n\n";
}

// Runs the project's real script on the tree in `t`, with its work directory inside that tree so
// that it goes away with it. The -D definitions must stand before -P, or the script does not see
// them.
test::RunResult RunCheck(const TempDir& t) {
  return RunIn(t.path(),
               ShellQuote(VK_CMAKE) + " -DSOURCE_DIR=" + ShellQuote(t.path()) +
                   " -DWORK=" + ShellQuote(t / "work") + " -P " +
                   ShellQuote(std::string(VK_SOURCE_DIR) + "/cmake/check_catalogue.cmake"));
}

TEST(CatalogueCheckTest, FailsOnEveryTextWithoutItsTranslation) {
  // The second text is split over two literals, which the compiler joins, so its msgid is the
  // whole sentence as in `cannot`. The Cp() text has no entry in any catalogue below, yet the
  // first case must pass.
  const std::string source =
      "#include \"common/host/language.h\"\n"
      "void Show() {\n"
      "  Print(Tr(\"Taste drücken...\"));\n"
      "  Print(Tr(\"Kann leider \"\n"
      "           \"nicht weitermachen...\"));\n"
      "  Print(Cp(\"Nur deutsch\"));  // not marked: no translation needed\n"
      "}\n";
  const std::string press = Entry("Taste drücken...", "Press a key...");
  const std::string cannot = Entry("Kann leider nicht weitermachen...", "Sorry, cannot go on...");
  // The first case passes and the others depart from it in one respect. The last one adds both a
  // text and its entry, so that the text is translated and only the mismatch of %d and %s is left;
  // the c-format flag makes msgfmt compare them.
  const struct {
    const char* label;
    std::string source;
    std::string catalogue;
    bool passes;
    std::string named;  // a text the report names
  } cases[] = {
      {"every text translated", source, kHeader + press + cannot, true, ""},
      {"a text without a translation", source, kHeader + press, false,
       "Kann leider nicht weitermachen..."},
      {"a text added to the code", source + "void More() { Print(Tr(\"Neuer Text\")); }\n",
       kHeader + press + cannot, false, "Neuer Text"},
      {"an empty translation", source,
       kHeader + press + Entry("Kann leider nicht weitermachen...", ""), false,
       "Kann leider nicht weitermachen..."},
      {"a fuzzy translation", source,
       kHeader + press + Entry("Kann leider nicht weitermachen...", "Cannot go on", "fuzzy"), false,
       "Kann leider nicht weitermachen..."},
      {"a translation of a text the code no longer has", source,
       kHeader + press + cannot + Entry("Alter Text", "Old text"), false, "Alter Text"},
      {"a catalogue msgfmt rejects", source + "void Count() { Print(Tr(\"%d Mails\")); }\n",
       kHeader + press + cannot + Entry("%d Mails", "%s mails", "c-format"), false,
       "msgfmt --check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    test::MakeDirs(t / "converter");
    test::MakeDirs(t / "po");
    test::WriteFile(t / "converter/show.cc", c.source);
    test::WriteFile(t / "po/en.po", c.catalogue);
    const auto r = RunCheck(t);
    // Asked before the status is judged, since a skipped check says nothing about the case.
    // GTEST_SKIP leaves the whole test, not just this round.
    if ((r.out + r.err).find("catalogue check skipped") != std::string::npos)
      GTEST_SKIP() << "no gettext tools: " << r.out << r.err;
    EXPECT_EQ(r.status == 0, c.passes) << r.out << r.err;
    // A nonzero status alone could have another cause, so a failing case must also name its text.
    if (!c.named.empty()) {
      EXPECT_NE((r.out + r.err).find(c.named), std::string::npos) << r.out << r.err;
    }
  }
}

// A text with placeholders (TrFormat) and a table's text (N_) are texts of
// the sources as Tr's are; what else a call takes is none.
TEST(CatalogueCheckTest, SeesTextsWithValuesAndTablesTexts) {
  // Tr(kHeading) shows no literal, so the heading can be found only through N_. Its trailing blank
  // belongs to the msgid.
  const std::string source =
      "#include \"common/host/language.h\"\n"
      "constexpr const char* kHeading = N_(\"Bestellt aber nicht erhalten: \");\n"
      "void Show(const std::string& path) {\n"
      "  Print(TrFormat(\"Datei %1 nicht gefunden.\", {path, \"kein Text\"}));\n"
      "  Print(Tr(kHeading));\n"
      "}\n";
  const std::string heading =
      Entry("Bestellt aber nicht erhalten: ", "Subscribed but not received: ");
  const std::string file = Entry("Datei %1 nicht gefunden.", "File %1 not found.");
  const struct {
    const char* label;
    std::string catalogue;
    bool passes;
    std::string named;
  } cases[] = {
      {"both translated", kHeader + heading + file, true, ""},
      {"the text with a placeholder untranslated", kHeader + heading, false,
       "Datei %1 nicht gefunden."},
      {"the table's text untranslated", kHeader + file, false, "Bestellt aber nicht erhalten: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    test::MakeDirs(t / "formats");
    test::MakeDirs(t / "po");
    test::WriteFile(t / "formats/show.cc", source);
    test::WriteFile(t / "po/en.po", c.catalogue);
    const auto r = RunCheck(t);
    if ((r.out + r.err).find("catalogue check skipped") != std::string::npos)
      GTEST_SKIP() << "no gettext tools: " << r.out << r.err;
    EXPECT_EQ(r.status == 0, c.passes) << r.out << r.err;
    if (!c.named.empty()) {
      EXPECT_NE((r.out + r.err).find(c.named), std::string::npos) << r.out << r.err;
    }
    // Holds in the passing case too: "kein Text" is only a value for %1 and has no entry, so
    // taking it for a text would report it as untranslated.
    EXPECT_EQ((r.out + r.err).find("kein Text"), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
}  // namespace vk
