#include "common/host/dir_search.h"

#include <cerrno>

#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_system.h"
#include "common/host/paths.h"

namespace vk {
namespace {

char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Compares one part, name or extension. Whatever follows a "*" in the mask is ignored, so "A*B"
// also takes "AC". A "?" past the end of the name matches nothing and is no failure: "AB?" takes
// "ab" and "abc", but not "abcd", where one character is left over.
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

// Only the last dot counts: "A.TAR.GZ" splits into "A.TAR" and "GZ", and ".profile" into an empty
// name part and "profile". Without a dot the extension is empty.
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

int AttributesOf(const std::string& name, const EntryInfo& st) {
  int attr = 0;
  if (st.kind == EntryKind::kDirectory)
    attr |= kAttrDirectory;
  else
    attr |= kAttrArchive;
  if (!st.owner_writable) attr |= kAttrReadOnly;
  // A leading dot hides a host name, but "." and ".." are not hidden entries.
  if (name.size() > 1 && name[0] == '.' && name != "..") attr |= kAttrHidden;
  return attr;
}

bool AttributesMatch(int attr, int mask) {
  // Read-only and archive never keep an entry out. A directory (16) under mask 0 leaves 16 and is
  // refused; under mask 16 nothing is left and it passes, as plain files do too.
  const int special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~mask) == 0;
}

// Appends the entry when its attributes match the search's mask.
void AddEntry(std::vector<DirEntry>& out, const std::string& host_name,
              const std::string& host_path, const EntryInfo& st, int attributes) {
  DirEntry e;
  e.attr = AttributesOf(host_name, st);
  if (!AttributesMatch(e.attr, attributes)) return;
  e.name = UpperAscii(host_name);
  e.host_path = host_path;
  e.mtime = static_cast<std::time_t>(st.mtime);
  e.mtime_nsec = st.mtime_nsec;
  e.size = st.size;
  e.device = st.device;
  e.inode = st.inode;
  e.regular = st.kind == EntryKind::kRegular;
  out.push_back(std::move(e));
}

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// What the entry is, or of a link that leads nowhere the link itself.
bool LookUpListed(const std::string& host_path, EntryInfo& st) {
  FileSystem& fs = CurrentFileSystem();
  return fs.LookUpEntry(host_path, true, st) == 0 || fs.LookUpEntry(host_path, false, st) == 0;
}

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
  return SearchDirectory(mask, attributes, [](std::string_view) { return true; });
}

namespace {

// A mask without wildcards: its one name resolved once and asked once.
std::vector<DirEntry> SearchOneName(std::string_view dir_part, std::string_view file_mask,
                                    int attributes,
                                    const std::function<bool(std::string_view)>& wanted) {
  std::vector<DirEntry> out;
  std::string full = HostPath(std::string(dir_part) + std::string(file_mask));
  std::string host_name(HostFileNameOf(full));
  EntryInfo st;
  if (host_name.empty() || !wanted(host_name) || !LookUpListed(full, st)) return out;
  AddEntry(out, host_name, full, st, attributes);
  return out;
}

// The entries of `listed_dir` that match the mask and are wanted. Only a
// directory that is not there has no entries: one that cannot be read would
// hide the messages waiting in it or the old pieces of a list.
std::vector<ListedEntry> ListMatchingEntries(const std::string& listed_dir,
                                             std::string_view file_mask,
                                             const std::function<bool(std::string_view)>& wanted) {
  std::vector<ListedEntry> entries;
  if (CurrentFileSystem().ListEntries(
          listed_dir,
          [&](const std::string& n) { return MatchesDosMask(file_mask, n) && wanted(n); },
          entries) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    ThrowErrno(errno, listed_dir);
  }
  return entries;
}

}  // namespace

std::vector<DirEntry> SearchDirectory(std::string_view mask, int attributes,
                                      const std::function<bool(std::string_view)>& wanted) {
  std::vector<DirEntry> out;
  size_t cut = mask.find_last_of("\\/:");
  std::string_view dir_part =
      cut == std::string_view::npos ? std::string_view{} : mask.substr(0, cut + 1);
  std::string_view file_mask = cut == std::string_view::npos ? mask : mask.substr(cut + 1);
  if (file_mask.empty()) return out;
  if (!HasWildcards(file_mask)) return SearchOneName(dir_part, file_mask, attributes, wanted);
  std::string host_dir = dir_part.empty() ? std::string() : HostPath(dir_part);
  if (!host_dir.empty() && host_dir.back() != '/') host_dir += '/';

  const std::string listed_dir = host_dir.empty() ? "." : host_dir;
  const std::vector<ListedEntry> entries = ListMatchingEntries(listed_dir, file_mask, wanted);
  // The root directory has no "." and ".." entries under DOS: the listed
  // directory is the root when it is the same directory as "/". Asked only
  // when the mask took one of them ("*.MSG" takes neither).
  int is_root = -1;
  for (const ListedEntry& e : entries) {
    if (e.name == "." || e.name == "..") {
      if (is_root < 0) is_root = SameFile(listed_dir, "/") ? 1 : 0;
      if (is_root == 1) continue;
    }
    AddEntry(out, e.name, host_dir + e.name, e.info, attributes);
  }
  return out;
}

}  // namespace vk
