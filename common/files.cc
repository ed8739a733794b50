/*
 * Answers questions about files, directories and paths on top of the host layer, and offers handle
 * routines beside them. Listings, counts and existence tests go through SearchDirectory, while
 * creating, opening and renaming first turn the name into a host path with HostPath. Queries
 * report by value or int code; the handle routines that open, read or write pass a failed IoResult
 * to ThrowIoError. No state is kept here between calls.
 */
#include "common/files.h"

#include <cmath>
#include <cstdio>

#include "common/host/clock.h"
#include "common/host/disk.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"

namespace vk {

// "C:\FIDO\" becomes "C:\FIDO\*.*" and lists the contents, while "C:\FIDO" stays as it is and
// matches the entry of that name.
std::string CompleteMask(std::string_view mask) {
  std::string m(mask);
  if (m.empty() || m.back() == '\\' || m.back() == '/' || m.back() == ':') m += "*.*";
  return m;
}

int CountFiles(std::string_view mask, int attributes) {
  return static_cast<int>(SearchDirectory(CompleteMask(mask), attributes).size());
}

std::vector<DirEntry> ListFiles(std::string_view mask, int attributes, size_t limit) {
  auto v = SearchDirectory(CompleteMask(mask), attributes);
  // The search has already run in full, so `limit` shortens the result but not the work.
  if (v.size() > limit) v.resize(limit);
  return v;
}

std::vector<DirEntry> ListFiles(std::string_view mask, int attributes,
                                const std::function<bool(std::string_view)>& wanted) {
  return SearchDirectory(CompleteMask(mask), attributes, wanted);
}

std::string StampText(std::time_t mtime) {
  const LocalTime t = LocalTimeAt(mtime);
  // Room for five ints of 11 characters each, the four separators and the end byte, 60 in all. Day
  // 5, month 3, year 2024 at 9:07 gives "05.03.24 09.07".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d.%02d", t.day, t.month, t.year % 100, t.hour,
                t.minute);
  return buf;
}

std::vector<DirEntry> ListStampedFiles(std::string_view mask, int attributes,
                                       std::vector<std::string>& stamps) {
  auto v = SearchDirectory(CompleteMask(mask), attributes);
  // Old stamps are dropped so that stamps[i] belongs to entry i of the result.
  stamps.clear();
  for (const auto& e : v) stamps.push_back(StampText(e.mtime));
  return v;
}

std::string CurrentDrive() { return "C"; }

std::string CurrentDirectory() {
  std::string d = WorkingDirectory();
  while (!d.empty() && d.front() == '/') d.erase(0, 1);
  return d;
}

std::string DefaultConfigPath(std::string_view file_name) {
  std::string dir = CurrentDirectory();
  // Puts back the "/" that CurrentDirectory took off. The root is a case of its own, as an empty
  // directory would otherwise give two slashes.
  return "/" + (dir.empty() ? std::string() : dir + "/") + std::string(file_name);
}

int FileExists(std::string_view name) {
  std::string n(name);
  // A trailing separator names the directory itself.
  while (n.size() > 1 && IsPathSeparator(n.back())) n.pop_back();
  // The name is searched as a mask without CompleteMask, so an empty name is not widened to "*.*".
  // 255 sets all eight attribute bits.
  return SearchDirectory(n, 255).empty() ? 0 : 1;
}

namespace {

// 1 when a file of `name` can be written (with `must_be_new`: and no entry
// of that name exists). Probed without creating anything: a probe file that
// a kill left behind would stop every later run.
int CanWriteHostFile(std::string_view name, bool must_be_new) {
  if (name.empty()) return 0;
  std::string host = HostPath(name);
  // A path ending in "/" names a directory, which cannot be written as a file.
  if (!host.empty() && host.back() == '/') return 0;
  if (must_be_new && EntryExists(host)) return 0;
  return HostPathWritable(host) ? 1 : 0;
}

}  // namespace

int CanCreateFile(std::string_view name) { return CanWriteHostFile(name, true); }

int CanWriteFile(std::string_view name) { return CanWriteHostFile(name, false); }

// Looks only at the first character of `c` and leaves the separator out of the result: "a/b\c" cut
// at "\" gives "a/b", and cut again gives "a".
std::string CutAtLast(std::string_view s, std::string_view c) {
  if (c.empty()) return {};
  const bool sep = c[0] == '\\' || c[0] == '/';
  // `i` is one past the character tested, so the unsigned index can stop at 0 without wrapping.
  for (size_t i = s.size(); i > 0; --i) {
    char ch = s[i - 1];
    if (ch == c[0] || (sep && IsPathSeparator(ch))) return std::string(s.substr(0, i - 1));
  }
  return {};
}

std::string ShortenMiddle(std::string_view s, int width) {
  if (static_cast<int>(s.size()) <= width) return std::string(s);
  // Width 10 gives k = 4 and 9 characters in all; width 13 gives 5.5, rounded to 6, and 13
  // characters. Rounding half to even relies on the default floating-point rounding mode.
  int k = static_cast<int>(std::nearbyint(width / 2.0 - 1.0));
  if (k < 0) k = 0;
  if (static_cast<size_t>(k) > s.size()) k = static_cast<int>(s.size());
  return std::string(s.substr(0, static_cast<size_t>(k))) + "~" +
         std::string(s.substr(s.size() - static_cast<size_t>(k)));
}

void SplitPath(std::string_view path, std::string& dir, std::string& name) {
  size_t p = path.find_last_of(":\\/");
  if (p == std::string_view::npos) {
    dir.clear();
    name = std::string(path);
    return;
  }
  name = std::string(path.substr(p + 1));
  // A colon stays with the directory, a slash does not: "C:X" splits into "C:" and "X", "C:\A\X"
  // into "C:\A" and "X".
  dir = p == 0 ? std::string() : std::string(path.substr(0, path[p] == ':' ? p + 1 : p));
}

void SetDrive(std::string_view drive) { (void)drive; }  // one drive on the host

int DriveReady(std::string_view drive) {
  (void)drive;
  std::string buf;
  // ReadSector reports 1 for each drive, so the answer is 0.
  return ReadSector(0, 0, buf) ? 0 : 1;
}

void ResetDisk() { SyncAllDisks(); }

void CreateFileHandle(std::string_view name, int& handle) {
  const std::string host = HostPath(name);
  const IoResult opened = OpenUpdateHandle(host, true, handle);
  if (!opened) ThrowIoError(opened, std::string(name));
  // Takes the same host path the handle was opened with. OpenFileHandle, which passes false, has
  // no such step.
  NoteEntryCreated(host);
}

void OpenFileHandle(std::string_view name, int& handle) {
  const IoResult opened = OpenUpdateHandle(HostPath(name), false, handle);
  if (!opened) ThrowIoError(opened, std::string(name));
}

void ReadFileHandle(int handle, void* memory, long count) {
  // A count of zero or less leaves both the handle and the memory untouched. Otherwise `memory`
  // must have room for `count` bytes.
  if (count <= 0) return;
  const IoResult read = ReadUpdateHandle(handle, memory, count);
  if (!read) ThrowIoError(read, "handle");
}

void WriteFileHandle(int handle, const void* memory, long count) {
  if (count <= 0) return;
  const IoResult written = WriteUpdateHandle(handle, memory, count);
  if (!written) ThrowIoError(written, "handle");
}

void CloseFileHandle(int handle) { CloseUpdateHandle(handle); }

int FileInfo(std::string_view name, std::string& date, std::string& time, long& size) {
  auto v = SearchDirectory(name, 255);
  // Without a match the three outputs keep their old values; with several, the first entry found
  // is used.
  if (v.empty()) return 0;
  const LocalTime lt = LocalTimeAt(v[0].mtime);
  char d[48], t[48];
  std::snprintf(d, sizeof d, "%02d.%02d.%02d", lt.day, lt.month, lt.year % 100);
  // The hour is padded with a blank, unlike in StampText: 9:07 gives " 9.07".
  std::snprintf(t, sizeof t, "%2d.%02d", lt.hour, lt.minute);
  date = d;
  time = t;
  size = static_cast<long>(v[0].size);
  return 1;
}

int FindFirstName(std::string& mask) {
  auto v = SearchDirectory(mask, 255);
  if (v.empty()) return 0;
  std::string n = v[0].name;
  // The result is 13 characters long whatever the name: "A.TXT" is followed by 8 zero bytes and a
  // longer name is cut. Callers must not take size() for the name's length.
  n.resize(13, '\0');
  mask = n;
  return 1;
}

void DiskSize(std::string_view drive, double& bytes) {
  (void)drive;
  bytes = DiskBytesTotal();
}

void DiskFree(std::string_view drive, double& bytes) {
  (void)drive;
  bytes = DiskBytesFree();
}

int RenameFile(std::string_view old_name, std::string_view new_name) {
  const std::string from = HostPath(old_name), to = HostPath(new_name);
  const IoResult renamed = TryRenameHostFile(from, to);
  if (renamed) return 0;
  // The particular causes are asked one by one, and what none of them claims ends up as 5.
  if (renamed.NotFound()) return 2;
  if (renamed.PathNotFound()) return 3;
  if (renamed.CrossesDevices()) return 17;
  return 5;  // denied, taken, or any other failure
}

int ReadSector(int drive, int sector, std::string& buffer) {
  (void)drive;
  (void)sector;
  // The caller's buffer is replaced by 512 zero bytes even though the call reports failure.
  buffer.assign(512, '\0');
  return 1;
}

int WriteSector(int drive, int sector, std::string_view data) {
  (void)drive;
  (void)sector;
  (void)data;
  return 1;
}

}  // namespace vk
