// The small mailboxes of the varno end-to-end tests: the netmail, list and
// log directories, the format file of the "+NAME   description" layout, the
// configuration's two sections, and a list reply as the uplink's Areafix
// stores it.
#pragma once

#include <string>
#include <vector>

#include "tests/test_util.h"

namespace vk::test {

// net/ with an empty lastread and lists/ below `dir`; with `logs` also
// logs/.
inline void MakeMailboxDirs(const std::string& dir, bool logs = false) {
  MakeDirs(dir + "/net");
  MakeDirs(dir + "/lists");
  if (logs) MakeDirs(dir + "/logs");
  WriteFile(dir + "/net/lastread", "");
}

// The format file's lines for replies whose area lines read "+NAME" from
// column 1 (the mark "+" in column 1, the description in column 30), the
// subscribed areas marked `active_marker` in the list.
inline std::vector<std::string> PlusFormat(const std::string& active_marker = "*") {
  return {"[Settings]",
          "AREAFIX_ID Areafix",
          "AREAFIX_LIST_NEW list",
          "AREA_DEF_DESCRIPTION_COLUMN 30",
          "AREA_DEF_AREA_COLUMN 2",
          "AREA_DEF_AREA_MARKED_COLUMN 1",
          "AREA_DEF_AREA_MARKED_CHAR +",
          "ACTIVE_AREA_MARKER " + active_marker};
}

// The configuration's lines: [Node and filename] with `nodes` (and any
// section after them), then [Summary] with `summary`.
inline std::vector<std::string> Configuration(const std::vector<std::string>& nodes,
                                              const std::vector<std::string>& summary) {
  std::vector<std::string> ini = {"[Node and filename]"};
  ini.insert(ini.end(), nodes.begin(), nodes.end());
  ini.push_back("[Summary]");
  ini.insert(ini.end(), summary.begin(), summary.end());
  return ini;
}

// A reply of the Areafix of `origin` to `to` under `subject`: its INTL and
// MSGID kludges, a PID, the charset kludge `chrs` when given, the greeting
// "Hallo", then `body`.
inline std::string AreafixReply(const std::string& to, const std::string& origin,
                                const std::string& subject, const std::vector<std::string>& body,
                                const std::string& chrs = "") {
  std::vector<std::string> lines = {"\x01INTL " + to + " " + origin, "\x01MSGID: " + origin + " 1",
                                    "\x01PID: x"};
  if (!chrs.empty()) lines.push_back(std::string("\x01") + "CHRS: " + chrs);
  lines.push_back("Hallo");
  lines.insert(lines.end(), body.begin(), body.end());
  return StoredMessage("Areafix", "Op", subject, lines);
}

}  // namespace vk::test
