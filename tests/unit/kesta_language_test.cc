// kesta in English and in German on a virtual screen of 80 x 50 and 80 x 25:
// the same walk (start, moving, marks, search, the list request, both help
// pages, the files box, colour mode and saving the colours, Enter with the
// %LIST question answered yes, leaving with the question) shows its texts
// in the language chosen, no German text is left on an English screen,
// and every file it writes is the same in both languages but for the
// clock and the serial of a request. Also the notice of a missing
// NETMAIL_PATH, the notices of lists read anew and of a refused mark, and
// the letters a yes/no question takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common/host/language.h"
#include "common/strings.h"
#include "manager/area_table.h"
#include "manager/texts.h"
#include "tests/kesta_mailbox.h"
#include "tests/kesta_screen.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using Kesta = test::KestaScreen;

const std::string kCatalogues = VK_CATALOGUE_DIR;

// Words of the German screens that no English screen may show. The
// mailbox's own lines (German descriptions, the subscribed-areas list's
// heading "Bestellte_Areas", the notes) hold none of them.
const std::vector<std::string> kGermanWords = {
    "Zeile", "Suche",      "Aktion",      "erfügbar", "bestellen", "Abbruch", "erstellen",
    "Taste", "Liste",      "Farbe",       "Wähle",    "wähle",     "Hilfe",   "keine",
    "Keine", "nicht",      "Nicht",       "forder",   "Beenden",   "Verwerf", "(J/N)",
    "Datei", "Helpscreen", "gespeichert", "Jetzt",    "Ende mit",  "Weiter",  "dann..."};

// The mailbox of the walk: that of tests/kesta_mailbox.h with a format
// file for each uplink, the mailbox configuration with a block for each,
// and the netmail directory; without NETMAIL_PATH when `netmail` is false.
void WriteMailbox(const test::TempDir& dir, bool netmail = true) {
  test::WriteKestaMailbox(dir, 0);
  for (const char* f : {"up1.fmt", "up2.fmt"})
    test::WriteFile(dir / f, test::CrLf({"[Settings]", "AREAFIX_ID Areafix"}));
  test::WriteFile(dir / "mailbox.cfg",
                  test::CrLf({"Name      Hans Muster", "Adresse   2:240/99", "Uplink    2:240/5",
                              "Passwort  GEHEIM1", "Name      Hans Muster", "Adresse   2:240/99",
                              "Uplink    2:240/6", "Passwort  GEHEIM2", "*EOF#"}));
  test::MakeDirs(dir / "net");
  std::string ini = test::ReadFile(dir / "varno.ini");
  if (!netmail) ini = std::regex_replace(ini, std::regex("NETMAIL_PATH [^\r]*\r\n"), "");
  test::WriteFile(dir / "varno.ini", ini + "QZ_CONFIG_FILE " + (dir / "mailbox.cfg") + "\r\n");
}

// The language of the test, German again at the end.
class KestaLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* op = std::getenv("LANGUAGE");
    had_language_ = op != nullptr;
    operator_language_ = op ? op : "";
    if (!test::Exists(kCatalogues + "/en/LC_MESSAGES/" + VK_TEXT_DOMAIN + ".mo"))
      GTEST_SKIP() << "no English catalogue in " << kCatalogues << " (no msgfmt?)";
  }
  void TearDown() override {
    UseLanguage("", "");
    if (had_language_)
      setenv("LANGUAGE", operator_language_.c_str(), 1);
    else
      unsetenv("LANGUAGE");
  }
  static void Speak(const std::string& language) {
    ASSERT_TRUE(UseLanguage(language, language.empty() ? "" : kCatalogues));
    ASSERT_EQ(CurrentLanguage(), language);
  }

 private:
  bool had_language_ = false;
  std::string operator_language_;
};

// One step of the walk: its keys ("%Y" the letter that answers yes) and a
// text that a picture of the step shows in each language.
struct Step {
  const char* name;
  const char* keys;
  const char* english;
  const char* german;
};

const std::vector<Step> kWalk = {
    {"start", "", "No colour file for KESTA, using the default colours!",
     "Kein COLOR-File for KESTA, verwende Standard-Farben!"},
    {"down to an area", "{Down}{Down}{Down}{Down}", "Status   Available", "Status   Verfügbar"},
    {"mark it", "+{Up}", "Action   subscribe", "Aktion   bestellen"},
    {"search", "secho{Enter}", "Search for:", "Suche nach:"},
    {"search box", "", "Search from the current position!", "Suche ab aktueller Position!"},
    {"search shown", "", "Search   echo", "Suche    echo"},
    {"search misses", "snirgendwo{Enter}x", "Text not found.", "Text nicht gefunden."},
    {"search cleared", "a", "Line     1", "Zeile    1"},
    {"list request", "lx", "List requested from 2:240/5", "Liste bestellt bei 2:240/5"},
    {"help page 1", "hmx", "Keys of the list:", "Tasten der Liste:"},
    {"help page 1 title", "", " KESTA help ", " little Helpscreen :)"},
    {"help page 2", "", "Requests:", "Anforderungen:"},
    {"files box", "fx", " Open requests ", " Offene Anforderungen "},
    {"files box request", "", " requested", " angefordert"},
    {"colour menu", "c{Enter}", "Now you are in colour change mode!",
     "Jetzt bist du im COLOR-CHANGE-MODE!"},
    {"colour menu item", "", "Subscribed area (select)", "Bestellte Area (select)"},
    {"colour mode", "", "COLOURS: Frame", "COLOR-CHANGE-MO"},
    {"colour mode keys", "", "<Enter>-Ok <Esc>-Cancel", "<Enter>-Ok <Esc>-Abbruch"},
    {"colour changed", "{Left}{Enter}", "<S>-Search <W>-Search again", "<S>-Suchen"},
    {"colours saved", "cd", "DO: Save colours", "DO: Farben speichern"},
    {"requests", "{Down}{Down}{Down}{Down}+{Enter}x%Y{Enter}", "Writing netmail(s)...",
     "Erstelle Mail(s)..."},
    {"the question", "", "Echo list update (Y/N) ?", "Echolistupdate (J/N) ?"},
    {"the question's help", "", "'Y' for yes, anything else for no!",
     "'J' für Ja, alles andere für Nein!"},
    {"nothing marked", "{Enter}x", "No netmail was written!",
     "Es wurden keinerlei Mails erstellt!"},
    {"leave", "{Up}+{Esc}%Y{Enter}", "Discard (Y/N) ?", "Verwerfen (J/N) ?"},
    {"leave asks", "", "The area list was changed!", "Arealiste wurde geändert!"},
    {"leaving", "", "Quitting...", "Beenden..."},
};

// A file's bytes with the mailbox's directory `dir`, the clock of the
// request netmails and of the record of open requests and the serials of
// the requests put to one form.
std::string WithoutClock(const std::string& bytes, const std::string& dir) {
  std::string b = bytes;
  for (size_t at = b.find(dir); at != std::string::npos; at = b.find(dir, at))
    b.replace(at, dir.size(), "<dir>");
  if (b.size() > 190 && b.find("\x01MSGID: ") != std::string::npos)
    b.replace(144, 20, std::string("<date>").append(14, ' '));
  b = std::regex_replace(b, std::regex("(\x01MSGID: [^ ]+ )[0-9a-f]{8}\r"), "$1<serial>\r");
  return std::regex_replace(b, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"),
                            "<when>");
}

// Every file below `dir` by its path there, as WithoutClock gives it.
std::map<std::string, std::string> FilesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      files[fs::relative(e.path(), dir).string()] =
          WithoutClock(test::ReadFile(e.path().string()), dir);
  return files;
}

// The German words of kGermanWords that a picture shows.
std::string GermanOn(const CellScreen& picture) {
  const std::string text = Kesta::TextOf(picture);
  std::string found;
  for (const std::string& w : kGermanWords)
    if (text.find(w) != std::string::npos) found += " \"" + w + "\"";
  return found;
}

// The walk in the current language on a screen of `rows` rows; the files
// it leaves by their paths below the mailbox.
std::map<std::string, std::string> Walk(int rows, bool english) {
  Kesta t(rows);
  WriteMailbox(t.dir());
  int status = -1;
  for (const Step& step : kWalk) {
    SCOPED_TRACE(step.name);
    if (std::string(step.name) == "start") {
      status = t.Start();
    } else if (*step.keys) {
      status = t.Press(std::regex_replace(step.keys, std::regex("%Y"), english ? "Y" : "J"));
    }
    const char* text = english ? step.english : step.german;
    EXPECT_NE(t.Shown(text), nullptr) << text << "\n" << Kesta::TextOf(t.screen());
    if (english) {
      for (const CellScreen* p : t.Pictures()) EXPECT_EQ(GermanOn(*p), "") << Kesta::TextOf(*p);
    }
    if (std::string(step.name) == "start") {
      // The status area and the key help on the last four rows.
      const std::vector<std::string> help =
          english
              ? std::vector<
                    std::
                        string>{"<S>-Search <W>-Search again <F>-Files <L>-Request list <C>-Colour",
                                "<Page up/down> <Home/End> <Cursor>  Move in the list above",
                                "<+>-Subscribe <->-Unsubscribe <&>-Subscribe,Rescan <.>-None "
                                "<Space>-Rotate",
                                "<Enter>-Write netmail(s) <ESC>-Quit"}
              : std::vector<std::string>{
                    "<S>-Suchen <W>-Weitersuchen <F>-Files <L>-Liste bestellen <C>-Color",
                    "<Bild up/down> <Home/End> <Cursor>  In obiger Liste bewegen",
                    "<+>-Bestellen <->-Abbestellen <&>-Bestellen,Rescan <.>-Keine "
                    "<Space>-Rotieren",
                    "<Enter>-Mail(s) erstellen <ESC>-Abbruch"};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(t.Row(rows - 3 + i), help[static_cast<size_t>(i)]);
      EXPECT_EQ(t.Row(1), english ? "Line     1" : "Zeile    1");
      EXPECT_EQ(t.Row(4), english ? "Status   Not available, no area"
                                  : "Status   Nicht verfügbar, keine Area");
      EXPECT_EQ(t.Row(5).rfind(english ? "Action   none" : "Aktion   keine", 0), 0u) << t.Row(5);
      EXPECT_EQ(t.Row(rows - 4).rfind("╚", 0), 0u) << t.Row(rows - 4);
    }
  }
  EXPECT_EQ(status, 0) << "the walk did not end with Esc";
  return FilesOf(t.dir().path());
}

TEST_F(KestaLanguage, WalkInEnglishWritesTheFilesOfTheWalkInGerman) {
  for (int rows : {50, 25}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    Speak("");
    const std::map<std::string, std::string> german = Walk(rows, false);
    Speak("en");
    const std::map<std::string, std::string> english = Walk(rows, true);
    ASSERT_EQ(english.size(), german.size());
    for (const auto& [path, bytes] : german) {
      SCOPED_TRACE(path);
      ASSERT_EQ(english.count(path), 1u);
      EXPECT_EQ(english.at(path), bytes);
    }
    // What the walk wrote: the list request, the request with %LIST (the
    // yes of the question), the record of both, the colours saved.
    ASSERT_EQ(german.count("net/2.msg"), 1u);
    EXPECT_NE(german.at("net/2.msg").find("\r%LIST\r"), std::string::npos);
    ASSERT_EQ(german.count("net/3.msg"), 1u);
    EXPECT_NE(german.at("net/3.msg").find("\r+FIDO.ECHO\r%LIST\r"), std::string::npos)
        << german.at("net/3.msg");
    EXPECT_EQ(german.count("lists/kesta.anf"), 1u);
    ASSERT_EQ(german.count("kesta.col"), 1u);
    EXPECT_EQ(german.at("kesta.col").rfind(" 287\r\n", 0), 0u) << german.at("kesta.col");
  }
}

// Enter without NETMAIL_PATH: the notice names the configuration, and the
// marks stay.
TEST_F(KestaLanguage, MissingNetmailPathNotice) {
  struct Case {
    const char* language;
    const char* yes;
    const char* notice;
  } cases[] = {{"", "J", "NETMAIL_PATH fehlt in "}, {"en", "Y", "NETMAIL_PATH missing in "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Speak(c.language);
    Kesta t;
    WriteMailbox(t.dir(), false);
    ASSERT_EQ(t.Start(), -1);
    ASSERT_EQ(t.Press("{Down}{Down}{Down}{Down}+{Enter}x" + std::string(c.yes) + "{Enter}x"), -1);
    const CellScreen* shown = t.Shown(c.notice);
    ASSERT_NE(shown, nullptr) << Kesta::TextOf(t.screen());
    EXPECT_NE(Kesta::TextOf(*shown).find("varno.ini"), std::string::npos);
    EXPECT_NE(t.Row(13).find(" +FIDO.ECHO"), std::string::npos) << t.Row(13);
    EXPECT_FALSE(test::Exists(t.dir() / "net/1.msg"));
  }
}

// A piece gone while kesta runs: the lists are read anew with the English
// notice, and the uplink's line says it has no list; a name Areafix would
// read as a command is refused in English.
TEST_F(KestaLanguage, NoticesWhileRunningInEnglish) {
  Speak("en");
  Kesta t;
  test::WriteKestaMailbox(t.dir(), 60);
  ASSERT_EQ(t.Start(), -1);
  fs::remove(t.dir() / "lists/UP2.001");
  ASSERT_EQ(t.Press("{PgDn}x{End}"), -1);
  const CellScreen* notice = t.Shown("The lists were changed and have been read again.");
  ASSERT_NE(notice, nullptr) << Kesta::TextOf(t.screen());
  EXPECT_EQ(GermanOn(*notice), "") << Kesta::TextOf(*notice);
  EXPECT_NE(Kesta::TextOf(t.screen()).find("No list from 2:240/6"), std::string::npos)
      << Kesta::TextOf(t.screen());
  EXPECT_EQ(MarkRefusal("%PAUSE"), "The name starts with %: Areafix would read it as a command.");
  EXPECT_EQ(t.Press("{Esc}"), 0);
}

// The answer to a question "(J/N)": in German J and Y (either case) say
// yes, in English only Y; an empty answer and anything else say no.
TEST_F(KestaLanguage, LettersThatSayYes) {
  struct Case {
    const char* language;
    const char* answer;
    bool yes;
  } cases[] = {{"", "J", true},   {"", "j", true},    {"", "Y", true},    {"", "y", true},
               {"", "N", false},  {"", "", false},    {"", "JA", false},  {"en", "Y", true},
               {"en", "y", true}, {"en", "J", false}, {"en", "j", false}, {"en", "N", false},
               {"en", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.answer);
    Speak(c.language);
    EXPECT_EQ(MeansYes(c.answer), c.yes);
  }
}

}  // namespace
}  // namespace vk
