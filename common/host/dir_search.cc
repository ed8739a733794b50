#include "common/host/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/host/paths.h"

namespace vk {
namespace {

char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool MatchPart(std::string_view mask, std::string_view name) {
  size_t n = 0;
  for (size_t m = 0; m < mask.size(); ++m) {
    char c = mask[m];
    if (c == '*') return true;
    if (c == '?') {
      if (n < name.size()) ++n;
      continue;
    }
    if (n >= name.size() || Up(c) != Up(name[n])) return false;
    ++n;
  }
  return n == name.size();
}

void SplitAtLastDot(std::string_view s, std::string_view& base, std::string_view& ext) {
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) {
    base = s;
    ext = {};
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

int AttributesOf(const std::string& name, const struct stat& st) {
  int attr = 0;
  if (S_ISDIR(st.st_mode))
    attr |= kAttrDirectory;
  else
    attr |= kAttrArchive;
  if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
  if (name.size() > 1 && name[0] == '.' && name != "..") attr |= kAttrHidden;
  return attr;
}

bool AttributesMatch(int attr, int mask) {
  const int special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~mask) == 0;
}

// Appends the entry when its attributes match the search's mask.
void AddEntry(std::vector<DirEntry>& out, const std::string& host_name,
              const std::string& host_path, const struct stat& st, int attributes) {
  DirEntry e;
  e.attr = AttributesOf(host_name, st);
  if (!AttributesMatch(e.attr, attributes)) return;
  e.name = UpperAscii(host_name);
  e.host_path = host_path;
  e.mtime = st.st_mtime;
  e.mtime_nsec = st.st_mtim.tv_nsec;
  e.size = st.st_size;
  e.device = static_cast<unsigned long long>(st.st_dev);
  e.inode = static_cast<unsigned long long>(st.st_ino);
  e.regular = S_ISREG(st.st_mode);
  out.push_back(std::move(e));
}

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace

bool MatchesDosMask(std::string_view mask, std::string_view name) {
  if (mask == "*.*") return true;
  std::string_view mb, me, nb, ne;
  SplitAtLastDot(mask, mb, me);
  SplitAtLastDot(name, nb, ne);
  // The entries "." and ".." have no extension.
  if (name == "." || name == "..") {
    nb = name;
    ne = {};
  }
  return MatchPart(mb, nb) && MatchPart(me, ne);
}

std::vector<DirEntry> SearchDirectory(std::string_view mask, int attributes) {
  std::vector<DirEntry> out;
  size_t cut = mask.find_last_of("\\/:");
  std::string_view dir_part =
      cut == std::string_view::npos ? std::string_view{} : mask.substr(0, cut + 1);
  std::string_view file_mask = cut == std::string_view::npos ? mask : mask.substr(cut + 1);
  if (file_mask.empty()) return out;
  if (!HasWildcards(file_mask)) {
    // One name: resolved once and asked once.
    std::string full = HostPath(std::string(dir_part) + std::string(file_mask));
    size_t slash = full.rfind('/');
    std::string host_name = slash == std::string::npos ? full : full.substr(slash + 1);
    struct stat st;
    if (host_name.empty() || (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0))
      return out;
    AddEntry(out, host_name, full, st, attributes);
    return out;
  }
  std::string host_dir = dir_part.empty() ? std::string() : HostPath(dir_part);
  if (!host_dir.empty() && host_dir.back() != '/') host_dir += '/';

  // `dir_fd` is the open directory when listing it: each entry is then
  // looked up relative to it, without walking the whole path again.
  auto add = [&](const std::string& host_name, int dir_fd) {
    std::string full = host_dir + host_name;
    struct stat st;
    if (dir_fd >= 0) {
      if (fstatat(dir_fd, host_name.c_str(), &st, 0) != 0 &&
          fstatat(dir_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    } else if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) {
      return;
    }
    AddEntry(out, host_name, full, st, attributes);
  };

  DIR* d = opendir(host_dir.empty() ? "." : host_dir.c_str());
  if (!d) return out;
  // The root directory has no "." and ".." entries under DOS.
  char real[4096];
  bool is_root =
      realpath(host_dir.empty() ? "." : host_dir.c_str(), real) && std::string(real) == "/";
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (is_root && (n == "." || n == "..")) continue;
    if (!MatchesDosMask(file_mask, n)) continue;
    add(n, dirfd(d));
  }
  closedir(d);
  return out;
}

}  // namespace vk
