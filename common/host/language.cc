#include "common/host/language.h"

#include <iconv.h>
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "common/host/cp437.h"
#include "common/host/paths.h"

#ifndef VK_TEXT_DOMAIN
#define VK_TEXT_DOMAIN "varno-kesta"
#endif
#ifndef VK_LOCALE_DIR
#define VK_LOCALE_DIR "/usr/local/share/locale"
#endif
#ifndef VK_LOCALE_DIR_FROM_BINDIR
#define VK_LOCALE_DIR_FROM_BINDIR "../share/locale"
#endif
#ifndef VK_BUILD_LOCALE_DIR
#define VK_BUILD_LOCALE_DIR "locale"
#endif

namespace vk {

const char* const kTextDomain = VK_TEXT_DOMAIN;

namespace {

// What the set-up changed in the process, to give it back.
struct LanguageState {
  std::string language;  // "" German
  bool changed = false;  // LC_MESSAGES and LANGUAGE are ours
  bool had_language = false;
  std::string operator_language;  // the operator's LANGUAGE
  std::string operator_messages;  // the LC_MESSAGES locale before
};

LanguageState& State() {
  static LanguageState state;
  return state;
}

std::string Variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The part of a locale name before its territory, character set and
// modifier: "de" of "de_AT.UTF-8@euro".
std::string LanguagePart(const std::string& name) {
  return name.substr(0, name.find_first_of("_.@"));
}

// C and POSIX in any character set or with any modifier.
bool IsCLocale(const std::string& name) {
  const std::string base = LanguagePart(name);
  return base == "C" || base == "POSIX";
}

// The catalogue names gettext tries for a locale name, most special
// first: "en_US.UTF-8@x" gives "en_US@x", "en@x", "en_US", "en".
std::vector<std::string> CatalogueNames(const std::string& name) {
  const size_t at = name.find('@');
  const std::string modifier = at == std::string::npos ? "" : name.substr(at);
  const std::string head = name.substr(0, name.find_first_of(".@"));
  const std::string lang = LanguagePart(name);
  std::vector<std::string> out;
  auto add = [&out](const std::string& n) {
    if (n.empty()) return;
    for (const auto& o : out)
      if (o == n) return;
    out.push_back(n);
  };
  if (!modifier.empty()) {
    add(head + modifier);
    add(lang + modifier);
  }
  add(head);
  add(lang);
  return out;
}

std::string CatalogueFile(const std::string& directory, const std::string& language) {
  return directory + "/" + language + "/LC_MESSAGES/" + kTextDomain + ".mo";
}

// The name under which the C library's iconv knows code page 437.
const char* Cp437CodesetName() {
  for (const char* name : {"CP437", "IBM437"}) {
    iconv_t cd = iconv_open(name, "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(cd);
      return name;
    }
  }
  return nullptr;
}

// Makes the C library read catalogues at all: with LC_MESSAGES "C" it
// hands back every text untranslated and ignores LANGUAGE. C.UTF-8 is
// built into the C library (a fresh system has no other locale) and is not
// "C" for it; the operator's own locale serves where it has no C.UTF-8.
bool SetMessagesLocale() {
  for (const char* name : {"C.UTF-8", "C.utf8"})
    if (std::setlocale(LC_MESSAGES, name)) return true;
  const char* own = std::setlocale(LC_MESSAGES, "");
  if (own && !IsCLocale(own)) return true;
  return false;
}

// Sets LANGUAGE back to the operator's value, or unsets it where he had none.
void PutBackLanguageVariable(const LanguageState& s) {
  if (s.had_language)
    setenv("LANGUAGE", s.operator_language.c_str(), 1);
  else
    unsetenv("LANGUAGE");
}

void GiveBack(LanguageState& s) {
  if (!s.changed) return;
  std::setlocale(LC_MESSAGES, s.operator_messages.c_str());
  PutBackLanguageVariable(s);
  s.changed = false;
}

}  // namespace

LanguageVariables OperatorLanguageVariables() {
  LanguageVariables v;
  const LanguageState& s = State();
  v.language = s.changed ? (s.had_language ? s.operator_language : "") : Variable("LANGUAGE");
  v.lc_all = Variable("LC_ALL");
  v.lc_messages = Variable("LC_MESSAGES");
  v.lang = Variable("LANG");
  return v;
}

std::string ChooseLanguage(const LanguageVariables& vars,
                           const std::function<bool(const std::string&)>& has_catalogue) {
  std::string locale = vars.lc_all;
  if (locale.empty()) locale = vars.lc_messages;
  if (locale.empty()) locale = vars.lang;
  // The programs' own language, for existing set-ups and schedules.
  if (locale.empty() || IsCLocale(locale)) return "";
  std::vector<std::string> tries;
  size_t from = 0;
  while (from <= vars.language.size()) {
    size_t to = vars.language.find(':', from);
    if (to == std::string::npos) to = vars.language.size();
    if (to > from) tries.push_back(vars.language.substr(from, to - from));
    from = to + 1;
  }
  tries.push_back(locale);
  for (const auto& t : tries) {
    if (IsCLocale(t) || LanguagePart(t) == "de") return "";
    for (const auto& name : CatalogueNames(t))
      if (has_catalogue(name)) return name;
  }
  return has_catalogue("en") ? "en" : "";
}

std::vector<std::string> CatalogueDirectories() {
  std::vector<std::string> dirs;
  if (const std::string bin = ProgramDirectory(); !bin.empty()) {
    dirs.push_back(bin + "/" + VK_LOCALE_DIR_FROM_BINDIR);
    dirs.push_back(bin + "/" + VK_BUILD_LOCALE_DIR);
  }
  dirs.push_back(VK_LOCALE_DIR);
  return dirs;
}

std::string SetUpLanguage() {
  const std::vector<std::string> dirs = CatalogueDirectories();
  std::string found_in;
  auto has_catalogue = [&](const std::string& language) {
    for (const auto& d : dirs)
      if (access(CatalogueFile(d, language).c_str(), R_OK) == 0) {
        found_in = d;
        return true;
      }
    return false;
  };
  const std::string language = ChooseLanguage(OperatorLanguageVariables(), has_catalogue);
  if (language.empty() || !UseLanguage(language, found_in)) return "";
  return language;
}

bool UseLanguage(const std::string& language, const std::string& directory) {
  LanguageState& s = State();
  if (language.empty()) {
    GiveBack(s);
    s.language.clear();
    return true;
  }
  const char* codeset = Cp437CodesetName();
  if (!codeset) return false;
  if (!s.changed) {
    const char* before = std::setlocale(LC_MESSAGES, nullptr);
    s.operator_messages = before ? before : "C";
    const char* op = std::getenv("LANGUAGE");
    s.had_language = op != nullptr;
    s.operator_language = op ? op : "";
  }
  if (!SetMessagesLocale()) {
    std::setlocale(LC_MESSAGES, s.operator_messages.c_str());
    return false;
  }
  s.changed = true;
  // LANGUAGE, read by gettext at every lookup, names the catalogue.
  setenv("LANGUAGE", language.c_str(), 1);
  bindtextdomain(kTextDomain, directory.c_str());
  bind_textdomain_codeset(kTextDomain, codeset);
  // A catalogue that was read answers the empty text with its header.
  const char* header = dgettext(kTextDomain, "");
  if (!header || !*header) {
    GiveBack(s);
    s.language.clear();
    return false;
  }
  s.language = language;
  return true;
}

const std::string& CurrentLanguage() { return State().language; }

std::string Tr(std::string_view german) {
  if (State().language.empty() || german.empty()) return Cp(german);
  const std::string id(german);
  const char* text = dgettext(kTextDomain, id.c_str());
  // gettext hands back the text it was given when it has no translation.
  if (!text || text == id.c_str()) return Cp(german);
  return text;
}

std::string TrFormat(std::string_view german, std::initializer_list<std::string_view> args) {
  const std::string text = Tr(german);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      const size_t n = static_cast<size_t>(next - '1');
      if (next >= '1' && next <= '9' && n < args.size()) {
        out += *(args.begin() + n);
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void RestoreOperatorLanguage() {
  const LanguageState& s = State();
  if (s.changed) PutBackLanguageVariable(s);
}

}  // namespace vk
