// The in-memory twin of the disk and a set clock, installed for the scope
// of a test: every file routine then works on the memory file system, and
// every question for the time gets the test clock's answer.
#pragma once

#include "common/host/clock.h"
#include "common/host/file_system.h"
#include "common/host/memory_file_system.h"

namespace vk::test {

// Installs a file system for the scope of a test.
class InstalledFileSystem {
 public:
  explicit InstalledFileSystem(FileSystem* fs) : before_(InstallFileSystem(fs)) {}
  ~InstalledFileSystem() { InstallFileSystem(before_); }
  InstalledFileSystem(const InstalledFileSystem&) = delete;
  InstalledFileSystem& operator=(const InstalledFileSystem&) = delete;

 private:
  FileSystem* before_;
};

// Installs a clock for the scope of a test.
class InstalledClock {
 public:
  explicit InstalledClock(Clock* clock) : before_(InstallClock(clock)) {}
  ~InstalledClock() { InstallClock(before_); }
  InstalledClock(const InstalledClock&) = delete;
  InstalledClock& operator=(const InstalledClock&) = delete;

 private:
  Clock* before_;
};

// A memory file system and a test clock (local time is UTC), both
// installed. The clock is installed first: the file system's root takes
// its time.
struct Twin {
  explicit Twin(long long now = kStart) : clock(now) {}
  // 2026-12-21 10:00:00 UTC.
  static constexpr long long kStart = 1'797'847'200;
  TestClock clock;
  InstalledClock clock_in{&clock};
  MemoryFileSystem fs;
  InstalledFileSystem fs_in{&fs};
};

}  // namespace vk::test
