// File, path and directory routines of the common library: counting and
// listing directory entries (with date stamps), existence and creatability
// tests, where the program stands, cutting and shortening path texts, and
// the low-level disk and handle routines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/dir_search.h"

namespace vk {

// The mask completion rule: an empty mask, or one ending in "\", "/" or
// ":", gets "*.*" appended.
std::string CompleteMask(std::string_view mask);

// Number of entries matching `mask` (completed) under `attributes`; 0 also
// when the directory does not exist.
int CountFiles(std::string_view mask, int attributes);
// The matching entries in directory order: names upper-cased as DOS
// reports them, attributes, host paths. At most `limit` entries are kept.
std::vector<DirEntry> ListFiles(std::string_view mask, int attributes, size_t limit = SIZE_MAX);
// The same, of the entries whose names `wanted` takes too: the others are
// not asked about.
std::vector<DirEntry> ListFiles(std::string_view mask, int attributes,
                                const std::function<bool(std::string_view)>& wanted);
// Like ListFiles, with each entry's stamp "DD.MM.YY HH.MM" in `stamps`.
std::vector<DirEntry> ListStampedFiles(std::string_view mask, int attributes,
                                       std::vector<std::string>& stamps);
// The stamp text of a modification time: DD.MM.YY HH.MM, local time.
std::string StampText(std::time_t mtime);

// Where the program stands. There are no drives on the host: the current
// drive is always "C", and the current directory is the host's, without
// its leading "/" ("home/op/fido"; empty in the root).
std::string CurrentDrive();
std::string CurrentDirectory();
// "varno.ini" (or another name) in the current directory as a host path:
// "/home/op/fido/varno.ini", "/varno.ini" in the root.
std::string DefaultConfigPath(std::string_view file_name);

// 1 when an entry (file of any attribute or directory) matches `name`.
int FileExists(std::string_view name);
// 1 when a new file of that name could be created: the name is free and
// its directory takes new files. Nothing is created.
int CanCreateFile(std::string_view name);
// 1 when a file of that name could be written, new or replacing one that
// exists (not a directory). Nothing is created or changed.
int CanWriteFile(std::string_view name);
// The part of `s` before its last `c` (empty when `c` does not occur). For
// "\" the "/" counts as well.
std::string CutAtLast(std::string_view s, std::string_view c);
// `s` when not longer than `width`, else its first and last k characters
// joined by "~", k = width / 2 - 1 rounded half to even.
std::string ShortenMiddle(std::string_view s, int width);

// Low-level routines that neither program calls. Handles are host file
// descriptors; memory is given as a pointer (segment:offset has no
// meaning on the host).
void SplitPath(std::string_view path, std::string& dir, std::string& name);
void SetDrive(std::string_view drive);
int DriveReady(std::string_view drive);
void ResetDisk();
void CreateFileHandle(std::string_view name, int& handle);
void OpenFileHandle(std::string_view name, int& handle);
void ReadFileHandle(int handle, void* memory, long count);
void WriteFileHandle(int handle, const void* memory, long count);
void CloseFileHandle(int handle);
int FileInfo(std::string_view name, std::string& date, std::string& time, long& size);
int FindFirstName(std::string& mask);
void DiskSize(std::string_view drive, double& bytes);
void DiskFree(std::string_view drive, double& bytes);
int RenameFile(std::string_view old_name, std::string_view new_name);
// There is no absolute sector access on the host: both report failure
// (ReadSector 1, WriteSector 1).
int ReadSector(int drive, int sector, std::string& buffer);
int WriteSector(int drive, int sector, std::string_view data);

}  // namespace vk
