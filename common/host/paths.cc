#include "common/host/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace vk {
namespace {

bool HasDrivePrefix(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// The entry of directory `dir` that equals `name` ignoring case, or "".
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (EqualsIgnoreCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

char SeparatorFor(std::string_view path) {
  return (path.find('\\') != std::string_view::npos || HasDrivePrefix(path)) ? '\\' : '/';
}

std::string WithTrailingSeparator(std::string_view path) {
  std::string r(path);
  if (!r.empty() && !IsPathSeparator(r.back())) r += SeparatorFor(path);
  return r;
}

std::string HostPath(std::string_view path) {
  bool absolute = false;
  if (HasDrivePrefix(path)) {
    path.remove_prefix(2);
    // "X:\..." is the root; "X:" alone (or "X:NAME") is the current directory.
    absolute = !path.empty() && IsPathSeparator(path[0]);
  } else {
    absolute = !path.empty() && IsPathSeparator(path[0]);
  }
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (IsPathSeparator(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  const bool trailing = !path.empty() && IsPathSeparator(path.back());
  if (!cur.empty()) parts.push_back(cur);

  std::string out = absolute ? "/" : "";
  bool resolving = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string comp = parts[i];
    if (resolving && comp != "." && comp != "..") {
      std::string candidate = out + comp;
      if (!Exists(candidate)) {
        std::string match = FindIgnoringCase(out.empty() ? "." : out, comp);
        if (!match.empty())
          comp = match;
        else
          resolving = false;  // nothing below a missing component can exist
      }
    }
    out += comp;
    if (i + 1 < parts.size() || trailing) out += '/';
  }
  if (out.empty()) out = ".";
  return out;
}

}  // namespace vk
