// What the programs ask of the disk beyond reading and writing files: the
// current directory, whether an entry exists and what it is, whether two
// names are one file, the size and free space of the disk, a private
// scratch directory, and handles opened for reading and writing at once.
// Paths are host paths.
#pragma once

#include <string>

#include "common/host/error.h"

namespace vk {

// The current directory as a host path ("/home/op/fido"); empty when it
// cannot be told (it was removed).
std::string WorkingDirectory();
// Makes `host_path` the current directory; false when it cannot.
bool ChangeWorkingDirectory(const std::string& host_path);

// True when an entry of that name exists; a symbolic link counts itself,
// whether or not it leads anywhere.
bool EntryExists(const std::string& host_path);
// True when this user may read the file `host_path`.
bool IsReadableFile(const std::string& host_path);
// True when `host_path` is a directory whose names can be listed and whose
// files can be opened.
bool IsReadableDirectory(const std::string& host_path);
// True when both names exist and are the same file.
bool SameFile(const std::string& a, const std::string& b);

// Writes every file's buffered bytes to the disks.
void SyncAllDisks();
// The size and the free space of the disk holding the current directory
// (0 when it cannot be told).
double DiskBytesTotal();
double DiskBytesFree();

// A new directory only this user can enter, under the system's directory
// for temporary files (named by TMPDIR, else "/tmp"); empty when none
// could be made. RemoveTree removes it with everything in it. Both go
// through the current file system.
std::string MakeScratchDirectory(const std::string& prefix);
void RemoveTree(const std::string& host_path);

// Handles for reading and writing at once, opened (with `create`: created
// or emptied) at `host_path` into `handle`; the failure when that fails.
// A read moves up to `count` bytes; a write moves all `count` bytes in one
// call or fails (ShortWriteFailure when the disk took only part).
IoResult OpenUpdateHandle(const std::string& host_path, bool create, int& handle);
IoResult ReadUpdateHandle(int handle, void* memory, long long count);
IoResult WriteUpdateHandle(int handle, const void* memory, long long count);
void CloseUpdateHandle(int handle);

}  // namespace vk
