// The real varno converting Areafix replies: the example mailbox with its
// three layouts, byte for byte, and messages that are broken or hostile.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/varno_mailbox.h"
#include "tests/test_util.h"

namespace vk {
namespace {

using test::CrLf;
using test::ReadFile;
using test::RunIn;
using test::TempDir;
using test::WriteFile;

using test::kVarno;
// Two runs of 40 dashes joined by a blank, 81 characters in all. The expected lists have this line
// above and below each header.
const std::string kRule = std::string(40, '-') + " " + std::string(40, '-');
// The byte 0xff stands where the lists have a mark instead of a plain blank. It is kept as a
// string of its own because a hex escape takes in each hex digit that follows: written in one
// literal, "\xffAreas" would read the A as part of the number.
const std::string kMark = "\xff";

void CopyExamples(const TempDir& t) {
  std::filesystem::copy(std::string(VK_SOURCE_DIR) + "/examples", t.path(),
                        std::filesystem::copy_options::recursive);
}

// Fills `s` with blanks up to width `w`. `s` must not be longer than `w`, as the unsigned
// difference would wrap around to a huge count. "Modems, Faxe und " has 17 characters and gets 19
// blanks, so the active marker after it stands in column 37 of the description.
std::string Pad(const std::string& s, size_t w) { return s + std::string(w - s.size(), ' '); }

TEST(VarnoConvertTest, ExampleMailboxGivesItsLists) {
  TempDir t;
  CopyExamples(t);
  auto r = RunIn(t.path(), kVarno + " varno.ini");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // One character per message in the order of processing: x for a converted one, a dot for one
  // passed over. The three x agree with the three conversions counted in the reject file below.
  EXPECT_NE(r.out.find("5 Netmail(s) gefunden, mit LastScan, 5 neu, scanne...\n.xxx.\n"), std::string::npos)
      << r.out;

  // Rules, headers and continuation lines count towards LINESIZE too: the MODEM.GER entry takes
  // two of the ten lines here. A header may be split by the limit, so the rule that closes
  // [Technik] opens the next piece.
  EXPECT_EQ(ReadFile(t / "lists/haupt.001"),
            CrLf({kRule, "-[Allgemeine" + kMark + "Areas] Beschreibung", kRule,
                  "FIDO.GER " + Pad("Deutsche Fido-Echos", 36) + "*", "ABLED.GER Behinderte und Computer",
                  "MODEM.GER " + Pad("Modems, Faxe und ", 36) + "*",
                  kMark + " Datenfernuebertragung aller Art" + kMark + "fuer Einsteiger und Profis",
                  "NETZPOLITIK.GER Netzpolitik ", kRule, "-[Technik] Beschreibung"}));
  // LINESIZE 10: the rest in the second piece; LINUX.GER has the
  // operator's description from varno.rep.
  EXPECT_EQ(ReadFile(t / "lists/haupt.002"),
            CrLf({kRule, "LINUX.GER  Linux, Unix und freie Software",
                  "PROGRAMMIEREN.GER " + Pad("Programmieren in allen Sprachen...", 36) + "*",
                  "AMIGA.GER Amiga-Computer"}));
  // Each uplink's list carries its own active marker: * for haupt, ~ here and # for sonder.
  EXPECT_EQ(ReadFile(t / "lists/nachbar.001"),
            CrLf({"FIDO.GER " + Pad("Deutsche Fido-Echos", 36) + "~", "KOCHEN.GER Rezepte, Kochen und Backen",
                  "BOERSE.GER " + Pad("An- und Verkauf", 36) + "~", "HUMOR.GER  Humor und Satire",
                  "REISEN.GER Urlaub - Reisen - Fernweh"}));
  EXPECT_EQ(ReadFile(t / "lists/sonder.001"),
            CrLf({"FIDO.GER " + Pad("Deutsche Fido-Echos", 36) + "#", "RECHT.GER Rechtsfragen und Gesetze",
                  "WETTER.GER " + Pad("Wetterberichte und Vorhersagen", 36) + "#",
                  "ASTRO.GER Astronomie und Raumfahrt"}));
  EXPECT_FALSE(test::Exists(t / "lists/haupt.vrl"));

  const std::string reject = ReadFile(t / "reject.txt");
  // Only the part before the first "\r\r" is compared, the lines no layout took. Were that
  // separator absent, substr would return the whole file with its statistics and the comparison
  // would fail.
  EXPECT_EQ(reject.substr(0, reject.find("\r\r")),
            CrLf({"Hier ist die Liste der Areas von 2:240/5:", "3 Areas sind bei dir aktiv.", "--- Areafix 2.1",
                  "--- AreaMgr", "--- Kurt"}));
  // The count of two files for 2:240/5 matches the pieces haupt.001 and haupt.002 read above.
  EXPECT_NE(reject.find(CrLf({"5 Netmail(s) gelesen.", "3 Netmail(s) umgewaldelt.",
                              "Node 2:240/5 : 2 File(s) generated.", "Node 2:240/10 : 1 File(s) generated.",
                              "Node 2:2432/200 : 1 File(s) generated."})),
            std::string::npos)
      << reject;
}

// A mailbox with one uplink in the "+NAME.... description" layout, for the
// broken and hostile messages below.
void MakeBox(const TempDir& t, const std::string& extra_format = "") {
  test::MakeMailboxDirs(t.path());
  WriteFile(t / "up.fmt", CrLf(test::PlusFormat()) + extra_format);
  WriteFile(t / "varno.ini",
            CrLf(test::Configuration({"2:240/5 lists/up up.fmt x", "Linked lists/linked up.fmt x"},
                                     {"NETMAIL_PATH net", "REJECTFILE_PATH ./reject.txt",
                                      "LINESIZE 1000", "LASTSCAN NO"})));
}

std::string Reply(const std::vector<std::string>& body) {
  return test::AreafixReply("2:240/99", "2:240/5", "Area list", body);
}

TEST(VarnoConvertTest, BrokenMessagesAreSkippedAndTheRunCompletes) {
  TempDir t;
  MakeBox(t);
  const std::string area = "AREA.ONE                     Erste Area";
  WriteFile(t / "net/2.msg", std::string(100, 'x'));                 // shorter than a header
  std::string noise;
  // The bytes are computed, so every run tests the same message. The multiplier is odd, so any 256
  // bytes in a row hold each byte value once.
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
  WriteFile(t / "net/3.msg", noise);                                  // random bytes
  // A MSGID kludge without a separator after its address.
  WriteFile(t / "net/4.msg", test::StoredMessage("Areafix", "Op", "Area list",
                                                  {"\x01MSGID: 2:240/5", "\x01PID: x", "a", "b", area}));
  // A reply without any CR: one line, the header included; its origin
  // cannot be cut out, so it is skipped.
  std::string no_cr = Reply({});
  no_cr.erase(std::remove(no_cr.begin(), no_cr.end(), '\r'), no_cr.end());
  WriteFile(t / "net/5.msg", no_cr);
  // A reply with a single line of several megabytes, then a normal line.
  WriteFile(t / "net/6.msg", Reply({"BIG.AREA                     " + std::string(3 << 20, 'y'), area}));
  // Control bytes and escape sequences inside an area name.
  WriteFile(t / "net/7.msg", Reply({"EVIL\x1b[2J\x07.AREA               Boese"}));
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Messages 2 to 7 in order: the short one, the noise and the one without CR give dots; 4, 6 and
  // 7 give x. An address that ends at the end of its MSGID line is thus enough to find the uplink.
  EXPECT_NE(r.out.find("6 Netmail(s) gefunden, 6 neu, scanne...\n..x.xx\n"), std::string::npos) << r.out;
  // The control bytes of the area name must not reach the terminal, while the list keeps them
  // unchanged, as checked further down.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  const std::string list = ReadFile(t / "lists/up.001");
  EXPECT_NE(list.find("AREA.ONE Erste Area\r\n"), std::string::npos);
  // Of the three megabytes without a blank, just the first 36 characters are listed, the width of
  // the description column.
  EXPECT_NE(list.find("BIG.AREA " + std::string(36, 'y') + "\r\n"), std::string::npos);
  EXPECT_NE(list.find("EVIL\x1b[2J\x07.AREA Boese\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(t / "reject.txt").find("3 Netmail(s) umgewaldelt."), std::string::npos);
}

TEST(VarnoConvertTest, ZeroDescriptionColumnStopsWithPosition) {
  TempDir t;
  MakeBox(t);
  // Replaces the format file of MakeBox by one that never sets AREA_DEF_DESCRIPTION_COLUMN.
  WriteFile(t / "up.fmt", CrLf({"[Settings]", "AREAFIX_ID Areafix", "AREAFIX_LIST_NEW list",
                                "AREA_DEF_AREA_MARKED_COLUMN 1"}));
  WriteFile(t / "lists/up.001", "old list\r\n");
  WriteFile(t / "net/2.msg", Reply({"AREA.ONE                     Erste Area"}));
  auto r = RunIn(t.path(), kVarno);
  // Status 1, not the 2 of a set-up stop: the missing column ends the run as an unexpected error,
  // with its number and position in the output.
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Fehlernummer:  5 \nInterne Position: 7.0.8\n"), std::string::npos) << r.out;
  // The lists of the previous run stay as they were.
  EXPECT_EQ(ReadFile(t / "lists/up.001"), "old list\r\n");
}

TEST(VarnoConvertTest, OrderOriginAndReplyTest) {
  TempDir t;
  MakeBox(t);
  // Processed as 1, 2, 10; 10 is from another node, 1 is no list reply.
  WriteFile(t / "net/2.msg", Reply({"SECOND                       Zweite"}));
  // The origin 2:240/5.0 does not count as the entry 2:240/5, so the area OTHER must stay out of
  // the list.
  WriteFile(t / "net/10.msg", test::StoredMessage("Areafix", "Op", "Area list",
                                                   {"\x01INTL 2:240/99 2:240/5.0", "a", "b", "c",
                                                    "OTHER                        Andere"}));
  WriteFile(t / "net/1.msg", test::StoredMessage("Fritz", "Op", "Hallo", {"\x01INTL 2:240/99 2:240/5", "x"}));
  // The INTL kludge on line 11 does not count; the MSGID among the first 10 does.
  std::vector<std::string> late = {"\x01MSGID: 2:240/5@fidonet 1234"};
  for (int i = 0; i < 9; ++i) late.push_back("l" + std::to_string(i));
  late.push_back("\x01INTL 2:240/99 2:1/1");
  late.push_back("LATE                         Spaet");
  // Sender and subject in capitals still fit "Areafix" and "list": case does not matter.
  WriteFile(t / "net/3.msg", test::StoredMessage("AREAFIX", "Op", "AREA LIST", late));
  auto r = RunIn(t.path(), kVarno);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The order is by number: 1, 2, 3, 10. Sorted as text, 10 would come second and the line would
  // read "..xx".
  EXPECT_NE(r.out.find("\n.xx.\n"), std::string::npos) << r.out;
  const std::string list = ReadFile(t / "lists/up.001");
  EXPECT_NE(list.find("SECOND Zweite"), std::string::npos);
  EXPECT_NE(list.find("LATE Spaet"), std::string::npos);
  EXPECT_EQ(list.find("OTHER"), std::string::npos);
}

}  // namespace
}  // namespace vk
