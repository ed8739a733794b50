// Directory search with DOS rules: wildcard masks matched ignoring case,
// the attribute mask semantics of the find-first/find-next services, names
// reported upper-cased beside the host name that opens exactly that entry.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

enum FileAttribute : int {
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrVolume = 8,
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

struct DirEntry {
  std::string name;       // as DOS reports it: upper case, without directory
  std::string host_path;  // the host path of exactly this entry
  int attr = 0;
  std::time_t mtime = 0;
  long mtime_nsec = 0;  // the nanoseconds of the modification time
  long long size = 0;
  // The file's identity: a file renamed into the entry's place has another.
  unsigned long long device = 0;
  unsigned long long inode = 0;
  // A regular file (a link counts by what it leads to; one that leads
  // nowhere is none).
  bool regular = false;
};

// 1 when `name` matches the DOS wildcard `mask` (no directory in either):
// both are split at their last "." into name part and extension; "*"
// matches the rest of its part, "?" one character or nothing at the end of
// a part; letters compare ignoring case.
bool MatchesDosMask(std::string_view mask, std::string_view name);

// The entries matching `mask` (a path whose last component may hold "*"
// and "?") under the attribute mask, in the host directory's order. An
// entry with the hidden, system or directory bit matches only when the bit
// is in `attributes`. A missing directory gives no entries; a directory
// that cannot be read (an I/O error, no permission) throws RunError.
std::vector<DirEntry> SearchDirectory(std::string_view mask, int attributes);
// The same, asking only about the entries whose names (as the host has
// them) `wanted` takes too: the others of a directory of many files are
// passed over unseen.
std::vector<DirEntry> SearchDirectory(std::string_view mask, int attributes,
                                      const std::function<bool(std::string_view)>& wanted);

}  // namespace vk
