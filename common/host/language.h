// The language of the programs' texts. German is the programs' own: every
// text is written in German in the code and goes through Tr, which hands
// back the text of the operator's language from its message catalogue
// (GNU gettext, the C library's libintl) or the German text itself. The
// language follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG as gettext reads
// them, also where that locale is not installed: the programs draw in
// their own code page 437 and need no locale's character set.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// The name of the programs' message catalogue ("<name>.mo").
extern const char* const kTextDomain;

// The operator's language variables, empty when not set.
struct LanguageVariables {
  std::string language;     // LANGUAGE, a list of languages split by ":"
  std::string lc_all;       // LC_ALL
  std::string lc_messages;  // LC_MESSAGES
  std::string lang;         // LANG
};

// The variables of this process's environment.
LanguageVariables OperatorLanguageVariables();

// The language the programs speak under `vars`: "" for German, else the
// name of the catalogue to use ("en", "en_GB", ...), one for which
// `has_catalogue` says yes. The locale is the first of LC_ALL, LC_MESSAGES
// and LANG that is set; nothing set, and C or POSIX in any character set
// (C.UTF-8 too), are German, and LANGUAGE then counts for nothing. Else
// the entries of LANGUAGE and then the locale are tried in turn: a German
// one ("de", "de_AT.UTF-8") is German, another is taken when there is a
// catalogue for it ("en_US.UTF-8" finds "en_US", then "en"). When none
// is, English ("en") when there is its catalogue, else German.
std::string ChooseLanguage(const LanguageVariables& vars,
                           const std::function<bool(const std::string&)>& has_catalogue);

// Where the catalogues are looked for, in this order: beside the program
// as installed (<prefix>/bin/../share/locale), beside the program in the
// build directory (<build>/locale), and the installation's directory
// compiled in. Each holds <language>/LC_MESSAGES/<kTextDomain>.mo.
std::vector<std::string> CatalogueDirectories();

// Chooses the language from the operator's environment and the catalogues
// found in CatalogueDirectories(), and sets the texts up for it. Called
// once at the start of each program. Returns the chosen language ("" for
// German). With German nothing at all is changed in the process; when the
// texts of a catalogue cannot be set up, the programs stay German.
std::string SetUpLanguage();

// Sets the texts up for the catalogue of `language` in `directory`
// ("" for German: Tr gives the German texts again). Returns false, and
// stays German, when the C library cannot be made to read the catalogue.
bool UseLanguage(const std::string& language, const std::string& directory);

// The language that Tr speaks: "" for German.
const std::string& CurrentLanguage();

// The CP437 text for the German text `german` (written in UTF-8 in the
// source, as for Cp): its translation in the current language's
// catalogue, or, in German and for a text the catalogue does not hold,
// the German text itself as Cp gives it, byte for byte.
std::string Tr(std::string_view german);

// Tr of a text with placeholders "%1" to "%9", each replaced by the
// argument of its number (CP437 already, inserted as it is): where the
// words stand in another order in the other language. "%%" is one "%".
// A placeholder without its argument stays as written.
std::string TrFormat(std::string_view german, std::initializer_list<std::string_view> args);

// Marks a German text that a table keeps for Tr at the place it is shown:
// the catalogue's extraction sees it, and it is the text itself.
constexpr const char* N_(const char* german) { return german; }

// In a newly started child process, before it runs its program: puts the
// operator's own LANGUAGE back, which the set-up may have changed for
// this process.
void RestoreOperatorLanguage();

}  // namespace vk
