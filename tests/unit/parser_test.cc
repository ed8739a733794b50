/*
 * Drives ParseAreaLine with reply lines and compares byte for byte what reaches the working list
 * file and the reject file, along with the state left in the run. ParserHarness stores a whole
 * reply as a message file and feeds it line by line; DirectParser hands over single lines that may
 * be huge or binary. Settings and line patterns go into the run before the lines they are meant
 * for. An open continuation is carried from line to line in the run, so table cases start with a
 * fresh harness. CollapseBlanks and RemovePattern are also held against slow versions of the same
 * rules.
 */
#include "converter/parser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/host/error.h"
#include "common/host/file_system.h"
#include "common/host/keys.h"
#include "common/strings.h"
#include "converter/run.h"
#include "tests/parser_fixture.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::ApplyFormat;
using test::CrLf;
using test::Exists;
using test::FormatValue;
using test::ReadFile;
using test::StandardFormat;
using test::TempDir;
using test::WriteFile;

// Two runs of 40 dashes with a blank between them, 81 characters. A group header block has this
// line above and below its title.
const std::string kRule = std::string(40, '-') + " " + std::string(40, '-');
// Begins a continuation line, stands for each blank inside a group title and joins a continuation
// onto an open one. "Nord  West" therefore comes out as Nord, two of these bytes, West.
const std::string kMark = "\xFF";

// A reply line: `name` from column 1, `desc` from column `col`.
std::string At(const std::string& name, int col, const std::string& desc) {
  // The padding takes the name to col - 1 characters, so the description starts exactly in column
  // col: "FIDO.GERMAN" has 11 characters and gets 18 blanks for column 30.
  return PadRight(name, col - 1) + desc;
}

// A description padded to the list line's width, as an active area has it.
std::string Wide(const std::string& desc) { return PadRight(desc, 36); }

// One converter run with a temporary mailbox: a message made of reply
// lines, the working list file, the reject file.
class ParserHarness {
 public:
  // Screen output is collected in screen_ and stays off the terminal of the test run. The lambda
  // captures this, so a harness has to stay where it was built: a copy would still write into the
  // first object's string.
  ParserHarness()
      : console_([this](std::string_view s) { screen_.append(s); }, false, false),
        run_(console_, keys_) {
    // The standard settings go in first, so that Apply has to name just what a case changes. The
    // reject file is then moved into the temporary directory, where Rejects looks for it.
    StandardFormat(run_);
    run_.Setting(REJECTFILE_PATH) = dir_ / "reject.txt";
  }

  ConverterRun& run() { return run_; }

  // Lays a case's settings over those the constructor made. It may be called again between two
  // lines to change the layout for the next one, as the huge header test does with the description
  // column.
  void Apply(const std::vector<FormatValue>& format, const std::vector<std::string>& ignore,
             const std::vector<std::string>& truncate) {
    ApplyFormat(run_, format, ignore, truncate);
  }

  // Feeds every line of the message `text` to the parser, as the netmail
  // scan does, and returns the working list file's bytes. The open
  // continuation at the end of a message is left as the parser left it.
  std::string Convert(const std::string& text) {
    // The file holds text lines with no message header in front, which is why it is opened below
    // without a header length to skip.
    WriteFile(dir_ / "1.msg", text);
    long long lines = 0;
    MessageReader message(lines);
    message.OpenHost(dir_ / "1.msg");
    // Opened for appending, so a second Convert on the same harness would return the lines of both
    // calls. The parser is given the message as well as the line, because a layout with the
    // description in the next line makes it read that line itself, and the loop then goes on
    // behind it.
    OutFile working(dir_ / "list.vrl", WriteMode::kAppend);
    while (message.HasMore()) ParseAreaLine(run_.Parsing(), message.ReadLine(), message, working);
    // Closing writes out what is still buffered; read before this, the list file could lack its
    // last lines.
    working.Close();
    message.Close();
    return ReadFile(dir_ / "list.vrl");
  }

  // A missing reject file counts as no rejects, so a case in which nothing is rejected simply
  // expects an empty string.
  std::string Rejects() const {
    return Exists(dir_ / "reject.txt") ? ReadFile(dir_ / "reject.txt") : "";
  }

 private:
  // Members are built in this order and destroyed in the reverse one. The directory therefore
  // outlives the run that has files in it, and console_ and keys_ exist before run_ is given them.
  TempDir dir_;
  std::string screen_;
  Console console_;
  ScriptedKeys keys_;
  ConverterRun run_;
};

// The last line gets its ending too. Lines are split at the CR, so with the default ending the LF
// stays in front of the next line, and behind the last one a line holding just that LF remains. In
// the next-line case that leftover is what AREA.THREE takes as its empty description.
std::string Message(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

// One table row: settings and reply lines in, the exact bytes of both files out. An expected
// working text without a closing CR LF means that the parser has left a continuation open. The
// line ending comes last with a default, so rows can leave it out.
struct ParseCase {
  const char* name;
  std::vector<FormatValue> format;    // on top of StandardFormat
  std::vector<std::string> ignore;    // [Ignore]
  std::vector<std::string> truncate;  // [Truncate], already unquoted
  std::vector<std::string> reply;     // the message's text lines
  std::string working;                // the working list file afterwards
  std::string rejects;                // the reject file afterwards
  const char* line_end = "\r\n";      // how the message ends its lines
};

// 50 characters. The blank behind "fuer" is the 30th, the next comma the 42nd, so the rightmost
// place to cut within 36 characters is 30: the list line keeps "Technik und Wissenschaft fuer "
// and "Modellbauer, Bastler" opens the continuation.
const std::string kLongDesc = "Technik und Wissenschaft fuer Modellbauer, Bastler";
// These names of 40, 35 and 34 characters lie on both sides of the limit in the column layout.
// From 35 characters on, the list line carries the first 34 and a "*", with the first 36
// characters of the reply line in place of the description; a name of 34 is written whole.
const std::string kName40 = "FIDO.TEST.AREA.WITH.A.VERY.LONG.NAME.XYZ";
const std::string kName35 = "FIDO.TEST.AREA.WITH.THIRTYFIVE.CHRS";
const std::string kName34 = "FIDO.TEST.AREA.WITH.THIRTYFOUR.CHR";

// The table is built at the first call and kept. A blank and a comma differ as cutting places. The
// blank stays at the end of the list line and is dropped from the rest. The comma in
// "Support,Programmierung", the 30th character of its description, ends the list line and also
// begins the rest, so it appears twice. Blanks are collapsed before [Truncate] is applied:
// "Energie  -  Umwelt Echo" first becomes "Energie - Umwelt Echo", and only then does " - " fit.
const std::vector<ParseCase>& Cases() {
  // clang-format off
  static const std::vector<ParseCase> cases = {
      {"area line",
       {}, {}, {},
       {At("FIDO.GERMAN", 30, "Deutsche Fido-Echos")},
       CrLf({"FIDO.GERMAN Deutsche Fido-Echos"}), ""},
      {"active area: mark in column 1, name from column 2",
       {}, {}, {},
       {At("+FIDO.GERMAN", 30, "Deutsche Fido-Echos")},
       CrLf({"FIDO.GERMAN " + Wide("Deutsche Fido-Echos") + "*"}), ""},
      {"active area: mark behind leading blanks",
       {}, {}, {},
       {At("  +FIDO.GERMAN", 30, "Deutsche Fido-Echos")},
       CrLf({"FIDO.GERMAN " + Wide("Deutsche Fido-Echos") + "*"}), ""},
      {"active area: only the marker's first character is written",
       {{kActiveAreaMarker, "#!"}}, {}, {},
       {At("+FIDO.GERMAN", 30, "Deutsche Fido-Echos")},
       CrLf({"FIDO.GERMAN " + Wide("Deutsche Fido-Echos") + "#"}), ""},
      {"mark inside the area field is cut off; only a leading mark makes the area active",
       {{kAreaDefAreaMarkedColumn, "2"}, {kAreaDefAreaMarkedChar, "*"},
        {kAreaDefAreaColumn, "4"}},
       {}, {},
       {At("S* AREA.ONE", 30, "Erste"), At("*AREA.TWO", 30, "Zweite")},
       CrLf({"AREA.ONE Erste", "AREA.TWO " + Wide("Zweite") + "*"}), ""},
      {"group header block",
       {}, {}, {},
       {"Allgemeine Areas"},
       CrLf({kRule, "-[Allgemeine" + kMark + "Areas] Beschreibung", kRule}), ""},
      {"group header with other enclosures",
       {{kHeaderEnclosureLeft, "<< "}, {kHeaderEnclosureRight, ""}}, {}, {},
       {"Nord  West"},
       CrLf({kRule, "-<< Nord" + kMark + kMark + "West Beschreibung", kRule}), ""},
      {"continuation line of the area above",
       {}, {}, {},
       {At("FIDO.GERMAN", 30, "Deutsche Fido-Echos"),
        std::string(29, ' ') + "weitere Beschreibung"},
       CrLf({"FIDO.GERMAN Deutsche Fido-Echos", kMark + " weitere Beschreibung"}), ""},
      {"long description cut at the rightmost blank, rest left open",
       {}, {}, {},
       {At("FIDO.MODELL", 30, kLongDesc)},
       CrLf({"FIDO.MODELL Technik und Wissenschaft fuer "}) + kMark + " Modellbauer, Bastler",
       ""},
      {"open continuation completed by the next area line",
       {}, {}, {},
       {At("FIDO.MODELL", 30, kLongDesc), At("FIDO.GERMAN", 30, "Deutsche Fido-Echos")},
       CrLf({"FIDO.MODELL Technik und Wissenschaft fuer ", kMark + " Modellbauer, Bastler ",
             "FIDO.GERMAN Deutsche Fido-Echos"}),
       ""},
      {"open continuation extended by continuation lines",
       {}, {}, {},
       {At("FIDO.MODELL", 30, kLongDesc), std::string(29, ' ') + "und Tueftler",
        std::string(40, ' ') + "aller Art"},
       CrLf({"FIDO.MODELL Technik und Wissenschaft fuer ",
             kMark + " Modellbauer, Bastler" + kMark + "und Tueftler", kMark + " aller Art"}),
       ""},
      {"open continuation completed by a group header",
       {}, {}, {},
       {At("FIDO.MODELL", 30, kLongDesc), "Regionale Areas"},
       CrLf({"FIDO.MODELL Technik und Wissenschaft fuer ", kMark + " Modellbauer, Bastler ", kRule,
             "-[Regionale" + kMark + "Areas] Beschreibung", kRule}),
       ""},
      {"open continuation left open by blank, kludge and rejected lines",
       {}, {}, {},
       {At("FIDO.MODELL", 30, kLongDesc), "", "\x01PATH: 2:240/1", "5 Areas",
        At("FIDO.GERMAN", 30, "Deutsche Fido-Echos")},
       CrLf({"FIDO.MODELL Technik und Wissenschaft fuer ", kMark + " Modellbauer, Bastler ",
             "FIDO.GERMAN Deutsche Fido-Echos"}),
       CrLf({"5 Areas"})},
      {"long description cut at the rightmost comma, which begins the rest",
       {}, {}, {},
       {At("SYSOP.TREFF", 30, "Sysop-Treff: Technik, Support,Programmierung und Tratsch")},
       CrLf({"SYSOP.TREFF Sysop-Treff: Technik, Support,"}) + kMark +
           " ,Programmierung und Tratsch",
       ""},
      {"no blank or comma from the tenth character on: cut at 36",
       {}, {}, {},
       {At("DONAU", 30, "Abc Donaudampfschifffahrtsgesellschaftskapitaensmuetze")},
       CrLf({"DONAU Abc Donaudampfschifffahrtsgesellscha"}) + kMark + " ftskapitaensmuetze", ""},
      {"description of exactly 36 characters stays whole",
       {}, {}, {},
       {At("FIDO.EXACT", 30, "abcdefghij abcdefghij abcdefghij abc")},
       CrLf({"FIDO.EXACT abcdefghij abcdefghij abcdefghij abc"}), ""},
      {"active area with a long description",
       {}, {}, {},
       {At("+FIDO.MODELL", 30, kLongDesc)},
       CrLf({"FIDO.MODELL " + Wide("Technik und Wissenschaft fuer ") + "*"}) + kMark +
           " Modellbauer, Bastler",
       ""},
      {"blanks inside the description collapse",
       {}, {}, {},
       {At("FIDO.GERMAN", 30, "Deutsche    Fido-   Echos")},
       CrLf({"FIDO.GERMAN Deutsche Fido- Echos"}), ""},
      {"line beginning with a digit is rejected; behind a blank it is not",
       {}, {}, {},
       {"5 Areas gefunden", "  12 Areas aktiv"},
       CrLf({"12 Areas aktiv 12 Areas aktiv"}), CrLf({"5 Areas gefunden"})},
      {"leading blank, sign, full stop or zero is not a number",
       {}, {}, {},
       {At(" 4DOS.GER", 30, "4DOS"), At("0815.ECHO", 30, "Null"), At(".DOT", 30, "Punkt"),
        At("-5.ECHO", 30, "Minus")},
       CrLf({"4DOS.GER 4DOS", "0815.ECHO Null", ".DOT Punkt", "-5.ECHO Minus"}), ""},
      {"blank lines, kludges and the closing zero byte leave no trace",
       {}, {}, {},
       {"", "      ", "\x01MSGID: 2:240/1 12345678", std::string(1, '\0')},
       "", ""},
      {"fill characters removed from the area name",
       {{kAreaDefFillup, "yes"}}, {}, {},
       {At("ALT.TEST...", 30, "Test"), At("A.", 30, "Buchstabe"),
        "FIDO.GER" + std::string(21, '.') + "Beschreibung"},
       CrLf({"ALT.TEST Test", "A Buchstabe", "FIDO.GER Beschreibung"}), ""},
      {"fill-up off keeps the fill characters",
       {}, {}, {},
       {At("ALT.TEST...", 30, "Test")},
       CrLf({"ALT.TEST... Test"}), ""},
      {"trailing full stops of the list line removed",
       {}, {}, {},
       {At("FIDO.GERMAN", 30, "Deutsche Fido-Echos..."), " NUR.NAME..."},
       CrLf({"FIDO.GERMAN Deutsche Fido-Echos", "NUR.NAME... NUR.NAME"}), ""},
      {"long area name (same line): the reply line stands for it",
       {{kAreaDefDescriptionColumn, "45"}}, {}, {},
       {At(kName40, 45, "Beschreibung")},
       CrLf({"FIDO.TEST.AREA.WITH.A.VERY.LONG.NA* FIDO.TEST.AREA.WITH.A.VERY.LONG.NAME"}), ""},
      {"area name of 35 characters is long, of 34 is not",
       {{kAreaDefDescriptionColumn, "45"}}, {}, {},
       {At(kName35, 45, "Beschreibung"), At(kName34, 45, "Beschreibung")},
       CrLf({"FIDO.TEST.AREA.WITH.THIRTYFIVE.CHR* FIDO.TEST.AREA.WITH.THIRTYFIVE.CHRS ",
             "FIDO.TEST.AREA.WITH.THIRTYFOUR.CHR Beschreibung"}),
       ""},
      {"long area name (next line): no active mark",
       {{kDescriptionInNextLine, "YES"}, {kAreaDefDescriptionColumn, "5"}}, {}, {},
       {"+" + kName40, "    Lange Namen"},
       CrLf({"+FIDO.TEST.AREA.WITH.A.VERY.LONG.N* +FIDO.TEST.AREA.WITH.A.VERY.LONG.NAM"}), ""},
      {"[Ignore]: exact prefix of the untrimmed line",
       {}, {"---", "Total"}, {},
       {"--- Ende der Liste", " --- Ende", "TOTAL: 3 Areas", "Total: 3 Areas"},
       CrLf({"--- Ende --- Ende", kRule, "-[TOTAL:" + kMark + "3" + kMark + "Areas] Beschreibung",
             kRule}),
       CrLf({"--- Ende der Liste", "Total: 3 Areas"})},
      {"[Truncate] with a wildcard",
       {}, {}, {"(?:?\?\?/?\?\?) "},
       {At("ALT.ENERGY", 30, "(1:153/757) Alternative Energy")},
       CrLf({"ALT.ENERGY Alternative Energy"}), ""},
      {"[Truncate] entries in order, after the blanks collapsed",
       {}, {}, {" - ", "Echo"},
       {At("FIDO.UMWELT", 30, "Energie  -  Umwelt Echo")},
       CrLf({"FIDO.UMWELT EnergieUmwelt "}), ""},
      {"next-line mode",
       {{kDescriptionInNextLine, "Yes"}, {kAreaDefDescriptionColumn, "5"}}, {}, {},
       {"+AREA.ONE", "    Erste Area", "AREA.TWO", "      Zweite   Area", "AREA.THREE"},
       // The last area takes the message's empty last line as its description.
       CrLf({"AREA.ONE " + Wide("Erste Area") + "*", "AREA.TWO Zweite Area",
             "AREA.THREE AREA.THREE"}),
       ""},
      {"next-line mode: the description line's LF is not part of the description",
       {{kDescriptionInNextLine, "YES"}, {kAreaDefDescriptionColumn, "1"}}, {}, {},
       {"AREA.ONE", "Erste Area"},
       CrLf({"AREA.ONE Erste Area"}), ""},
      {"next-line mode: [Truncate] on the description line",
       {{kDescriptionInNextLine, "YES"}, {kAreaDefDescriptionColumn, "3"}}, {}, {"[?]"},
       {"AREA.ONE", "  [x] Erste Area"},
       CrLf({"AREA.ONE Erste Area"}), ""},
      {"next-line mode: the area field is the first 40 characters",
       {{kDescriptionInNextLine, "YES"}, {kAreaDefDescriptionColumn, "2"}}, {}, {},
       {At("AREA.ONE", 41, "Rest"), "Beschreibung", std::string(40, ' ') + "weiter"},
       CrLf({"AREA.ONE Beschreibung", kMark + " weiter"}), ""},
      {"description filter with a multi-character separator",
       {{kDescriptionFilter, "yes"}, {kAreaDefDescriptionColumn, "22"}}, {}, {},
       {At("FIDO.GERMAN", 22, "120 msgs - Deutsche Echos"), At("FIDO.AUSTRIA", 22, "Oesterreich"),
        At("FIDO.SWISS", 22, "- Schweiz")},
       CrLf({"FIDO.GERMAN Deutsche Echos", "FIDO.AUSTRIA Oesterreich", "FIDO.SWISS - Schweiz"}),
       ""},
      {"separator's first character at the line's end: the rest of it is appended",
       {{kDescriptionFilter, "YES"}, {kAreaDefDescriptionColumn, "22"}}, {}, {},
       {At("FIDO.SWISS", 22, "Schweiz "), At("FIDO.GERMAN", 22, "Deutsch ")},
       CrLf({"FIDO.SWISS FIDO.SWISS", "FIDO.GERMAN FIDO.GERMAN"}), ""},
      {"separator appended also with the filter off",
       {}, {}, {},
       {At("FIDO.GERMAN", 30, "Deutsche ")},
       CrLf({"FIDO.GERMAN Deutsche -"}), ""},
      {"description column beyond the line",
       {{kAreaDefDescriptionColumn, "1000"}}, {}, {},
       {" AREA.ONE Erste", "AREA.TWO"},
       CrLf({"AREA.ONE Erste AREA.ONE Erste", kRule, "-[AREA.TWO] Beschreibung", kRule}), ""},
      {"description column rounded from its text",
       {{kAreaDefDescriptionColumn, " 29.6 "}}, {}, {},
       {At("FIDO.GERMAN", 30, "Deutsche Fido-Echos")},
       CrLf({"FIDO.GERMAN Deutsche Fido-Echos"}), ""},
      {"description column 1: every line continues the one above",
       {{kAreaDefDescriptionColumn, "1"}}, {}, {},
       {"FIDO.GERMAN Deutsch"},
       CrLf({kMark + " FIDO.GERMAN Deutsch"}), ""},
      {"lines ended by a bare CR",
       {}, {}, {},
       {At("FIDO.GERMAN", 30, "Deutsche Fido-Echos"), "7 Areas"},
       CrLf({"FIDO.GERMAN Deutsche Fido-Echos"}), CrLf({"7 Areas"}), "\r"},
      {"bytes outside ASCII pass through",
       {}, {}, {},
       {At("\xFE\x80" "AREA", 30, "\x7F\x01" "Beschreibung \x84\x94\x81")},
       CrLf({"\xFE\x80" "AREA \x7F\x01" "Beschreibung \x84\x94\x81"}), ""},
      // A captured BBBS reply: "+" marks the linked areas, a description
      // wraps onto lines indented by 32 blanks.
      {"BBBS layout",
       {{kAreaDefDescriptionColumn, "33"}, {kDescriptionFilter, "YES"},
        {kDescriptionFilterChar, ") \""}},
       {" List of", " + ="}, {"\""},
       {" List of all echo areas available for node 1:153/150.0.", " + = Area already connected",
        "",
        "+10TH_AMD                       (1:153/757) \"10th Amendment Discussion\"",
        " ABLED                          (1:153/757) \"disABLED Users Information",
        "                                Exchange\"",
        "+AFTERSHOCK                     (1:153/757) \"Aftershock Help & Support\""},
       CrLf({"10TH_AMD " + Wide("10th Amendment Discussion") + "*",
             "ABLED disABLED Users Information", kMark + " Exchange\"",
             "AFTERSHOCK " + Wide("Aftershock Help & Support") + "*"}),
       CrLf({" List of all echo areas available for node 1:153/150.0.",
             " + = Area already connected"})},
      // A Mystic reply: names from column 3, descriptions from column 44,
      // cut at 36 characters by the uplink.
      {"Mystic layout",
       {{kAreaDefDescriptionColumn, "44"}}, {"Your AREAFIX", "Command:", " Result:"}, {},
       {"Your AREAFIX request has been processed", "", "Command: %LIST",
        " Result: List of all areas:",
        "  HNET_LEGO                                LEGOs to relax and de-stress, and he",
        "  HNET_MICROCONTROLLER_PROJECTS            Re-programmable elements with source",
        "  TQW_ADS                                  BBS Adverts"},
       CrLf({"HNET_LEGO LEGOs to relax and de-stress, and he",
             "HNET_MICROCONTROLLER_PROJECTS Re-programmable elements with source",
             "TQW_ADS BBS Adverts"}),
       CrLf({"Your AREAFIX request has been processed", "Command: %LIST",
             " Result: List of all areas:"})},
      // An SBBSecho reply: the description right behind the longest name.
      {"SBBSecho layout",
       {{kAreaDefDescriptionColumn, "19"}}, {"---"}, {},
       {"CHEESE_ADS        Advertisements",
        "CHEESE_HUMANSONLY Human posters only - bots prohibited by design",
        "CHEESE_NEWS       Breaking News", "--- SBBSecho 3.37-Linux"},
       CrLf({"CHEESE_ADS Advertisements", "CHEESE_HUMANSONLY Human posters only - bots ",
             kMark + " prohibited by design ", "CHEESE_NEWS Breaking News"}),
       CrLf({"--- SBBSecho 3.37-Linux"})},
      // An MBSE AreaMgr reply: indented names, a table with rules.
      {"MBSE layout",
       {{kAreaDefDescriptionColumn, "32"}}, {"Group ", "Con ", "----"}, {},
       {"Group AgoraNet - AgoraNet (46:1/156@agoranet)",
        "Con  Message area              Description",
        "---- ------------------------- ---------------------------------------------",
        "     AGN_BBS                   BBS Discussion",
        "     AGN_NIX                   Unix/Linux Related",
        "-----------------------------------------------------------------------------",
        "9 Available areas."},
       CrLf({"AGN_BBS BBS Discussion", "AGN_NIX Unix/Linux Related"}),
       CrLf({"Group AgoraNet - AgoraNet (46:1/156@agoranet)",
             "Con  Message area              Description",
             "---- ------------------------- ---------------------------------------------",
             "-----------------------------------------------------------------------------",
             "9 Available areas."})},
  };
  // clang-format on
  return cases;
}

// Both files are compared for every row, so a line that lands in the wrong one fails twice: it is
// missing here and surplus there.
TEST(ParseAreaLine, ListLinesAndRejects) {
  for (const ParseCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, since the list file is appended to and the open-continuation flag
    // would otherwise reach into the next row.
    ParserHarness h;
    h.Apply(c.format, c.ignore, c.truncate);
    const std::string working = h.Convert(Message(c.reply, c.line_end));
    EXPECT_EQ(working, c.working);
    EXPECT_EQ(h.Rejects(), c.rejects);
    // The flag says whether the file ends inside an open continuation line.
    const bool open = !working.empty() && !working.ends_with("\r\n");
    // An empty file counts as closed. For FIDO.MODELL alone the file ends in "Bastler" with no
    // line end, so the flag has to be 1; once FIDO.GERMAN follows, the continuation is completed
    // and the flag is 0 again.
    EXPECT_EQ(h.run().parser.PendingContinuation, open ? 1 : 0);
  }
}

// A description of 60 letters with one blank or comma at each place in
// turn (but its ends): the list line ends at it from the tenth character
// to the 36th, the rest opening a continuation line; anywhere else the
// cut is at 36.
TEST(ParseAreaLine, LongDescriptionCutAtEachPlace) {
  for (const char cut : {' ', ','}) {
    // Places count from 1. The first and the last character stay letters: a blank in front would
    // shift where the description begins, and one at the end would have the rest of the separator
    // appended to it.
    for (size_t place = 2; place <= 59; ++place) {
      SCOPED_TRACE(std::string("'") + cut + "' at " + std::to_string(place));
      std::string desc;
      // The letters run through the alphabet, so a cut that is off by one shows up as a different
      // text and not just as a different length.
      for (size_t i = 0; i < 60; ++i) desc += static_cast<char>('a' + i % 26);
      desc[place - 1] = cut;
      // The number of characters the list line keeps. Place 9 is too early and gives 36, place 10
      // gives 10, place 36 gives 36, and place 37 is too late and gives 36 again.
      const size_t k = place >= 10 && place <= 36 ? place : 36;
      // Behind a cut at the mark the rest starts with the mark itself, one character back; behind
      // a hard cut it starts with the next character. With a comma at 20 the list line has
      // characters 1 to 20 and the rest begins at 20 again.
      std::string rest = desc.substr(k == place ? k - 1 : k);
      // Drops the blank that a cut at a blank, or a blank right behind a hard cut at 36, leaves in
      // front. A letter is found in any case, because the last character is one.
      rest.erase(0, rest.find_first_not_of(' '));
      ParserHarness h;
      h.Apply({}, {}, {});
      EXPECT_EQ(h.Convert(Message({At("FIDO.CUT", 30, desc)})),
                CrLf({"FIDO.CUT " + desc.substr(0, k)}) + kMark + " " + rest);
    }
  }
}

// [Ignore] entries of one character, of two and of more, several with the
// same first character: a line is rejected exactly when an entry begins
// it, whatever its second character.
TEST(ParseAreaLine, IgnoreEntriesByTheirFirstCharacters) {
  // "Bea" and "Be" overlap, as do "Cxyz" and "Cq" in their first character, and "A" is complete
  // after one. A lookup by the first one or two characters has to go on to compare the whole
  // entry, or "Cxy" and " *.AREA" would be rejected by mistake.
  const std::vector<std::string> ignore = {"Bea", "A", "Be", "Cxyz", " * Origin", "Cq"};
  // Case counts: "BE.AREA" is an area although "Be" is an entry. The blanks that At puts behind a
  // short name belong to the line, so "Cxy" followed by a blank does not fit "Cxyz".
  const struct {
    std::string line;
    bool ignored;
  } cases[] = {
      {At("A", 30, "Eins"), true},          {At("AB.AREA", 30, "Eins"), true},
      {At("BE.AREA", 30, "Zwei"), false},   {At("Bea.AREA", 30, "Zwei"), true},
      {At("Be", 30, "Zwei"), true},         {At("Bx.AREA", 30, "Zwei"), false},
      {At("B", 30, "Zwei"), false},         {At("Cxyz.AREA", 30, "Drei"), true},
      {At("Cxy", 30, "Drei"), false},       {At("Cq.AREA", 30, "Drei"), true},
      {At("Cx.AREA", 30, "Drei"), false},   {" * Origin: irgendwo (2:240/1)", true},
      {At(" *.AREA", 30, "Vier"), false},   {At(" S.AREA", 30, "Vier"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ParserHarness h;
    h.Apply({}, ignore, {});
    const std::string working = h.Convert(Message({c.line}));
    // A rejected line is written whole, with its padding and a CR LF, and not just the part that
    // fitted the entry.
    EXPECT_EQ(h.Rejects(), c.ignored ? c.line + "\r\n" : "");
    // Each of these lines goes to exactly one of the two files: what is not rejected leaves
    // something in the list file.
    EXPECT_EQ(working.empty(), c.ignored);
  }
}

// A row either names the step at which the run stops or, with a null position, the list file of a
// run that goes through.
struct FailureCase {
  const char* name;
  std::vector<FormatValue> format;
  std::vector<std::string> reply;
  const char* position;  // where the run stops; nullptr: it does not
  std::string working;   // without a stop
};

// A column is checked when the step that needs it is reached. An empty description column does no
// harm to blank, kludge and rejected lines, and an empty area column matters only once a mark was
// found. The value is rounded first, so "0.4" becomes 0 and is no position. In the next-line
// layout a zero passes if the filter finds the separator, as in "x - Deutsch", while a negative
// column stops the run even then.
TEST(ParseAreaLine, ColumnsThatAreNoPositionStopTheRun) {
  // clang-format off
  const std::vector<FailureCase> cases = {
      {"empty description column", {{kAreaDefDescriptionColumn, ""}},
       {At("FIDO.GERMAN", 30, "Deutsch")}, "7.0.8", ""},
      {"zero description column", {{kAreaDefDescriptionColumn, "0"}},
       {At("FIDO.GERMAN", 30, "Deutsch")}, "7.0.8", ""},
      {"negative description column", {{kAreaDefDescriptionColumn, "-4"}},
       {At("FIDO.GERMAN", 30, "Deutsch")}, "7.0.8", ""},
      {"description column rounding to zero", {{kAreaDefDescriptionColumn, "0.4"}},
       {At("FIDO.GERMAN", 30, "Deutsch")}, "7.0.8", ""},
      {"description column that is no number", {{kAreaDefDescriptionColumn, "dreissig"}},
       {At("FIDO.GERMAN", 30, "Deutsch")}, "7.0.8", ""},
      {"empty description column: blank, kludge and rejected lines pass",
       {{kAreaDefDescriptionColumn, ""}}, {"", "\x01PID: x", "9 Areas"}, nullptr, ""},
      {"empty marked column", {{kAreaDefAreaMarkedColumn, ""}},
       {At("FIDO.GERMAN", 30, "Deutsch")}, "7.0.13", ""},
      {"negative marked column", {{kAreaDefAreaMarkedColumn, "-1"}},
       {At("FIDO.GERMAN", 30, "Deutsch")}, "7.0.13", ""},
      {"empty marked column: a header line stops too", {{kAreaDefAreaMarkedColumn, ""}},
       {"Allgemeine Areas"}, "7.0.13", ""},
      {"empty area column, mark found", {{kAreaDefAreaColumn, ""}},
       {At("+FIDO.GERMAN", 30, "Deutsch")}, "7.0.14", ""},
      {"zero area column, mark found", {{kAreaDefAreaColumn, "0"}},
       {At("+FIDO.GERMAN", 30, "Deutsch")}, "7.0.14", ""},
      {"empty area column, no mark", {{kAreaDefAreaColumn, ""}},
       {At("FIDO.GERMAN", 30, "Deutsch")}, nullptr, CrLf({"FIDO.GERMAN Deutsch"})},
      {"area column beyond the area field", {{kAreaDefAreaColumn, "20"}},
       {At("+FIDO.GERMAN", 30, "Deutsch")}, nullptr, CrLf({" " + Wide("Deutsch") + "*"})},
      {"empty description column, next line",
       {{kDescriptionInNextLine, "YES"}, {kAreaDefDescriptionColumn, ""}},
       {"FIDO.GERMAN", "Deutsch"}, "7.0.30", ""},
      {"negative description column, next line, filter on",
       {{kDescriptionInNextLine, "YES"}, {kAreaDefDescriptionColumn, "-1"},
        {kDescriptionFilter, "YES"}},
       {"FIDO.GERMAN", "x - Deutsch"}, "7.0.30", ""},
      {"zero description column, next line, separator not found",
       {{kDescriptionInNextLine, "YES"}, {kAreaDefDescriptionColumn, "0"},
        {kDescriptionFilter, "YES"}},
       {"FIDO.GERMAN", "Deutsch"}, "7.0.30", ""},
      {"zero description column, next line, separator found",
       {{kDescriptionInNextLine, "YES"}, {kAreaDefDescriptionColumn, "0"},
        {kDescriptionFilter, "YES"}},
       {"FIDO.GERMAN", "x - Deutsch"}, nullptr, CrLf({"FIDO.GERMAN Deutsch"})},
  };
  // clang-format on
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the try block, so that the handler can still ask the run where it stopped.
    ParserHarness h;
    h.Apply(c.format, {}, {});
    try {
      const std::string working = h.Convert(Message(c.reply));
      // Reached when nothing was thrown, which is right just for the rows without a position.
      EXPECT_EQ(c.position, nullptr) << "ran through";
      EXPECT_EQ(working, c.working);
    } catch (const RunError& e) {
      // Ends the test before the null position of such a row could be compared as a string further
      // down.
      ASSERT_NE(c.position, nullptr) << e.what();
      EXPECT_EQ(e.number(), kErrInvalidArgument);
      // The position is kept when the error is thrown, so it names the step that failed: 7.0.8 for
      // the description column, 7.0.13 for the marked column, 7.0.14 for the area column, 7.0.30
      // for the description column applied to the next line.
      EXPECT_EQ(h.run().InternalPosition, c.position);
    }
  }
}

// Calls the parser on one line given directly (bytes a message could not
// carry included), with an empty message behind it.
class DirectParser {
 public:
  DirectParser() : message_(lines_) {
    // With nothing in the message, a parser that looks for a following line finds none, and the
    // result depends on the given lines alone.
    WriteFile(dir_ / "empty.msg", "");
    message_.OpenHost(dir_ / "empty.msg");
    // One working file stays open over all Parse calls, so lines given one after another act on
    // each other as they would within a reply.
    working_.Open(dir_ / "list.vrl", WriteMode::kCreate);
  }
  ParserHarness& harness() { return h_; }
  // The line is taken by value and moved on, which spares a further copy of several megabytes.
  void Parse(std::string line) {
    ParseAreaLine(h_.run().Parsing(), std::move(line), message_, working_);
  }
  // To be called after the last Parse: it closes the working file so that the buffered end can be
  // read, and the file is not opened again.
  std::string Working() {
    working_.Close();
    return ReadFile(dir_ / "list.vrl");
  }

 private:
  // A directory apart from the one inside h_. The list file read by Working lies here, whereas
  // rejected lines go to the harness's directory and are read through harness().Rejects().
  TempDir dir_;
  ParserHarness h_;
  // Stands before message_, which is constructed with it.
  long long lines_ = 0;
  MessageReader message_;
  OutFile working_;
};

TEST(ParseAreaLine, HugeLinesAndBinaryBytes) {
  // 8 MiB, enough that work growing with the square of the length would be noticed as a test that
  // does not finish.
  const size_t kHuge = 8u << 20;
  {
    SCOPED_TRACE("huge description");
    DirectParser p;
    std::string words;
    words.reserve(kHuge);
    while (words.size() + 5 <= kHuge) words += "wort ";
    // Without this the description would end in a blank, the first character of the standard
    // separator, and the parser would append the rest of that separator.
    words.pop_back();
    p.Parse(At("HUGE.AREA", 30, words));
    const std::string w = p.Working();
    // Seven times "wort " makes 35 characters, and the blank at 35 is the last one within 36. The
    // file gains 14 bytes over the description: 10 for "HUGE.AREA ", 2 for the line end and 2 for
    // the mark and blank that open the continuation.
    const std::string head = "HUGE.AREA wort wort wort wort wort wort wort \r\n\xFF wort wort";
    ASSERT_GE(w.size(), head.size());
    EXPECT_EQ(w.substr(0, head.size()), head);
    // The whole description is kept: the line, the open continuation.
    EXPECT_EQ(w.size(), words.size() + 14);
    EXPECT_TRUE(w.ends_with("wort wort"));
    EXPECT_EQ(p.harness().run().parser.PendingContinuation, 1);
  }
  {
    SCOPED_TRACE("huge run of blanks");
    DirectParser p;
    // The text lies far behind the description column with nothing but blanks before it, so it is
    // a continuation, and its leading blanks go. The second line is blank throughout and leaves no
    // trace.
    p.Parse(std::string(kHuge, ' ') + "x");
    p.Parse(std::string(kHuge, ' '));
    EXPECT_EQ(p.Working(), CrLf({kMark + " x"}));
  }
  {
    SCOPED_TRACE("huge header, huge [Truncate] work");
    DirectParser p;
    // A description column far beyond the line, and too large for 32 bits, turns a line that
    // starts in column 1 into a group header.
    p.harness().Apply({{kAreaDefDescriptionColumn, "99999999999"}}, {}, {"aa", "a?b"});
    p.Parse("H" + std::string(kHuge, 'a'));
    // Back to column 30, so that the next line is read as an area with a description.
    p.harness().Apply({{kAreaDefDescriptionColumn, "30"}}, {}, {"aa", "a?b"});
    p.Parse(At("HUGE.AREA", 30, std::string(kHuge, 'a')));
    const std::string w = p.Working();
    EXPECT_TRUE(w.starts_with(kRule + "\r\n-[Haaa"));
    // After the removals about a third of the description is left. It has neither blank nor comma,
    // so the list line is cut at 36 characters and the rest follows as a continuation.
    EXPECT_NE(w.find("\r\nHUGE.AREA aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\xFF aaa"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("every byte value");
    DirectParser p;
    // The length is given explicitly because the entry is a single zero byte, which would
    // otherwise end the literal and leave it empty. The pattern "?" stands for a real question
    // mark, since a pattern's first character is taken literally.
    p.harness().Apply({{kDescriptionFilter, "YES"}, {kAreaDefFillup, "YES"}},
                      {std::string("\0", 1)}, {"\x01?", "?"});
    std::string all;
    // 64 rounds of the 256 byte values give a line of 16384 bytes.
    for (int rep = 0; rep < 64; ++rep)
      for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Starts at 0, 7, 14 and so on up to 252, which makes 37 lines with different first bytes,
    // among them the digits "1" (49) and "8" (56), whose lines are rejected.
    for (size_t from = 0; from < 256; from += 7) p.Parse(all.substr(from));
    // What is asked for is that such bytes are worked through; the exact text is left to the
    // tables above.
    EXPECT_FALSE(p.Working().empty());
  }
}

// The same rules done the slow way, one blank pair and one pass at a time,
// to hold the linear procedures against.
std::string CollapseBlanksByPairs(std::string s) {
  // Removes one blank of the leftmost pair until no pair is left: "a   b" becomes "a  b", then "a
  // b". The text shrinks by one each round, so the loop ends, but the search restarts from the
  // front, which suits short texts only.
  for (size_t at; (at = s.find("  ")) != std::string::npos;) s.erase(at, 1);
  return s;
}

// States the removal rule literally. Pass e looks for the pattern from the e-th character on and
// removes at most one occurrence; the starting point moves on by one whether or not something was
// removed.
std::string RemovePatternByPasses(std::string t, const std::string& p) {
  if (p.empty()) return t;
  // Fixed from the lengths before any removal. It is signed because a pattern longer than the text
  // gives zero or less, and then no pass is made: "kurz" against "laenger" gives 4 - 7 + 1 = -2.
  const long long n = static_cast<long long>(t.size()) - static_cast<long long>(p.size()) + 1;
  for (long long e = 1; e <= n; ++e) {
    // Removals may have made the text shorter than the starting point.
    if (static_cast<size_t>(e - 1) >= t.size()) break;
    // The first character is searched for as it stands, so a "?" there means a question mark; from
    // the second character on it fits anything.
    const size_t at = t.find(p[0], static_cast<size_t>(e - 1));
    if (at == std::string::npos) break;
    // Measured against the text as it is now, so that the comparison below stays inside it.
    bool match = at + p.size() <= t.size();
    for (size_t k = 1; match && k < p.size(); ++k) match = p[k] == '?' || p[k] == t[at + k];
    // What followed closes up at the same place, and the next pass sees it if it starts no later
    // than there. "xaaaa" with "aa" becomes "xaa" and then "x"; "aaab" becomes "ab", and the
    // second pass, starting at the "b", finds nothing.
    if (match) t.erase(at, p.size());
  }
  return t;
}

// Fixed cases pin the rule itself, random ones the agreement with the pairwise version. The byte
// 0xFF is no blank here and stays, although it stands for one in the list file.
TEST(CollapseBlanks, EveryRunBecomesOneBlank) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" ", " "},
      {"   ", " "},
      {"a", "a"},
      {"  a  b   c ", " a b c "},
      {"Deutsche Fido-Echos", "Deutsche Fido-Echos"},
      {"\xFF  \xFF", "\xFF \xFF"}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(CollapseBlanks(in), out);
  }
  // A fixed seed makes a failure repeatable. The arithmetic is unsigned and simply wraps at 32
  // bits.
  uint32_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    std::string s;
    // The upper 16 bits are at most 65535, so the value stays positive as an int and the length
    // lies between 0 and 23.
    const int len = static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 24;
    // Two of the four letters to draw from are blanks, so runs of them come up often.
    for (int k = 0; k < len; ++k)
      s.push_back("ab  "[((seed = seed * 1103515245 + 12345) >> 16) % 4]);
    SCOPED_TRACE(s);
    ASSERT_EQ(CollapseBlanks(s), CollapseBlanksByPairs(s));
  }
}

TEST(RemovePattern, ScansOnceFromTheLeft) {
  struct Case {
    std::string text, pattern, result;
  };
  const std::vector<Case> cases = {
      {"Alternative Energy (1:153/757)", "(1:153/757)", "Alternative Energy "},
      {"abc (1:2/3) def (4:5/6)", "(?:?/?)", "abc  def "},
      {"a?b?c", "??", "a"},  // the first character is literal
      {"a-b-c", "-", "abc"},
      {"xaaaa", "aa", "x"},  // text closing up behind a removal goes too
      {"aaab", "aa", "ab"},  // the scan has passed the start
      {"\"\"", "\"", "\""},  // a removal right behind one is not seen
      {"--x--", "--", "x"},
      {"kurz", "laenger", "kurz"},
      {"Text", "", "Text"},
      {"", "x", ""},
      {"ab", "ab", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.pattern);
    EXPECT_EQ(RemovePattern(c.text, c.pattern), c.result);
  }
  uint32_t seed = 777;
  // The upper bits are used because the low bits of such a generator repeat after short periods.
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  for (int i = 0; i < 20000; ++i) {
    std::string t, p;
    // Texts of 0 to 19 characters and patterns of 0 to 4, so empty ones and patterns longer than
    // the text occur too.
    const int tl = static_cast<int>(next() % 20), pl = static_cast<int>(next() % 5);
    // Three letters are few enough for frequent matches, and a "?" in the text checks that it is
    // found as a literal first character.
    for (int k = 0; k < tl; ++k) t.push_back("ab?"[next() % 3]);
    for (int k = 0; k < pl; ++k) p.push_back("ab?"[next() % 3]);
    SCOPED_TRACE(t + " / " + p);
    // Stops at the first disagreement; the trace shows the text and the pattern that led to it.
    ASSERT_EQ(RemovePattern(t, p), RemovePatternByPasses(t, p));
  }
  // Linear in the text: megabytes of near matches and of removals.
  const std::string many(8u << 20, 'a');
  // At almost every position the first two characters fit and the third does not, so the whole
  // text is compared again and again and nothing is removed.
  EXPECT_EQ(RemovePattern(many, "a?b"), many);
  // Every pass removes two characters at its own position until the text
  // is too short: n characters keep n - 2 * ((n - 2) / 3 + 1).
  auto kept = [](size_t n) { return n - 2 * ((n - 2) / 3 + 1); };
  // Proves the formula on short texts before it is relied on for the long one. Below 2 the
  // unsigned n - 2 would wrap around. For n = 5 it gives 5 - 2 * 2 = 1: "aaaaa" becomes "aaa",
  // then "a".
  for (size_t n = 2; n < 60; ++n)
    ASSERT_EQ(RemovePatternByPasses(std::string(n, 'a'), "aa").size(), kept(n)) << n;
  // For 8388608 characters 5592406 are removed and 2796202 stay.
  EXPECT_EQ(RemovePattern(many, "aa"), std::string(kept(many.size()), 'a'));
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// Compiles the line patterns into the run as a format file load does.
void UsePatterns(ConverterRun& run, const std::string& area, const std::string& continuation,
                 const std::string& header) {
  // Both receive the details of a failed compile. A failed ASSERT returns from this helper alone;
  // the calling test goes on.
  std::string message;
  size_t offset = 0;
  // The names are the groups the parser may ask for. A pattern need not have them all: the runaway
  // pattern below has just a name.
  ASSERT_TRUE(run.format.Patterns.area.Compile(area, {"name", "mark", "desc"}, message, offset))
      << message;
  ASSERT_TRUE(run.format.Patterns.continuation.Compile(continuation, {"text"}, message, offset))
      << message;
  // An empty pattern compiles as well and takes no line; tests use that to leave out a kind of
  // line.
  ASSERT_TRUE(run.format.Patterns.header.Compile(header, {"text"}, message, offset)) << message;
}

// The layout "*S   NAME .... "description"", wrapped rests indented,
// group names from column 1.
const char* const kAreaPattern =
    "^(?<mark>[* ])[S ]   (?<name>[^ ]+)(?: \\.+ \"(?<desc>.*?)\"?)? *$";
// Needs at least two blanks in front. The text group takes as little as it can, so a closing quote
// and the blanks behind it fall outside: "        und Tueftler\"" yields "und Tueftler".
const char* const kContinuationPattern = "^ {2,}(?<text>.*?)\"? *$";
// A first character that is neither blank nor digit. Hence "5 areas" and " 37 area(s) available"
// fit none of the three patterns and end up in the reject file.
const char* const kHeaderPattern = "^(?<text>[^ 0-9].*?) *$";

TEST(ParseAreaLinePatterns, LinesByTheirPatterns) {
  // 53 characters. With columns a name this long would be shortened to 34 and a "*"; with patterns
  // it stays whole.
  const std::string long_name = "A.VERY.LONG.AREA.TAG.FOR.TESTING.WRAP.OF.DESCRIPTIONS";
  // Two results are easy to misread. "General (mod) Chat.." loses "(mod)" after its blanks were
  // collapsed, so two blanks remain next to each other, and the full stops at the end go.
  // "10TH_AMD" is accepted because the line itself begins with a blank, not with the digit.
  const struct {
    const char* label;
    std::vector<std::string> ignore, truncate;
    std::vector<std::string> reply;
    std::string working, rejects;
  } cases[] = {
      {"linked and unlinked",
       {},
       {},
       {"*S   GER.TALK ..... \"Plaudern\"", " S   GER.BAHN ..... \"Eisenbahn\""},
       CrLf({"GER.TALK " + Wide("Plaudern") + "*", "GER.BAHN Eisenbahn"}),
       ""},
      {"a long name is kept whole",
       {},
       {},
       {"*S   " + long_name + " .. \"Long\"", "                   tag, wrapped\""},
       CrLf({long_name + " " + Wide("Long") + "*", kMark + " tag, wrapped"}),
       ""},
      {"a long description wraps, a continuation adds to it",
       {},
       {},
       {" S   FTSC .. \"" + kLongDesc + "\"", "        und Tueftler\""},
       CrLf({"FTSC Technik und Wissenschaft fuer ",
             kMark + " Modellbauer, Bastler" + kMark + "und Tueftler"}),
       ""},
      {"no description, [Truncate], trailing full stops",
       {},
       {"(mod)"},
       {" S   PYTHON", " S   GEN .. \"General (mod) Chat..\""},
       CrLf({"PYTHON PYTHON", "GEN General  Chat"}),
       ""},
      {"header, and what no pattern takes",
       {"%"},
       {},
       {"Deutsche Echos", "", "\x01PID: hpt", "%LIST", " 37 area(s) available", "5 areas"},
       CrLf({kRule,
             "-[Deutsche\xff"
             "Echos] Beschreibung",
             kRule}),
       CrLf({"%LIST", " 37 area(s) available", "5 areas"})},
      {"a name beginning with a digit",
       {},
       {},
       {" S   10TH_AMD .. \"Amendment\""},
       CrLf({"10TH_AMD Amendment"}),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ParserHarness h;
    h.Apply({}, c.ignore, c.truncate);
    UsePatterns(h.run(), kAreaPattern, kContinuationPattern, kHeaderPattern);
    // With a bare CR no LF is left in front of the following line, where the patterns are
    // anchored.
    EXPECT_EQ(h.Convert(Message(c.reply, "\r")), c.working);
    EXPECT_EQ(h.Rejects(), c.rejects);
  }
}

// A line several megabytes long: matched or rejected, never a crash; a
// pattern that backtracks without end rejects the line and goes on.
TEST(ParseAreaLinePatterns, HugeLinesAndRunawayPatterns) {
  const size_t kHuge = 6u << 20;
  {
    SCOPED_TRACE("huge description");
    DirectParser p;
    UsePatterns(p.harness().run(), kAreaPattern, kContinuationPattern, kHeaderPattern);
    std::string words;
    while (words.size() + 5 <= kHuge) words += "wort ";
    p.Parse(" S   HUGE .. \"" + words + "\"");
    const std::string w = p.Working();
    EXPECT_TRUE(w.starts_with("HUGE wort wort wort wort wort wort wort \r\n\xFF wort"))
        << w.substr(0, 80);
    EXPECT_EQ(p.harness().run().parser.PendingContinuation, 1);
  }
  {
    // One blank in front is too few for the area and the continuation pattern, and the header
    // pattern is empty.
    SCOPED_TRACE("huge line no pattern takes");
    DirectParser p;
    UsePatterns(p.harness().run(), kAreaPattern, kContinuationPattern, "");
    p.Parse(" " + std::string(kHuge, 'x'));
    EXPECT_EQ(p.Working(), "");
    // The blank in front, the text of kHuge characters, and a CR LF: three bytes more than the
    // text.
    EXPECT_EQ(p.harness().Rejects().size(), kHuge + 3);
  }
  {
    SCOPED_TRACE("runaway pattern");
    DirectParser p;
    // A run of "a" can be split by these nested repeats in a number of ways that grows
    // exponentially, and the "!" makes each of them fail.
    UsePatterns(p.harness().run(), "^(?<name>(?:a|aa)+)+$", "", "");
    p.Parse(std::string(5000, 'a') + "!");
    // Shows that the failed match has no effect on the next line: this one fits, and as there is
    // no description the name is written in its place.
    p.Parse("aaaa");
    EXPECT_EQ(p.Working(), CrLf({"aaaa aaaa"}));
    EXPECT_EQ(p.harness().Rejects(), CrLf({std::string(5000, 'a') + "!"}));
  }
}

// The same layout with an open description: a quote that the area line
// does not close leaves it open (group "open"), and the rest pattern
// takes the line after such an area line, or after one without a
// description, whatever its indentation, but never an area line.
const char* const kOpenAreaPattern =
    "^(?<mark>[* ])[S ]   (?<name>[^ ]+)(?: \\.+ \"(?<desc>.*?)(?:\"|(?<open>)))? *$";
// The text must close with a quote; blanks and a quote in front are optional. The lookahead
// refuses an area line. The pattern alone would also take a group title such as "Gruppe mit
// \"Zitat\"", so the parser may apply it just where a description is missing or open.
const char* const kRestPattern = "^(?![* ][S ]   [^ ]) *\"?(?<text>.*)\" *$";

TEST(ParseAreaLinePatterns, DescriptionFromTheNextLine) {
  // No blank or comma in it, so it is cut hard: 36 characters in the list line and 14 in the
  // continuation.
  const std::string word = "Einesehrlangebeschreibungohneleerzeichenbiszumende";  // 50
  // The two ways into the rest pattern differ in rank. Below an area without a description, an
  // [Ignore] entry comes first, so "%LIST \"x\"" is rejected even though it would fit. Below an
  // open description the rest comes first, so "%Zweites und drittes Wort\"" is taken although "%"
  // is an entry. An area that gets no description from below is written with its own name in that
  // place.
  const struct {
    const char* label;
    const char* rest;  // the rest pattern, or empty
    std::vector<std::string> ignore, truncate;
    std::vector<std::string> reply;
    std::string working, rejects;
  } cases[] = {
      {"no description: the line below is it",
       kRestPattern,
       {},
       {},
       {" S   NOSPACE", "        \"Beschreibung von hier\"", "*S   WAIT", "   \"Warten\""},
       CrLf({"NOSPACE Beschreibung von hier", "WAIT " + Wide("Warten") + "*"}),
       ""},
      {"no description: one word cut at the list's width, the rest continued",
       kRestPattern,
       {},
       {},
       {" S   NOSPACE", "  \"" + word + "\"", " S   NEXT .. \"Weiter\""},
       CrLf({"NOSPACE " + word.substr(0, 36), kMark + " " + word.substr(36) + " ", "NEXT Weiter"}),
       ""},
      {"no description: a continuation line without a rest pattern, [Truncate] applied",
       "",
       {},
       {"(mod)"},
       {" S   LONG", "      Text (mod) unten"},
       CrLf({"LONG Text  unten"}),
       ""},
      {"no description: an area, a blank, a header, an [Ignore] line below stay what they are",
       kRestPattern,
       {"%"},
       {},
       {" S   PYTHON", " S   PERL", "", " S   RUBY", "Gruppe", " S   LUA", "%LIST \"x\""},
       CrLf({"PYTHON PYTHON", "PERL PERL", "RUBY RUBY", kRule, "-[Gruppe] Beschreibung", kRule,
             "LUA LUA"}),
       CrLf({"%LIST \"x\""})},
      {"open description: the rest from column 1, also one like an [Ignore] line",
       kRestPattern,
       {"%", "Following"},
       {},
       {"*S   INFO .. \"Erstes", "%Zweites und drittes Wort\"", " S   NEWS .. \"Neues",
        "Following und mehr\""},
       CrLf({"INFO " + Wide("Erstes") + "*", kMark + " %Zweites und drittes Wort", "NEWS Neues",
             kMark + " Following und mehr"}),
       ""},
      {"open description: the rest adds to a cut description",
       kRestPattern,
       {},
       {},
       {" S   FTSC .. \"" + kLongDesc, " und Tueftler\""},
       CrLf({"FTSC Technik und Wissenschaft fuer ",
             kMark + " Modellbauer, Bastler" + kMark + "und Tueftler"}),
       ""},
      {"open description at the end of the reply",
       kRestPattern,
       {},
       {},
       {" S   LAST .. \"Offen"},
       CrLf({"LAST Offen"}),
       ""},
      {"closed description: a line from column 1 below is no rest",
       kRestPattern,
       {},
       {},
       {" S   ZU .. \"Zu\"", "Gruppe mit \"Zitat\""},
       CrLf({"ZU Zu", kRule,
             "-[Gruppe\xff"
             "mit\xff\"Zitat\"] Beschreibung",
             kRule}),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ParserHarness h;
    h.Apply({}, c.ignore, c.truncate);
    ConverterRun& run = h.run();
    std::string message;
    size_t offset = 0;
    // Compiled here and not through UsePatterns, because this layout has a fourth group, "open",
    // and a rest pattern.
    ASSERT_TRUE(run.format.Patterns.area.Compile(kOpenAreaPattern, {"name", "mark", "desc", "open"},
                                                 message, offset))
        << message;
    ASSERT_TRUE(
        run.format.Patterns.continuation.Compile(kContinuationPattern, {"text"}, message, offset));
    ASSERT_TRUE(run.format.Patterns.header.Compile(kHeaderPattern, {"text"}, message, offset));
    // May be empty; the line below an area without a description is then taken by the continuation
    // pattern if it fits that one.
    ASSERT_TRUE(run.format.Patterns.rest.Compile(c.rest, {"text"}, message, offset)) << message;
    EXPECT_EQ(h.Convert(Message(c.reply, "\r")), c.working);
    EXPECT_EQ(h.Rejects(), c.rejects);
  }
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// The test the scan applies to the lines it skips after the kludge agrees
// with what the parser makes of them: an area line, or nothing of the kind.
TEST(ParserTest, LooksLikeAreaLineAgreesWithTheParser) {
  // Covers both answers for lines with and without a leading LF. The long greeting counts as an
  // area: it has text from column 1 and in the description column, and the parser makes a list
  // line of it just the same.
  const struct {
    const char* label;
    std::string line;
    bool area;
  } cases[] = {
      {"empty", "", false},
      {"the LF after a CR", "\n", false},
      {"a counter", "5 Areas insgesamt", false},
      {"a kludge", "\x01PID: x", false},
      {"an [Ignore] line", "Following is the original message", false},
      {"a group header", "Allgemein", false},
      {"a continuation", At("", 30, "mehr Beschreibung"), false},
      {"an area", At("AREA.ONE", 30, "Erste Area"), true},
      {"an active area", At("+AREA.TWO", 30, "Zweite Area"), true},
      {"an indented short name", " X", true},
      {"a long greeting", "This is a list of all areas available at 2:240/1", true},
      {"after its LF", "\n" + At("AREA.ONE", 30, "Erste Area"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ParserHarness h;
    // The [Ignore] entry has to be in place before both calls, since the test and the parser are
    // expected to reject by it alike.
    h.Apply({}, {"Following"}, {});
    EXPECT_EQ(LooksLikeAreaLine(h.run().format, h.run().cfg, c.line), c.area);
    const std::string out = h.Convert(c.line + "\r");
    // Tells the kind of line from the first byte written: a dash begins the rule of a group
    // header, 0xFF a continuation, and an empty file means that nothing was listed. This works
    // because no area name in the table begins with either byte.
    const bool made_area = !out.empty() && out[0] != '-' && out[0] != kMark[0];
    EXPECT_EQ(made_area, c.area) << out;
  }
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// The run's internal position after a line of each kind, and where a
// working list file that takes no more lines, a reject file that cannot
// be opened or a reply that cannot be read further stops the run: the
// error report names the step the line was in.
TEST(ParseAreaLine, InternalPositionOfEachStepThatCanFail) {
  // Which of the two output files is made to fail in the second run of a row.
  enum class Fails { kNothing, kWorking, kReject };
  // 29 blanks put the text in column 30, where the standard format has its descriptions.
  const std::string kCont = std::string(29, ' ') + "weitere Beschreibung";
  // With an open continuation the first write is the one that completes it, so the failing
  // position moves forward: an area line stops at 7.0.11 instead of 7.0.37, and with patterns at
  // 7.1.2, or at 7.1.5 for a header.
  const struct {
    const char* label;
    bool patterns, pending;
    std::string line;
    const char* after;  // the position after the line
    Fails fails;
    const char* stop;  // the position where the failing file stops the run
  } cases[] = {
      {"blank line", false, false, "   ", "7.0.1", Fails::kNothing, nullptr},
      {"kludge", false, false, "\x01PID: x", "7.0.3", Fails::kNothing, nullptr},
      {"counter", false, false, "5 Areas", "7.0.40", Fails::kReject, "7.0.40"},
      {"area line", false, false, At("FIDO.GERMAN", 30, "Deutsch"), "7.0.40", Fails::kWorking,
       "7.0.37"},
      {"area line after an open continuation", false, true, At("FIDO.GERMAN", 30, "Deutsch"),
       "7.0.40", Fails::kWorking, "7.0.11"},
      {"long description", false, false,
       At("FIDO.GERMAN", 30, std::string(30, 'x') + " " + std::string(20, 'y')), "7.0.40",
       Fails::kWorking, "7.0.37"},
      {"continuation", false, false, kCont, "7.0.12", Fails::kWorking, "7.0.12"},
      {"header", false, false, "Allgemeine Areas", "7.0.21", Fails::kWorking, "7.0.18"},
      {"header after an open continuation", false, true, "Allgemeine Areas", "7.0.21",
       Fails::kWorking, "7.0.11"},
      {"pattern: blank line", true, false, "", "7.1.0", Fails::kNothing, nullptr},
      {"pattern: area line", true, false, "*S   GER.TALK ..... \"Plaudern\"", "7.0.40",
       Fails::kWorking, "7.0.37"},
      {"pattern: area line after an open continuation", true, true,
       "*S   GER.TALK ..... \"Plaudern\"", "7.0.40", Fails::kWorking, "7.1.2"},
      {"pattern: continuation", true, false, "        und Tueftler\"", "7.1.4", Fails::kWorking,
       "7.1.4"},
      {"pattern: header", true, false, "Deutsche Echos", "7.0.21", Fails::kWorking, "7.0.18"},
      {"pattern: header after an open continuation", true, true, "Deutsche Echos", "7.0.21",
       Fails::kWorking, "7.1.5"},
      {"pattern: no pattern", true, false, " 37 area(s) available", "7.0.40", Fails::kReject,
       "7.0.40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row runs once with usable files, for the position after the line, and once with the
    // failing file, for the position of the stop.
    for (const bool failing : {false, true}) {
      // Such a line writes to neither file, so there is no step that could fail.
      if (failing && c.fails == Fails::kNothing) continue;
      TempDir t;
      WriteFile(t / "empty.msg", "");
      ParserHarness h;
      if (c.patterns) UsePatterns(h.run(), kAreaPattern, kContinuationPattern, kHeaderPattern);
      // Set by hand, so that a single line meets an open continuation without an earlier line
      // having to be parsed.
      h.run().parser.PendingContinuation = c.pending ? 1 : 0;
      // The directory "fehlt" is not created, so the reject file cannot be opened.
      if (failing && c.fails == Fails::kReject)
        h.run().Setting(REJECTFILE_PATH) = t / "fehlt/reject.txt";
      long long lines = 0;
      MessageReader message(lines);
      message.OpenHost(t / "empty.msg");
      OutFile working;
      // Left unopened when the working file is to fail, so the first attempt to write to it stops
      // the run.
      if (!(failing && c.fails == Fails::kWorking))
        working.Open(t / "list.vrl", WriteMode::kCreate);
      try {
        ParseAreaLine(h.run().Parsing(), c.line, message, working);
        EXPECT_FALSE(failing) << "ran through";
        EXPECT_EQ(h.run().InternalPosition, c.after);
      } catch (const RunError& e) {
        // An error in the run with usable files is a failure of the test, and its text is shown.
        EXPECT_TRUE(failing) << e.what();
        EXPECT_EQ(h.run().InternalPosition, c.stop);
      }
    }
  }
}

// A description line that cannot be read stops the run in the step that
// reads it, in both kinds of format, and the rest of a long description
// that the disk does not take in the step that writes it.
TEST(ParseAreaLine, InternalPositionWhereALongLineFails) {
  // A line that reaches past the part of the file read with the first one
  // and fills the working file's buffer (64 KiB each).
  const std::string kBeyond((64u << 10) + 100, 'x');
  // More than the 64 KiB buffer even after the first 36 characters are gone. The write to the disk
  // thus happens while the parser puts out the rest, and not later when the file is closed.
  std::string words;
  while (words.size() < (64u << 10) + 1000) words += "wort ";
  // The write flag selects a disk that is full; the other rows get a read error. next_line takes
  // the description from the line below by the column layout, and patterns does so through the
  // pattern layout.
  const struct {
    const char* label;
    bool patterns, next_line, write;
    std::string reply;
    const char* stop;
  } cases[] = {
      {"description in the next line", false, true, false,
       PadRight("FIDO.GERMAN", 30) + "\r" + kBeyond, "7.0.27"},
      {"pattern: area line without a description", true, false, false, " S   PYTHON\r   " + kBeyond,
       "7.1.6"},
      {"the rest of a long description", false, false, true, At("FIDO.GERMAN", 30, words),
       "7.0.38"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    WriteFile(t / "1.msg", c.reply);
    ParserHarness h;
    if (c.patterns) UsePatterns(h.run(), kAreaPattern, kContinuationPattern, kHeaderPattern);
    if (c.next_line) h.Apply({{kDescriptionInNextLine, "YES"}}, {}, {});
    long long lines = 0;
    MessageReader message(lines);
    message.OpenHost(t / "1.msg");
    OutFile working(t / "list.vrl", WriteMode::kCreate);
    // A line longer than a reply line can be comes to the parser directly.
    std::string first = c.write ? c.reply : message.ReadLine();
    // Put in place after the files were opened and the first line was read, so the first read or
    // write to fail is the one the parser itself causes.
    FaultyFileSystem faulty(HostFileSystem());
    if (c.write)
      faulty.FailWrite(1, ENOSPC);
    else
      faulty.FailRead(1, EIO);
    // The file system used before is kept, so that the faulty one, which lives only for this round
    // of the loop, can be taken out again.
    FileSystem* before = InstallFileSystem(&faulty);
    // Stays 0 if the parser returns without an error, which the check below reports.
    int number = 0;
    try {
      ParseAreaLine(h.run().Parsing(), first, message, working);
    } catch (const RunError& e) {
      number = e.number();
    }
    // Put back before the checks and before message and working are destroyed at the end of the
    // round, so closing them no longer goes through the faulty one.
    InstallFileSystem(before);
    EXPECT_NE(number, 0) << "ran through";
    EXPECT_EQ(h.run().InternalPosition, c.stop);
  }
}

}  // namespace
}  // namespace vk
