/*
 * Joins the relative paths of the settings and uplink entries to the directory of cfg.IniPath,
 * which must happen after both have been read.
 */
#include "formats/config_paths.h"

#include "common/files.h"
#include "common/host/disk.h"
#include "common/host/paths.h"

namespace vk {
namespace {

bool IsRelative(const std::string& path) {
  // An empty path counts as not relative, so an unset setting stays empty and does not turn into
  // the directory itself.
  if (path.empty() || IsPathSeparator(path[0])) return false;
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return !drive;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  return SameFile(HostPath(a), HostPath(b));
}

}  // namespace

std::string ResolveConfigPath(const Configuration& cfg, const std::string& path) {
  if (cfg.BaseDir.empty() || !IsRelative(path)) return path;
  return WithTrailingSeparator(cfg.BaseDir) + path;
}

void ResolveRelativePaths(Configuration& cfg) {
  std::string dir = CutAtLast(cfg.IniPath, "\\");
  if (dir.empty() && !cfg.IniPath.empty() && IsPathSeparator(cfg.IniPath[0]))
    dir = cfg.IniPath.substr(0, 1);
  cfg.BaseDir = dir.empty() || SameDirectory(dir, ".") ? std::string() : dir;
  if (cfg.BaseDir.empty()) return;
  // Meant to run once: when BaseDir is itself relative, such as "conf", a second call would put it
  // in front of "lists" twice.
  for (SettingKey k : {NETMAIL_PATH, REJECTFILE_PATH, QZ_CONFIG_FILE, QZ_BBS})
    cfg.Setting(k) = ResolveConfigPath(cfg, cfg.Setting(k));
  for (UplinkEntry& u : cfg.UplinkTable) {
    u.ListBase = ResolveConfigPath(cfg, u.ListBase);
    u.FormatFile = ResolveConfigPath(cfg, u.FormatFile);
  }
}

}  // namespace vk
