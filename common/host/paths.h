// Turning the operator's path texts (DOS form "C:\FIDO\NETMAIL\" or host
// form "/var/spool/ftn/") into host paths, at the moment a file is opened,
// created, deleted or listed. DOS names are case-insensitive: a component
// that does not exist as written resolves to the first directory entry that
// matches it ignoring case.
#pragma once

#include <string>
#include <string_view>

#include "common/host/clock.h"

namespace vk {

// The host path for a path text: "\" and "/" both separate, "X:" stands for
// the root ("X:" alone for the current directory), every existing component
// is matched ignoring case. A component that does not exist (a new file)
// keeps its spelling. An empty text gives ".". Throws RunError when a
// directory on the way cannot be read for its names (an I/O error).
std::string HostPath(std::string_view path);

// Tells the resolution of path texts that this program has just created
// (or removed) the entry at `host_path`, so that the directory's index of
// names it keeps need not be read again.
void NoteEntryCreated(const std::string& host_path);
void NoteEntryRemoved(const std::string& host_path);
// The same for an entry renamed: the old name removed, the new one created.
void NoteEntryRenamed(const std::string& from, const std::string& to);
// While an object of this kind lives, the changes noted so are entered in
// the index at once, but each directory changed is looked at for its new
// time only once, when the last such object goes (or before its index is
// asked for a name): for many files created or renamed one after another,
// one look at their directory instead of one after each.
class DirectoryChangesBatch {
 public:
  DirectoryChangesBatch();
  ~DirectoryChangesBatch();
  DirectoryChangesBatch(const DirectoryChangesBatch&) = delete;
  DirectoryChangesBatch& operator=(const DirectoryChangesBatch&) = delete;
};

// Names of one directory resolved as HostPath resolves them, the directory
// looked at once for all of them: its index of names is brought up to date
// when the object is made, and every name asked for later is taken from
// it (the entry of the name as written, else the first that matches it
// ignoring case, else the name as written), with the changes this program
// notes meanwhile. For many new files of one directory written one after
// another while nothing else gives names there.
class NamesInDirectory {
 public:
  // `host_dir`: the directory's host path, as HostDirectoryOf gives it.
  explicit NamesInDirectory(const std::string& host_dir);
  // The host path of the entry `name` (a name without a directory).
  std::string HostPathOf(const std::string& name) const;

 private:
  std::string key_;     // the directory's index key
  std::string prefix_;  // what goes before a name in its host path
  bool indexed_ = false;
};

// 1 when `c` separates directories in a path text ("\" or "/").
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The separator to add to a path text: "\" when it already holds a "\" or
// a drive prefix, else "/".
char SeparatorFor(std::string_view path);

// `path` with a trailing separator added when it has none (an empty text
// stays empty).
std::string WithTrailingSeparator(std::string_view path);

// The directory of a host path ("." for a name alone, "/" for an entry of
// the root directory).
std::string HostDirectoryOf(std::string_view host_path);
// The name of a host path without its directory.
std::string_view HostFileNameOf(std::string_view host_path);

// True when an entry changed at `sec`.`nsec` so long before `now` that a
// further change cannot have the same time: the file system's clock ticks
// every few milliseconds, or every second or two where its times keep no
// nanoseconds. A directory whose time is settled and has not changed has
// the entries it had.
bool FileTimeSettled(long long sec, long nsec, const WallTime& now);

// The directory of this program's executable file (host path, without a
// trailing separator); empty when the system does not tell it.
std::string ProgramDirectory();

// Upper-cases a-z only (the DOS and configuration comparisons).
std::string UpperAscii(std::string_view s);

// Compares ASCII letters without regard to case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace vk
