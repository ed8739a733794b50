// Where the relative paths of the configuration count from: the directory
// of the configuration file, so that "varno /srv/fido/varno.ini" finds
// "lists\up1" in /srv/fido from any current directory. Where that
// directory is the current one, every path stays as written.
#pragma once

#include <string>

#include "formats/config.h"

namespace vk {

// Sets cfg.BaseDir from cfg.IniPath (empty when the configuration's
// directory is the current directory) and resolves the paths of the
// settings NETMAIL_PATH, REJECTFILE_PATH, QZ_CONFIG_FILE and QZ_BBS and
// the ListBase and FormatFile of every uplink entry against it.
void ResolveRelativePaths(Configuration& cfg);

// `path` joined to cfg.BaseDir when it is relative (no leading separator,
// no drive); otherwise, and when BaseDir is empty, `path` as it stands.
std::string ResolveConfigPath(const Configuration& cfg, const std::string& path);

}  // namespace vk
