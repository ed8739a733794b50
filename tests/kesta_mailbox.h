// The small mailbox of kesta's screen tests: two uplinks' list pieces in
// the converter's list-line format and the configuration naming them with
// the subscribed-areas entry.
#pragma once

#include <string>
#include <vector>

#include "tests/test_util.h"

namespace vk::test {

// An area line as the converter writes it; an active area has its
// description padded to 36 characters and the marker after it.
inline std::string KestaAreaLine(const std::string& name, const std::string& desc,
                                 bool active = false) {
  return name + " " + (active ? desc + std::string(36 - desc.size(), ' ') + "*" : desc);
}

// Two uplinks in `dir`: 2:240/5 "Mein_Uplink" with a header of three lines
// (its title's words joined by `title_gap`), four areas (ABC.GERMAN
// subscribed) and `extra_lines` areas EXTRA.1 ...; 2:240/6 "Zweiter" with
// BBB.ONE (subscribed) and BBB.TWO; the subscribed-areas list LINKED and
// the netmail directory net/.
inline void WriteKestaMailbox(const TempDir& dir, int extra_lines, char title_gap = ' ') {
  const std::string rule(40, '-');
  std::vector<std::string> up1 = {rule + " " + rule,
                                  "-[Fido" + std::string(1, title_gap) + "Areas] Beschreibung",
                                  rule + " " + rule,
                                  KestaAreaLine("ABC.GERMAN", "Deutsche Echos", true),
                                  KestaAreaLine("FIDO.ECHO", "Die Echo-Area"),
                                  KestaAreaLine("XYZ.TEST", "Test"),
                                  KestaAreaLine("MORE.ECHOES", "Noch mehr Echos")};
  for (int i = 1; i <= extra_lines; ++i)
    up1.push_back(KestaAreaLine("EXTRA." + std::to_string(i), "Mehr"));
  WriteFile(dir / "lists/UP1.001", CrLf(up1));
  WriteFile(dir / "lists/UP2.001", CrLf({KestaAreaLine("BBB.ONE", "Zweiter Link", true),
                                         KestaAreaLine("BBB.TWO", "Noch eins")}));
  WriteFile(dir / "varno.ini",
            CrLf({"[Node and filename]", "2:240/5 " + (dir / "lists/UP1") + " up1.fmt Mein_Uplink",
                  "2:240/6 " + (dir / "lists/UP2") + " up2.fmt Zweiter",
                  "Linked " + (dir / "lists/LINKED") + " x Bestellt", "[Summary]",
                  "NETMAIL_PATH " + (dir / "net") + "/"}));
}

}  // namespace vk::test
