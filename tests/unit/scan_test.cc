// The netmail scan on the in-memory twin of the disk with a set clock: which
// stored messages the marker or a stamp selects and in which order they are
// converted, which uplink a reply belongs to by its kludges, the reply test
// of the uplink's format, what the scan leaves for the marker's later lines,
// and the run summary in the reject file.
#include "converter/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "common/host/keys.h"
#include "converter/last_scan.h"
#include "converter/list_files.h"
#include "converter/replacement.h"
#include "formats/stored_message.h"
#include "tests/test_util.h"
#include "tests/twin.h"

namespace vk {
namespace {

using test::CrLf;
using test::StoredMessage;
using test::Twin;

// Seconds since 1970 of 2026-12-21 at the given UTC time of day.
long long At(int hour, int minute, int second) {
  return Twin::kStart + (hour - 10) * 3600LL + minute * 60LL + second;
}

// A mailbox on the twin: the uplinks 2:240/1 and 2:240/2 with one format
// ("+NAME   description" replies from "Areafix" with "list" in the
// subject), the netmail directory /box/net/ and the marker
// /box/logs/varno.scn. The clock stands at 10:00:30.
class ScanBox {
 public:
  ScanBox()
      : twin_(At(10, 0, 30)),
        console_([this](std::string_view s) { screen_.append(s); }, false, false),
        run_(console_, keys_) {
    twin_.fs.PutFile("/box/up.fmt", CrLf({"[Settings]", "AREAFIX_ID Areafix",
                                          "AREAFIX_LIST_NEW list", "AREA_DEF_DESCRIPTION_COLUMN 30",
                                          "AREA_DEF_AREA_COLUMN 2", "AREA_DEF_AREA_MARKED_COLUMN 1",
                                          "AREA_DEF_AREA_MARKED_CHAR +", "ACTIVE_AREA_MARKER *"}));
    twin_.fs.MakeDirectories("/box/net");
    twin_.fs.MakeDirectories("/box/lists");
    twin_.fs.MakeDirectories("/box/logs");
    run_.cfg.IniPath = "/box/varno.ini";
    run_.Setting(NETMAIL_PATH) = "/box/net/";
    run_.Setting(REJECTFILE_PATH) = "/box/logs/reject.txt";
    for (const char* address : {"2:240/1", "2:240/2"}) {
      const std::string n(1, address[6]);
      run_.cfg.UplinkTable.push_back(UplinkEntry{address, "/box/lists/up" + n, "/box/up.fmt", ""});
    }
    run_.cfg.UplinkCount = 2;
  }

  MemoryFileSystem& fs() { return twin_.fs; }
  TestClock& clock() { return twin_.clock; }
  ConverterRun& run() { return run_; }

  // A stored message in the netmail directory, modified at `mtime`.
  void Put(const std::string& name, const std::string& bytes, long long mtime) {
    twin_.fs.PutFile("/box/net/" + name, bytes, mtime);
  }
  void Scan() {
    ScanNetmail(run_);
    console_.Flush();
  }
  // The screen's lines.
  std::vector<std::string> Screen() const {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = screen_.find('\n', from)) != std::string::npos; from = nl + 1)
      lines.push_back(screen_.substr(from, nl - from));
    if (from < screen_.size()) lines.push_back(screen_.substr(from));
    return lines;
  }
  // The area names in the working list file of uplink `n`, in file order;
  // "-" when there is no working file.
  std::string Areas(int n) const {
    const auto bytes = twin_.fs.ReadBack(WorkingListFile(run_.Uplink(n)));
    if (!bytes) return "-";
    std::string areas;
    for (size_t at = 0; at < bytes->size();) {
      const size_t end = bytes->find("\r\n", at);
      const std::string line = bytes->substr(at, end - at);
      if (!areas.empty()) areas += ' ';
      areas += line.substr(0, line.find(' '));
      at = end == std::string::npos ? bytes->size() : end + 2;
    }
    return areas;
  }
  std::string Reject() const { return twin_.fs.ReadBack("/box/logs/reject.txt").value_or(""); }

 private:
  Twin twin_;
  std::string screen_;
  Console console_;
  ScriptedKeys keys_;
  ConverterRun run_;
};

// A list reply from `address` (INTL and MSGID kludges) with the one
// subscribed area `area`.
std::string Reply(const std::string& address, const std::string& area,
                  const std::string& from = "Areafix", const std::string& subject = "Area list") {
  return StoredMessage(from, "Op", subject,
                       {"\x01INTL 2:240/5 " + address, "\x01MSGID: " + address + " 1", "\x01PID: x",
                        "Hallo", "+" + area + std::string(29 - area.size(), ' ') + "Beschreibung"});
}

// The marker of a run that listed the directory in the minute `since`
// begins, with the replies of that minute it converted.
std::string Marker(const std::string& stamp, long long since,
                   const std::vector<std::string>& converted) {
  std::vector<std::string> lines = {stamp, "VARNO-LASTSCAN " + stamp + " " + std::to_string(since)};
  lines.insert(lines.end(), converted.begin(), converted.end());
  return CrLf(lines);
}

TEST(ScanNetmailTest, SelectionAndOrder) {
  // The netmail directory lists 10.msg before 9.msg; the conversion goes
  // by message number. Every message is a reply of 2:240/1 with an area
  // of its own name.
  const struct {
    const char* name;
    long long mtime;
  } messages[] = {
      {"1.msg", At(9, 29, 59)},
      {"2.msg", At(9, 30, 30)},
      {"10.msg", At(9, 31, 0)},
      {"9.msg", At(9, 45, 0)},
  };
  // The identity the marker gives 9.msg.
  DirEntry nine;
  nine.host_path = "/box/net/9.msg";
  nine.mtime = At(9, 45, 0);
  nine.size = static_cast<long long>(Reply("2:240/1", "M9").size());
  const struct {
    const char* label;
    std::optional<std::string> marker;
    std::string stamp;  // on the command line
    std::string lastscan;
    std::string found;  // the scan's first line
    std::string areas;  // in the order of conversion
  } cases[] = {
      {"no marker: every message", std::nullopt, "", "",
       "4 Netmail(s) gefunden, mit LastScan, 4 neu, scanne...", "M1 M2 M9 M10"},
      {"a marker of one line: the messages of a later minute", CrLf({"2612210930"}), "", "",
       "4 Netmail(s) gefunden, mit LastScan, 2 neu, scanne...", "M9 M10"},
      {"an empty marker: every message", std::string(), "", "",
       "4 Netmail(s) gefunden, mit LastScan, 4 neu, scanne...", "M1 M2 M9 M10"},
      {"a marker with the second of its minute: from that second on, without the converted",
       Marker("2612210929", At(9, 30, 0), {MessageIdentity(nine)}), "", "",
       "4 Netmail(s) gefunden, mit LastScan, 2 neu, scanne...", "M2 M10"},
      {"a stamp on the command line counts instead of the marker",
       Marker("2612210929", At(9, 30, 0), {MessageIdentity(nine)}), "2612210944", "",
       "4 Netmail(s) gefunden, mit LastScan, 1 neu, scanne...", "M9"},
      {"LASTSCAN NO: every message", CrLf({"2612210959"}), "", "NO",
       "4 Netmail(s) gefunden, 4 neu, scanne...", "M1 M2 M9 M10"},
      {"a marker of a later minute than every message", CrLf({"2612210959"}), "", "",
       "4 Netmail(s) gefunden, mit LastScan, 0 neu, scanne...", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScanBox box;
    for (const auto& m : messages) {
      const std::string number = std::string(m.name).substr(0, std::string(m.name).find('.'));
      box.Put(m.name, Reply("2:240/1", "M" + number), m.mtime);
    }
    if (c.marker) box.fs().PutFile("/box/logs/varno.scn", *c.marker);
    box.run().ScanOverride = c.stamp;
    box.run().Setting(LASTSCAN) = c.lastscan;
    box.Scan();
    ASSERT_FALSE(box.Screen().empty());
    EXPECT_EQ(box.Screen()[0], c.found);
    EXPECT_EQ(box.Areas(1), c.areas);
    EXPECT_EQ(box.Areas(2), "-");
    const int converted =
        c.areas == "-" ? 0 : static_cast<int>(std::count(c.areas.begin(), c.areas.end(), ' ')) + 1;
    EXPECT_EQ(box.run().scan.NewCount, converted);
    EXPECT_EQ(box.run().scan.ConvertedCount, converted);
    EXPECT_EQ(box.run().scan.MessageFiles.size(), static_cast<size_t>(converted));
  }
}

// A marker that names no moment past (a wrong clock set it ahead, or it is
// no stamp at all) is named in a notice and taken as none: every message
// is examined. A stamp of the 1900s has passed; a stamp the run itself
// writes after the clock turned back carries the second of its minute.
TEST(ScanNetmailTest, AMarkerThatIsNoPastStamp) {
  const std::string notice =
      "Letzter Lauf in /box/logs\\varno.scn ist kein vergangener Zeitpunkt JJMMTTHHMM: jede "
      "Netmail wird gelesen.";
  const struct {
    const char* label;
    std::string marker;
    bool named;         // in the notice, and every message examined
    std::string found;  // otherwise: the scan's first line
  } cases[] = {
      {"a minute ahead of the clock", CrLf({"2612211001"}), true, ""},
      {"a year ahead, after a wrong clock", CrLf({"2712312359"}), true, ""},
      {"a second of its minute ahead of the clock", Marker("2612210959", At(10, 5, 0), {}), true,
       ""},
      {"letters", CrLf({"abcdefghij"}), true, ""},
      {"a byte order mark before the stamp", CrLf({std::string("\xEF\xBB\xBF") + "2612210930"}),
       true, ""},
      {"four digits", CrLf({"2701"}), true, ""},
      {"no month", CrLf({"2600210930"}), true, ""},
      {"garbage", std::string("\x01\xFF\x00junk\r\n", 9), true, ""},
      {"a line of 4 MB", std::string(4 << 20, '2') + "\r\n", true, ""},
      {"a past stamp", CrLf({"2612210930"}), false,
       "4 Netmail(s) gefunden, mit LastScan, 2 neu, scanne..."},
      {"the last minute of 1999", CrLf({"9912312359"}), false,
       "4 Netmail(s) gefunden, mit LastScan, 0 neu, scanne..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScanBox box;
    box.run().Setting(REJECTFILE_PATH) = "/box/logs\\reject.txt";
    box.Put("1.msg", Reply("2:240/1", "M1"), At(9, 0, 0));
    box.Put("2.msg", Reply("2:240/1", "M2"), At(9, 10, 0));
    box.Put("3.msg", Reply("2:240/1", "M3"), At(9, 45, 0));
    box.Put("4.msg", Reply("2:240/1", "M4"), At(9, 50, 0));
    box.fs().PutFile("/box/logs/varno.scn", c.marker);
    box.Scan();
    const std::vector<std::string> screen = box.Screen();
    if (screen.size() < (c.named ? 2u : 1u)) {
      ADD_FAILURE() << box.Screen().size() << " lines";
      continue;
    }
    if (c.named) {
      EXPECT_EQ(screen[0], notice);
      EXPECT_EQ(screen[1], "4 Netmail(s) gefunden, mit LastScan, 4 neu, scanne...");
      EXPECT_EQ(box.Areas(1), "M1 M2 M3 M4");
    } else {
      EXPECT_EQ(screen[0], c.found);
    }
    // The scan leaves the marker as it was.
    EXPECT_EQ(box.fs().ReadBack("/box/logs/varno.scn"), c.marker);
  }
  // A stamp on the command line and LASTSCAN NO do not read the marker.
  for (const bool lastscan_no : {false, true}) {
    SCOPED_TRACE(lastscan_no ? "LASTSCAN NO" : "a stamp on the command line");
    ScanBox box;
    box.Put("1.msg", Reply("2:240/1", "M1"), At(9, 0, 0));
    box.fs().PutFile("/box/logs/varno.scn", CrLf({"2712312359"}));
    if (lastscan_no)
      box.run().Setting(LASTSCAN) = "NO";
    else
      box.run().ScanOverride = "2612200000";
    box.Scan();
    EXPECT_EQ(box.Screen()[0].find("Letzter Lauf"), std::string::npos) << box.Screen()[0];
    EXPECT_EQ(box.Areas(1), "M1");
  }
}

// Which uplink a message belongs to (the INTL kludge among the first lines,
// else the MSGID kludge), the reply test of that uplink's format, and the
// entries that are no readable message.
TEST(ScanNetmailTest, OriginReplyTestAndUnreadableEntries) {
  const std::string skipped =
      "Netmail \x81"
      "bersprungen, keine lesbare Nachrichtendatei: ";
  const struct {
    const char* label;
    std::string message;  // "pipe", "unreadable" or the stored bytes
    std::string name;
    std::string mark;  // on the screen
    std::string up1, up2;
    std::string reject;  // the line it gives in the reject file
  } cases[] = {
      {"the INTL kludge names uplink 1", Reply("2:240/1", "EINS"), "1.msg", "x", "EINS", "-", ""},
      {"the INTL kludge names uplink 2", Reply("2:240/2", "ZWEI"), "1.msg", "x", "-", "ZWEI", ""},
      {"the text after the INTL line's last blank",
       StoredMessage("Areafix", "Op", "list",
                     {"\x01INTL 2:240/5 2:240/1 2:240/2", "\x01PID: x", "a", "b",
                      "+ZWEI                        Beschreibung"}),
       "1.msg", "x", "-", "ZWEI", ""},
      {"without INTL the MSGID kludge",
       StoredMessage("Areafix", "Op", "list",
                     {"\x01MSGID: 2:240/2 12ab", "\x01PID: x", "a", "b",
                      "+ZWEI                        Beschreibung"}),
       "1.msg", "x", "-", "ZWEI", ""},
      {"a MSGID address up to its domain",
       StoredMessage("Areafix", "Op", "list",
                     {"\x01MSGID: 2:240/1@fidonet 12ab", "\x01PID: x", "a", "b",
                      "+EINS                        Beschreibung"}),
       "1.msg", "x", "EINS", "-", ""},
      {"an address of no uplink", Reply("2:240/9", "NEUN"), "1.msg", ".", "-", "-", ""},
      {"no kludge among the first ten lines",
       StoredMessage("Areafix", "Op", "list",
                     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "\x01INTL 2:240/5 2:240/1",
                      "+EINS                        Beschreibung"}),
       "1.msg", ".", "-", "-", ""},
      {"another sender", Reply("2:240/1", "EINS", "Sysop"), "1.msg", ".", "-", "-", ""},
      {"another subject", Reply("2:240/1", "EINS", "Areafix", "Hallo"), "1.msg", ".", "-", "-", ""},
      {"sender and subject compared upper-cased",
       Reply("2:240/1", "EINS", "AREAFIX robot", "YOUR AREA LIST"), "1.msg", "x", "EINS", "-", ""},
      {"an unreadable file", "unreadable", "1.msg", ".", "-", "-", skipped + "1.msg"},
      {"a pipe", "pipe", "1.msg", ".", "-", "-", skipped + "1.msg"},
      {"a number too large for a message", Reply("2:240/1", "EINS"), "99999999999999999999.msg",
       ".", "-", "-", skipped + "99999999999999999999.msg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScanBox box;
    if (c.message == "pipe") {
      box.fs().PutOther("/box/net/" + c.name);
    } else if (c.message == "unreadable") {
      box.Put(c.name, Reply("2:240/1", "EINS"), At(9, 0, 0));
      box.fs().SetPermissions("/box/net/" + c.name, 0200);
    } else {
      box.Put(c.name, c.message, At(9, 0, 0));
    }
    box.Scan();
    const std::vector<std::string> screen = box.Screen();
    ASSERT_EQ(screen.size(), 2u);
    EXPECT_EQ(screen[0], "1 Netmail(s) gefunden, mit LastScan, 1 neu, scanne...");
    EXPECT_EQ(screen[1], c.mark);
    EXPECT_EQ(box.Areas(1), c.up1);
    EXPECT_EQ(box.Areas(2), c.up2);
    EXPECT_EQ(box.run().scan.ConvertedCount, c.mark == "x" ? 1 : 0);
    // The reject file: the line of the entry, then the run summary.
    EXPECT_EQ(
        box.Reject(),
        (c.reject.empty() ? "" : c.reject + "\r\n") +
            CrLf({"\r\r", " VARNO", "--------", "12-21-2026 10:00:30", "1 Netmail(s) gelesen.",
                  std::to_string(box.run().scan.ConvertedCount) + " Netmail(s) umgewaldelt."}));
  }
}

// The replies converted in the minute of the listing or later are kept for
// the marker's later lines: the next run examines that minute again. A
// reply the marker names as converted, still in that minute, is named again.
TEST(ScanNetmailTest, RepliesOfTheListingsMinuteForTheMarker) {
  ScanBox box;  // the clock stands at 10:00:30: the minute of 10:00 is examined again
  const long long minute = At(10, 0, 0);
  box.Put("1.msg", Reply("2:240/1", "VORHER"), At(9, 59, 50));
  box.Put("2.msg", Reply("2:240/1", "DARIN"), At(10, 0, 10));
  box.Put("3.msg", Reply("2:240/9", "FREMD"), At(10, 0, 20));
  box.Put("4.msg", Reply("2:240/2", "SCHON"), At(10, 0, 5));
  DirEntry four;
  four.host_path = "/box/net/4.msg";
  four.mtime = At(10, 0, 5);
  four.size = static_cast<long long>(Reply("2:240/2", "SCHON").size());
  // An earlier run in the same minute converted 4.msg.
  box.fs().PutFile("/box/logs/varno.scn",
                   Marker("2612210959", At(9, 59, 0), {MessageIdentity(four)}));
  box.Scan();
  EXPECT_EQ(box.Screen()[0], "4 Netmail(s) gefunden, mit LastScan, 3 neu, scanne...");
  EXPECT_EQ(box.Screen()[1], "xx.");
  EXPECT_EQ(box.Areas(1), "VORHER DARIN");
  EXPECT_EQ(box.Areas(2), "-");
  EXPECT_EQ(box.run().scan.ScanMinute, minute);
  DirEntry two;
  two.host_path = "/box/net/2.msg";
  two.mtime = At(10, 0, 10);
  two.size = static_cast<long long>(Reply("2:240/1", "DARIN").size());
  EXPECT_EQ(box.run().scan.ConvertedInScanMinute,
            (std::vector<std::string>{MessageIdentity(four), MessageIdentity(two)}));
  EXPECT_EQ(LastScanMarkerText(box.run().scan.ScanMinute, box.run().scan.ConvertedInScanMinute),
            Marker("2612210959", minute, {MessageIdentity(four), MessageIdentity(two)}));
}

// A stored message's text ends at its NUL: bytes a tosser left behind it
// (an older, longer message in the same file, or planted text) are no
// lines of the reply.
TEST(ScanNetmailTest, TextEndsAtItsNul) {
  const std::string area = "+EINS                        Beschreibung";
  const std::string last = "+ZWEI                        Letzte Zeile";
  const std::string junk = "+JUNK.GER                    Fremder Text";
  // The reply's kludges and `text`, which holds the text's NUL.
  auto reply = [](const std::string& text) {
    std::string m = StoredMessage("Areafix", "Op", "list",
                                  {"\x01INTL 2:240/5 2:240/1", "\x01PID: x", "a", "b"});
    m.pop_back();  // the NUL that StoredMessage ends the text with
    return m + text;
  };
  const struct {
    const char* label;
    std::string message;
    std::string mark, up1, list;
  } cases[] = {
      {"lines after the NUL", reply(area + "\r" + std::string(1, '\0') + junk + "\r"), "x",
       "EINS", "EINS Beschreibung                        *\r\n"},
      {"a last line without CR before the NUL",
       reply(area + "\r" + last + std::string(1, '\0') + junk + "\r"), "x", "EINS ZWEI",
       "EINS Beschreibung                        *\r\nZWEI Letzte Zeile                        *\r\n"},
      {"a kludge after the NUL names no uplink",
       StoredMessage("Areafix", "Op", "list", {"Hallo Welt"}) + "\x01INTL 2:240/5 2:240/1\r" + area + "\r",
       ".", "-", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScanBox box;
    box.Put("1.msg", c.message, At(9, 0, 0));
    box.Scan();
    ASSERT_EQ(box.Screen().size(), 2u);
    EXPECT_EQ(box.Screen()[1], c.mark);
    EXPECT_EQ(box.Areas(1), c.up1);
    if (!c.list.empty()) {
      EXPECT_EQ(box.fs().ReadBack(WorkingListFile(box.run().Uplink(1))).value_or(""), c.list);
    }
  }
}

// A reply is taken when it is the uplink's own and addressed to this
// mailbox: the sender's point (FMPT, or the MSGID's point with its domain
// left out) is part of the origin; with the mailbox configuration naming
// the own addresses, a reply addressed to another node (mail in transit)
// is no reply of ours; a header that names another sender than the
// kludges is not taken. Without a mailbox configuration the destination
// is not judged.
TEST(ScanNetmailTest, AReplyIsOursAndFromTheUplink) {
  const std::string area = "+EINS                        Beschreibung";
  // A list reply with these kludges and the origin net/node in its header.
  auto reply = [&area](const std::vector<std::string>& kludges, unsigned net = 0,
                       unsigned node = 0) {
    std::vector<std::string> lines = kludges;
    // Kludges fill the lines after the first one that are not converted.
    for (const char* l : {"\x01PID: x", "\x01TID: y", "\x01" "CHRS: CP437 2"}) lines.push_back(l);
    lines.push_back(area);
    std::string m = StoredMessage("Areafix", "Op", "list", lines);
    m[172] = static_cast<char>(net & 0xff);
    m[173] = static_cast<char>(net >> 8);
    m[168] = static_cast<char>(node & 0xff);
    m[169] = static_cast<char>(node >> 8);
    return m;
  };
  const std::string mailbox = CrLf({"Name Op", "Adresse 2:240/5", "Uplink 2:240/1", "Passwort x",
                                    "Name Op", "Adresse 2:241/7.3", "Uplink 2:240/2", "Passwort y"});
  const std::string skipped =
      "Netmail \x81"
      "bersprungen, ";
  const struct {
    const char* label;
    std::string message;
    std::string mailbox;  // empty: none
    std::string mark, up1, up2;
    std::string reject;
  } cases[] = {
      {"addressed to the mailbox", reply({"\x01INTL 2:240/5 2:240/1"}), mailbox, "x", "EINS", "-",
       ""},
      {"addressed to the node of an own point address", reply({"\x01INTL 2:241/7 2:240/2"}),
       mailbox, "x", "-", "EINS", ""},
      {"mail in transit to another node", reply({"\x01INTL 2:240/123 2:240/1"}), mailbox, ".", "-",
       "-", skipped + "an 2:240/123 gerichtet, nicht an diese Mailbox: 1.msg"},
      {"in transit, without a mailbox configuration", reply({"\x01INTL 2:240/123 2:240/1"}), "",
       "x", "EINS", "-", ""},
      {"from a point of the uplink (FMPT)", reply({"\x01INTL 2:240/5 2:240/1", "\x01" "FMPT 7"}),
       mailbox, ".", "-", "-", ""},
      {"FMPT 0 is the uplink itself", reply({"\x01INTL 2:240/5 2:240/1", "\x01" "FMPT 0"}),
       mailbox, "x", "EINS", "-", ""},
      {"the MSGID's point, its domain left out",
       reply({"\x01INTL 2:240/5 2:240/1", "\x01MSGID: 2:240/1.7@fidonet 1a2b"}), mailbox, ".", "-",
       "-", ""},
      {"the MSGID of the uplink with a domain",
       reply({"\x01INTL 2:240/5 2:240/1", "\x01MSGID: 2:240/1@fidonet 1a2b"}), mailbox, "x",
       "EINS", "-", ""},
      {"the header names another sender", reply({"\x01INTL 2:240/5 2:240/1"}, 240, 9), mailbox,
       ".", "-", "-",
       skipped + "Absender im Kopf 240/9 passt nicht zu 2:240/1 der Kludges: 1.msg"},
      {"the header names the uplink", reply({"\x01INTL 2:240/5 2:240/1"}, 240, 1), mailbox, "x",
       "EINS", "-", ""},
      {"MSGID alone: the destination is not judged", reply({"\x01MSGID: 2:240/1 1a2b"}), mailbox,
       "x", "EINS", "-", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScanBox box;
    if (!c.mailbox.empty()) {
      box.fs().PutFile("/box/mailbox.cfg", c.mailbox);
      box.run().Setting(QZ_CONFIG_FILE) = "/box/mailbox.cfg";
    }
    box.Put("1.msg", c.message, At(9, 0, 0));
    box.Scan();
    ASSERT_EQ(box.Screen().size(), 2u);
    EXPECT_EQ(box.Screen()[1], c.mark);
    EXPECT_EQ(box.Areas(1), c.up1);
    EXPECT_EQ(box.Areas(2), c.up2);
    // The reject file up to the run summary.
    EXPECT_EQ(box.Reject().substr(0, box.Reject().find("\r\r\r\n")),
              c.reject.empty() ? "" : c.reject + "\r\n");
  }
}

// An uplink that is a point is recognised by its FMPT.
TEST(ScanNetmailTest, AnUplinkThatIsAPoint) {
  ScanBox box;
  box.run().cfg.UplinkTable[1].Address = "2:240/1.7";
  box.Put("1.msg",
          StoredMessage("Areafix", "Op", "list",
                        {"\x01INTL 2:240/5 2:240/1", "\x01" "FMPT 7", "\x01PID: x", "\x01TID: y",
                         "+ZWEI                        Beschreibung"}),
          At(9, 0, 0));
  box.Scan();
  EXPECT_EQ(box.Screen()[1], "x");
  EXPECT_EQ(box.Areas(2), "ZWEI");
}

// The marker's later lines without a converted reply: only when the clock
// turns back before two hours after now, so that a minute's stamp comes
// again.
TEST(ScanNetmailTest, MarkerLinesWhenTheClockTurnsBack) {
  const long long since = At(10, 0, 0);
  const struct {
    const char* label;
    long long turn_at;  // 0: the clock does not turn
    std::string text;
  } cases[] = {
      {"a steady clock: the stamp alone", 0, CrLf({"2612211059"})},
      {"the clock turns back in half an hour: the second of the minute", At(10, 30, 0),
       Marker("2612211059", since, {})},
      {"the clock turns back in three hours: the stamp alone", At(13, 0, 0), CrLf({"2612211059"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestClock clock(At(10, 0, 30));
    test::InstalledClock in(&clock);
    clock.SetUtcOffset(3600);  // one hour ahead of UTC
    if (c.turn_at != 0) clock.SetUtcOffsetFrom(c.turn_at, 0);
    EXPECT_EQ(ScanMinuteStart(EpochSecondsNow()), since);
    EXPECT_EQ(LastScanMarkerText(since, {}), c.text);
  }
}

// A list reply of uplink 2:240/1 whose text has `groups` group headers
// "Gruppe" before its areas `areas` (each "+NAME" subscribed)
// (`address`: of that uplink instead).
std::string HeadedReply(int groups, const std::vector<std::string>& areas,
                        const std::string& subject = "Area list",
                        const std::string& address = "2:240/1") {
  std::vector<std::string> lines = {"\x01INTL 2:240/5 " + address, "\x01MSGID: " + address + " 1",
                                    "\x01PID: x", "Hallo"};
  lines.insert(lines.end(), static_cast<size_t>(groups), "Gruppe");
  for (const std::string& a : areas) lines.push_back("+" + a + std::string(29 - a.size(), ' ') + "Text");
  return StoredMessage("Areafix", "Op", subject, lines);
}

// The working list of uplink 1 after a scan of the messages `replies`
// ("1.msg", "2.msg", ...), the format taking "(part #)" in a subject as a
// later part when `parts`; "-" for none. `names` gets the names the list
// directory holds then.
std::string WorkingListAfter(const std::vector<std::string>& replies, bool parts,
                             std::vector<std::string>* names = nullptr) {
  ScanBox box;
  if (parts) {
    std::string fmt = *box.fs().ReadBack("/box/up.fmt");
    box.fs().PutFile("/box/up.fmt", fmt + "AREAFIX_LIST_PART '(part #)'\r\n");
  }
  for (size_t i = 0; i < replies.size(); ++i)
    box.Put(std::to_string(i + 1) + ".msg", replies[i], At(9, 0, static_cast<int>(i)));
  box.Scan();
  if (names) *names = box.fs().List("/box/lists");
  return box.fs().ReadBack(WorkingListFile(box.run().Uplink(1))).value_or("-");
}

// The lines of a reply before its first area line (here group headers)
// begin its part of the working list however long they are: the lines of
// many headers are those of one header as often, before the areas, also
// when they no longer fit in memory (about 1,300 headers); a start without
// areas that waits for its later part goes before that part likewise.
// Nothing held back is left beside the list.
TEST(ScanNetmailTest, AReplysHeadOfAnyLength) {
  const std::string area = WorkingListAfter({HeadedReply(0, {"EINS"})}, false);
  const std::string one = WorkingListAfter({HeadedReply(1, {"EINS"})}, false);
  ASSERT_TRUE(one.ends_with(area));
  const std::string header = one.substr(0, one.size() - area.size());
  ASSERT_FALSE(header.empty());
  auto times = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  const std::string zwei = WorkingListAfter({HeadedReply(0, {"ZWEI"})}, false);
  const struct {
    const char* label;
    std::vector<std::string> replies;
    bool parts;
    std::string list;
  } cases[] = {
      {"a short head", {HeadedReply(3, {"EINS"})}, false, times(header, 3) + area},
      {"a head that fits in memory", {HeadedReply(1000, {"EINS"})}, false,
       times(header, 1000) + area},
      {"a head past the memory", {HeadedReply(2000, {"EINS"})}, false, times(header, 2000) + area},
      {"a long head, then a reply added",
       {HeadedReply(2000, {"EINS"}), HeadedReply(2, {"ZWEI"})}, false,
       times(header, 2000) + area + times(header, 2) + zwei},
      {"a start that waits, its later part with a long head",
       {HeadedReply(2, {}), HeadedReply(2000, {"EINS"}, "Area list (part 2)")}, true,
       times(header, 2002) + area},
      {"a long start that waits, its later part with a short head",
       {HeadedReply(2000, {}), HeadedReply(1, {"EINS"}, "Area list (part 2)")}, true,
       times(header, 2001) + area},
      {"a long start, a long middle part, then the areas",
       {HeadedReply(1500, {}), HeadedReply(1500, {}, "Area list (part 2)"),
        HeadedReply(1, {"EINS"}, "Area list (part 3)")},
       true, times(header, 3001) + area},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> names;
    EXPECT_EQ(WorkingListAfter(c.replies, c.parts, &names), c.list);
    EXPECT_EQ(names, std::vector<std::string>{"up1.vrl"});
  }
}

// A reply that brings no area, or is not all of a list, keeps the list as
// it was however long it is, and leaves nothing beside it.
TEST(ScanNetmailTest, AKeptReplyOfAnyLengthLeavesNothing) {
  const struct {
    const char* label;
    std::string reply;
    std::string note;
  } cases[] = {
      {"a short head without areas", HeadedReply(3, {}), "bringt keine Area"},
      {"a long head without areas", HeadedReply(2000, {}), "bringt keine Area"},
      {"a long later part whose start never came", HeadedReply(2000, {}, "Area list (part 2)"),
       "bringt keine Area"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScanBox box;
    std::string fmt = *box.fs().ReadBack("/box/up.fmt");
    box.fs().PutFile("/box/up.fmt", fmt + "AREAFIX_LIST_PART '(part #)'\r\n");
    box.Put("1.msg", c.reply, At(9, 0, 0));
    box.Scan();
    EXPECT_EQ(box.fs().List("/box/lists"), std::vector<std::string>{});
    EXPECT_NE(box.Reject().find("Liste von 2:240/1 behalten: Netmail 1.msg " + c.note),
              std::string::npos)
        << box.Reject();
  }
}

// The names a scan opens for writing, by its file system.
class WrittenNames : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int OpenForWriting(const std::string& host_path, WriteMode mode) override {
    names.push_back(host_path);
    return ForwardingFileSystem::OpenForWriting(host_path, mode);
  }
  std::vector<std::string> names;
};

// Replies whose heads fit in memory are written once, straight into the
// working list: no file is made for what comes before their areas, and
// the replies of one uplink one after another find the working list open.
TEST(ScanNetmailTest, AShortHeadGoesStraightIntoTheList) {
  ScanBox box;
  for (int i = 1; i <= 3; ++i)
    box.Put(std::to_string(i) + ".msg", HeadedReply(i, {"AREA" + std::to_string(i)}), At(9, 0, i));
  WrittenNames written(box.fs());
  {
    test::InstalledFileSystem in(&written);
    box.Scan();
  }
  for (const std::string& n : written.names) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(n == "/box/lists/up1.vrl" || n == "/box/logs/reject.txt");
  }
  EXPECT_EQ(std::count(written.names.begin(), written.names.end(), "/box/lists/up1.vrl"), 1);
  // The areas between the header lines.
  const std::string names = box.Areas(1) + " ";
  std::string areas;
  for (size_t at = 0, blank; (blank = names.find(' ', at)) != std::string::npos; at = blank + 1)
    if (names[at] != '-') areas += names.substr(at, blank - at + 1);
  EXPECT_EQ(areas, "AREA1 AREA2 AREA3 ");
}

// The replies of two uplinks in turn, lists begun anew, added to, and
// answers that keep the list between them: each uplink's working list
// holds what its own replies gave, in their order.
TEST(ScanNetmailTest, RepliesOfTwoUplinksInTurn) {
  const std::string two = "2:240/2";
  const std::string later = "Area list (part 2)";
  const struct {
    const char* label;
    std::vector<std::string> replies;
    std::string up1, up2;
  } cases[] = {
      {"one uplink's later part added", {HeadedReply(0, {"A"}), HeadedReply(0, {"B"}, later)},
       "A B", "-"},
      {"one uplink's list begun anew", {HeadedReply(0, {"A"}), HeadedReply(0, {"B"})}, "B", "-"},
      {"the other uplink's reply between",
       {HeadedReply(0, {"A"}), HeadedReply(0, {"X"}, "Area list", two),
        HeadedReply(0, {"B"}, later)},
       "A B", "X"},
      {"a new list after an added part",
       {HeadedReply(0, {"A"}), HeadedReply(0, {"B"}, later), HeadedReply(0, {"C"}),
        HeadedReply(0, {"D"}, later)},
       "C D", "-"},
      {"a reply without areas between the parts",
       {HeadedReply(0, {"A"}), HeadedReply(2, {}, later), HeadedReply(0, {"B"}, later)}, "A B",
       "-"},
      {"both uplinks begin anew in turn",
       {HeadedReply(0, {"A"}), HeadedReply(0, {"X"}, "Area list", two),
        HeadedReply(0, {"B"}, later), HeadedReply(0, {"C"}),
        HeadedReply(0, {"Y"}, later, two), HeadedReply(0, {"D"}, later)},
       "C D", "X Y"},
      {"a start without areas that waits, the other uplink between",
       {HeadedReply(0, {"A"}), HeadedReply(0, {}), HeadedReply(0, {"X"}, "Area list", two),
        HeadedReply(0, {"B"}, later)},
       "B", "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScanBox box;
    std::string fmt = *box.fs().ReadBack("/box/up.fmt");
    box.fs().PutFile("/box/up.fmt", fmt + "AREAFIX_LIST_PART '(part #)'\r\n");
    for (size_t i = 0; i < c.replies.size(); ++i)
      box.Put(std::to_string(i + 1) + ".msg", c.replies[i], At(9, 0, static_cast<int>(i)));
    box.Scan();
    EXPECT_EQ(box.Areas(1), c.up1);
    EXPECT_EQ(box.Areas(2), c.up2);
    EXPECT_EQ(box.fs().open_handles(), 0u);
  }
}

// The kludges that name the sender's point count among the message's
// first 20 lines (the first being the header with the first text line):
// one on the 20th line makes the reply a point's, one on the 21st is too
// late; the first of two counts.
TEST(ScanNetmailTest, ThePointKludgesAmongTheFirstLines) {
  // The reply with `kludge` on line `at` after blank lines.
  auto reply = [](const std::vector<std::string>& kludges, int at) {
    std::vector<std::string> lines = {"\x01INTL 2:240/5 2:240/1"};
    while (static_cast<int>(lines.size()) < at - 1) lines.push_back("");
    lines.insert(lines.end(), kludges.begin(), kludges.end());
    lines.push_back("+EINS                        Beschreibung");
    return StoredMessage("Areafix", "Op", "list", lines);
  };
  const struct {
    const char* label;
    std::string message;
    std::string mark;
  } cases[] = {
      {"FMPT on the second line", reply({"\x01" "FMPT 7"}, 2), "."},
      {"FMPT on the 20th line", reply({"\x01" "FMPT 7"}, 20), "."},
      {"FMPT on the 21st line", reply({"\x01" "FMPT 7"}, 21), "x"},
      {"FMPT 0 before FMPT 7", reply({"\x01" "FMPT 0", "\x01" "FMPT 7"}, 5), "x"},
      {"FMPT with words after it", reply({"\x01" "FMPT 7 x"}, 5), "."},
      {"the MSGID's point on the 20th line", reply({"\x01MSGID: 2:240/1.7 1a2b"}, 20), "."},
      {"the MSGID's point on the 21st line", reply({"\x01MSGID: 2:240/1.7 1a2b"}, 21), "x"},
      {"the MSGID's point on the third line", reply({"\x01MSGID: 2:240/1.7 1"}, 3),
       "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScanBox box;
    box.Put("1.msg", c.message, At(9, 0, 0));
    box.Scan();
    ASSERT_EQ(box.Screen().size(), 2u);
    EXPECT_EQ(box.Screen()[1], c.mark);
  }
}

// The reply test: the sender's name holds AREAFIX_ID and the subject
// AREAFIX_LIST_NEW, ASCII letters in either case; other bytes as they are.
TEST(ScanNetmailTest, TheReplyTestByNameAndSubject) {
  const struct {
    const char* label;
    std::string from, subject, id, list_new;
    bool reply;
  } cases[] = {
      {"as written", "Areafix", "Area list", "Areafix", "list", true},
      {"another case", "AREAFIX robot", "AREA LIST (part 2)", "areaFix", "List", true},
      {"no list in the subject", "Areafix", "Ihre Areas", "Areafix", "list", false},
      {"another sender", "Filefix", "Area list", "Areafix", "list", false},
      {"at the field's end", std::string(29, 'x') + "Areafix", std::string(68, 'x') + "list",
       "AREAFIX", "LIST", true},
      {"cut by the field's width", std::string(30, 'x') + "Areafix", "list", "Areafix", "list",
       false},
      {"empty values hold for every message", "x", "y", "", "", true},
      {"umlauts are not letters here", "Areafix", "Bl\x84tter", "Areafix", "BL\x8ETTER", false},
      {"umlauts as they are", "Areafix", "Bl\x84tter", "Areafix", "bl\x84TTER", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    UplinkFormat format;
    format.Format[kAreafixId] = c.id;
    format.Format[kAreafixListNew] = c.list_new;
    const std::string header =
        StoredMessage(c.from, "Op", c.subject, {}).substr(0, kHeaderSize);
    EXPECT_EQ(IsListReply(format, header), c.reply);
  }
}

// The lists that a run's scan writes straight into pieces are those that
// the split of its working lists gives: for replies of every fate (a list
// begun anew, parts added, a start that waits, a head past the memory, a
// later part whose start came in an earlier run, kept replies), of two
// uplinks in turn, in pieces of a few lines.
TEST(ScanNetmailTest, ListsStraightIntoPiecesAreThoseOfTheWorkingLists) {
  const std::string two = "2:240/2";
  const std::string later = "Area list (part 2)";
  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) many.push_back("AREA" + std::to_string(i));
  const struct {
    const char* label;
    std::vector<std::string> replies;
    const char* line_size = "2";
  } cases[] = {
      {"parts of two uplinks in turn, each begun anew",
       {HeadedReply(0, {"A"}), HeadedReply(0, {"X"}, "Area list", two),
        HeadedReply(0, {"B"}, later), HeadedReply(0, {"C", "D", "E"}),
        HeadedReply(0, {"Y"}, later, two), HeadedReply(0, {"F"}, later)}},
      {"a start that waits, the other uplink between",
       {HeadedReply(0, {"A"}), HeadedReply(3, {}), HeadedReply(0, {"X"}, "Area list", two),
        HeadedReply(1, {"B", "C"}, later)}},
      {"a long head, many areas, then a reply added",
       {HeadedReply(2000, many), HeadedReply(2, {"ZWEI"}, later)},
       "20"},
      {"a later part whose start came in an earlier run", {HeadedReply(1, {"B", "C", "D"}, later)}},
      {"kept replies", {HeadedReply(2, {}), HeadedReply(0, {"A"}, later, two)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::map<std::string, std::string> outcome[2];
    for (const bool direct : {false, true}) {
      ScanBox box;
      std::string fmt = *box.fs().ReadBack("/box/up.fmt");
      box.fs().PutFile("/box/up.fmt", fmt + "AREAFIX_LIST_PART '(part #)'\r\n");
      box.fs().PutFile("/box/lists/up1.001", CrLf({"ALT1 eins", "ALT2 zwei"}));
      box.fs().PutFile("/box/lists/up1.002", CrLf({"ALT3 drei"}));
      box.run().Setting(LINESIZE) = c.line_size;
      for (size_t i = 0; i < c.replies.size(); ++i)
        box.Put(std::to_string(i + 1) + ".msg", c.replies[i], At(9, 0, static_cast<int>(i)));
      DirectListPieces pieces(box.run().cfg);
      if (direct) box.run().scan.Direct = &pieces;
      box.Scan();
      ReplacementIndex index;
      GenerateListPieces(box.run().console, box.run().InternalPosition, box.run().TableRow,
                         box.run().format, box.run().cfg, index, box.run().scan);
      box.run().scan.Direct = nullptr;
      outcome[direct] = box.fs().Files("/box/lists");
      outcome[direct]["reject"] = box.Reject();
    }
    EXPECT_EQ(outcome[1], outcome[0]);
    EXPECT_TRUE(std::any_of(outcome[0].begin(), outcome[0].end(),
                            [](const auto& f) { return f.first.ends_with(".001.tmp"); }));
  }
}

}  // namespace
}  // namespace vk
