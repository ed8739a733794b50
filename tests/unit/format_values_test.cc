// The format's values as the parser reads them on every line of a reply:
// what a load of a format file sets, and what the line-by-line parser
// reads from the format's texts, make the same list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/host/keys.h"
#include "converter/format_file.h"
#include "converter/message_reader.h"
#include "converter/parser.h"
#include "converter/run.h"
#include "converter/scan.h"
#include "formats/config.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::TempDir;
using test::WriteFile;

struct Box {
  std::string screen;
  Console console{[this](std::string_view s) { screen.append(s); }, false, false};
  ScriptedKeys keys;
  ConverterRun run{console, keys};
};

// The reply `reply` converted with the loaded format: by the reply's loop
// (the values set at the load), or line by line (read from the texts).
std::string Converted(Box& b, const TempDir& t, const std::string& reply, bool by_load) {
  WriteFile(t / "reply.txt", reply);
  std::filesystem::remove(t / "list.vrl");
  long long lines = 0;
  MessageReader message(lines);
  message.OpenHost(t / "reply.txt");
  OutFile working(t / "list.vrl", WriteMode::kCreate);
  if (by_load) {
    ConvertReplyText(b.run.Parsing(), message, working);
  } else {
    // The same lines the reply's loop hands on after the kludge's.
    for (int i = 0; i < 3 && message.HasMore(); ++i) message.ReadLine();
    while (message.HasMore()) ParseAreaLine(b.run.Parsing(), message.ReadLine(), message, working);
    CloseContinuation(b.run.parser, working);
  }
  working.Close();
  message.Close();
  return test::ReadFile(t / "list.vrl");
}

TEST(FormatValues, EachLoadSetsTheValuesOfItsFile) {
  TempDir t;
  // Uplink 1: same-line mode, columns written with blanks, flags in lower
  // case, a mark and [Ignore] entries that share their first character.
  WriteFile(t / "a.fmt",
            CrLf({"[Settings]", "AREA_DEF_DESCRIPTION_COLUMN ' 30 '", "AREA_DEF_AREA_COLUMN 2",
                  "AREA_DEF_AREA_MARKED_COLUMN 1", "AREA_DEF_AREA_MARKED_CHAR +",
                  "AREA_DEF_FILLUP yes", "AREA_DEF_FILLUP_CHAR .", "ACTIVE_AREA_MARKER *",
                  "DESCRIPTION_FILTER Yes", "DESCRIPTION_FILTER_CHAR ' - '", "[Ignore]", "---",
                  "-=", "FIDO.TEST"}));
  // Uplink 2: next-line mode, other columns, no fill, a mark of two
  // characters (it marks nothing) and other [Ignore] entries.
  WriteFile(t / "b.fmt",
            CrLf({"[Settings]", "DESCRIPTION_IN_NEXT_LINE YES", "AREA_DEF_DESCRIPTION_COLUMN 3",
                  "AREA_DEF_AREA_COLUMN 3", "AREA_DEF_AREA_MARKED_COLUMN 2",
                  "AREA_DEF_AREA_MARKED_CHAR '**'", "AREA_DEF_FILLUP NO",
                  "ACTIVE_AREA_MARKER #", "[Ignore]", "Zz"}));
  Box b;
  b.run.cfg.UplinkTable = {UplinkEntry{"2:1/1", t / "la", t / "a.fmt", ""},
                           UplinkEntry{"2:1/2", t / "lb", t / "b.fmt", ""}};
  b.run.cfg.UplinkCount = 2;
  b.run.Setting(REJECTFILE_PATH) = t / "reject.txt";
  const std::string reply = CrLf(
      {"kludge", "one", "two", "+FIDO.GERMAN................ Deutsche   Fido-Echos - mehr",
       " AREA.ONE.................... Eine  Beschreibung", "--- ignored", "-= ignored",
       "-x not ignored but a header", "FIDO.TEST.AREA.............. ignored too", "Gruppe 1",
       "  **XY.NAME", "  Beschreibung der naechsten Zeile", "ZzIgnored", "*+AREA.TWO", "Text",
       "   weiter  mit   Blanks"});
  const struct {
    int uplink;
  } loads[] = {{1}, {2}, {1}, {2}};
  for (const auto& load : loads) {
    SCOPED_TRACE(load.uplink);
    b.run.format.CurrentUplink = load.uplink;
    ReadFormatFile(b.run.format, b.run.cfg, b.run.io);
    const std::string by_load = Converted(b, t, reply, true);
    EXPECT_EQ(by_load, Converted(b, t, reply, false));
    EXPECT_FALSE(by_load.empty());
  }
}

}  // namespace
}  // namespace vk
