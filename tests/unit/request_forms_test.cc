// The request forms of a format file: the keys read over the defaults by
// the format file's line rules, what makes the forms unusable, and the
// request lines they give.
#include "formats/request_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/config.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

// A format file with the layout keys of a real robot before `request`.
std::string FormatFile(const std::vector<std::string>& request) {
  std::vector<std::string> lines = {"&& Layout", "[Settings]", "AREAFIX_ID Areafix",
                                    "AREA_DEF_AREA_COLUMN 6"};
  lines.insert(lines.end(), request.begin(), request.end());
  // A later line wins within [Settings], so a reader that ran on past the next heading would take
  // "nicht hier" as the list request instead of "%LIST".
  lines.insert(lines.end(), {"[Ignore]", "REQUEST_LIST nicht hier", "[Truncate]", "\""});
  return CrLf(lines);
}

TEST(ReadRequestForms, KeysOverTheDefaultsAndTheLinesTheyGive) {
  struct Case {
    const char* label;
    std::vector<std::string> request;  // the request lines of [Settings]
    std::string problem;
    std::vector<std::string> lines;  // subscribe, rescan, unsubscribe of "GER.TALK", list request
  };
  // The converter evaluates 17 [Settings] lines; kesta reads them all.
  std::vector<std::string> many(20, "AREAFIX_ID Areafix");
  many.push_back("REQUEST_SUBSCRIBE ++{AREA}");
  // Keys that a case leaves out keep their defaults. Quotes hold a value with blanks together and
  // are not part of it: '{AREA} /r={N}' with count 50 gives "GER.TALK /r=50". The default rescan
  // form has no {N}, so the first case passes without a count, while the last one fails.
  const std::vector<Case> cases = {
      {"no request keys: the forms of before",
       {},
       "",
       {"+GER.TALK", "+GER.TALK, R", "-GER.TALK", "%LIST"}},
      {"hpt",
       {"REQUEST_SUBSCRIBE +{AREA}", "REQUEST_RESCAN '{AREA} /r={N}'",
        "REQUEST_UNSUBSCRIBE -{AREA}", "REQUEST_LIST %LIST", "REQUEST_RESCAN_COUNT 50"},
       "",
       {"+GER.TALK", "GER.TALK /r=50", "-GER.TALK", "%LIST"}},
      {"CrashMail, keys in any case, one key only",
       {"request_rescan {AREA},R={N}", "Request_Rescan_Count 7"},
       "",
       {"+GER.TALK", "GER.TALK,R=7", "-GER.TALK", "%LIST"}},
      {"two lines for one rescan are not a form: the placeholder stays in one line",
       {"REQUEST_RESCAN '%RESCAN {AREA} {N}'", "REQUEST_RESCAN_COUNT 3",
        "REQUEST_LIST '%LIST ! *'"},
       "",
       {"+GER.TALK", "%RESCAN GER.TALK 3", "-GER.TALK", "%LIST ! *"}},
      {"a later line wins",
       {"REQUEST_SUBSCRIBE ={AREA}", "REQUEST_SUBSCRIBE {AREA}"},
       "",
       {"GER.TALK", "+GER.TALK, R", "-GER.TALK", "%LIST"}},
      {"beyond the 17 lines the converter evaluates",
       many,
       "",
       {"++GER.TALK", "+GER.TALK, R", "-GER.TALK", "%LIST"}},
      {"a subscribe form without the area",
       {"REQUEST_SUBSCRIBE +AREA"},
       "REQUEST_SUBSCRIBE ohne {AREA}",
       {}},
      {"an unsubscribe form without the area",
       {"REQUEST_UNSUBSCRIBE '-'"},
       "REQUEST_UNSUBSCRIBE ohne {AREA}",
       {}},
      {"an empty list request", {"REQUEST_LIST ''"}, "REQUEST_LIST leer", {}},
      {"a rescan count that is no number",
       {"REQUEST_RESCAN {AREA},R={N}", "REQUEST_RESCAN_COUNT viele"},
       "REQUEST_RESCAN_COUNT ist keine Zahl",
       {}},
      {"a rescan with a count and no count",
       {"REQUEST_RESCAN {AREA},R={N}"},
       "REQUEST_RESCAN_COUNT ist keine Zahl",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir t;
    WriteFile(t / "up.fmt", FormatFile(c.request));
    RequestForms forms;
    EXPECT_EQ(ReadRequestForms(t / "up.fmt", forms), c.problem);
    if (!c.problem.empty()) continue;
    const std::vector<std::string>& want = c.lines;
    // The number picks the form: 1 subscribe, 2 rescan, 3 unsubscribe. RequestLine ends the line
    // with a CR, which the table leaves out.
    EXPECT_EQ(RequestLine(forms, 1, "GER.TALK"), want[0] + "\r");
    EXPECT_EQ(RequestLine(forms, 2, "GER.TALK"), want[1] + "\r");
    EXPECT_EQ(RequestLine(forms, 3, "GER.TALK"), want[2] + "\r");
    EXPECT_EQ(forms[kRequestList], want[3]);
    // Action 0 asks for nothing and gives an empty string, without even the CR.
    EXPECT_EQ(RequestLine(forms, 0, "GER.TALK"), "");
  }
}

TEST(ReadRequestForms, FilesThatGiveNoForms) {
  TempDir t;
  RequestForms forms;
  EXPECT_EQ(ReadRequestForms(t / "missing.fmt", forms), "Format-File nicht gefunden");
  // Here an empty path is a missing file; ReadUplinkRequestForms below takes it as an uplink
  // without a format file and keeps the defaults.
  EXPECT_EQ(ReadRequestForms("", forms), "Format-File nicht gefunden");
  // The heading is the last line and the only key stands before it, which counts as no section.
  WriteFile(t / "nosection.fmt", CrLf({"REQUEST_SUBSCRIBE +{AREA}", "[Settings]"}));
  EXPECT_EQ(ReadRequestForms(t / "nosection.fmt", forms), "Format-File ohne Abschnitt");
  test::MakeDirs(t / "dir.fmt");
  EXPECT_EQ(ReadRequestForms(t / "dir.fmt", forms), "Format-File nicht lesbar");
  // The end marker ends the file; what follows it counts for nothing.
  WriteFile(t / "end.fmt", CrLf({"[Settings]", "---+++", "REQUEST_SUBSCRIBE +AREA"}));
  // "+AREA" would give "REQUEST_SUBSCRIBE ohne {AREA}" if it were read, so the empty result shows
  // that reading stopped at the marker.
  EXPECT_EQ(ReadRequestForms(t / "end.fmt", forms), "");
}

// An area name with the placeholders in it stays as it is.
TEST(RequestLine, AreaNamesAreNotReadAsForms) {
  RequestForms forms;
  forms.values[kRequestRescan] = "{AREA},R={N}";
  forms.values[kRequestRescanCount] = "9";
  EXPECT_EQ(RequestLine(forms, 1, "A{N}{AREA}"), "+A{N}{AREA}\r");
  // Replacing {AREA} first and then {N} over the result would give "A9,R=9"; the inserted name
  // must not be searched again.
  EXPECT_EQ(RequestLine(forms, 2, "A{N}"), "A{N},R=9\r");
}

TEST(ReadUplinkRequestForms, TheUplinksEntryNamesTheFile) {
  TempDir t;
  WriteFile(t / "hpt.fmt",
            FormatFile({"REQUEST_RESCAN '{AREA} /r={N}'", "REQUEST_RESCAN_COUNT 5"}));
  Configuration cfg;
  cfg.UplinkTable = {{"2:240/1", "up1", t / "hpt.fmt", "U"},
                     {"2:240/2", "up2", "", "Ohne"},
                     {"2:240/3", "up3", t / "fehlt.fmt", "Fehlt"},
                     {"Linked", "bestellt", "", "B"}};
  // 2:240/9 has no entry and is treated like 2:240/2, whose entry names no file: no problem, an
  // empty path, the default forms. For 2:240/3 the path comes back along with the problem, so a
  // caller can name the file.
  const struct {
    const char* uplink;
    std::string problem, path, rescan;
  } cases[] = {
      {"2:240/1", "", t / "hpt.fmt", "FN_SYSOP /r=5\r"},
      {"2:240/2", "", "", "+FN_SYSOP, R\r"},
      {"2:240/9", "", "", "+FN_SYSOP, R\r"},
      {"2:240/3", "Format-File nicht gefunden", t / "fehlt.fmt", "+FN_SYSOP, R\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uplink);
    RequestForms forms;
    // Both outputs start with old values, so the checks below fail unless the call resets them,
    // even when it reports a problem or finds no entry.
    forms.values[kRequestSubscribe] = "stale";
    std::string path = "stale";
    EXPECT_EQ(ReadUplinkRequestForms(cfg, c.uplink, forms, path), c.problem);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(RequestLine(forms, 2, "FN_SYSOP"), c.rescan);
    EXPECT_EQ(RequestLine(forms, 1, "FN_SYSOP"), "+FN_SYSOP\r");
  }
}

}  // namespace
}  // namespace vk
