// The netmail directory in the end-to-end cycles with a real tosser: the
// text of a stored message, the messages of one subject, the wait for a
// request that kesta writes, and file times set back to stand for an
// earlier run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_util.h"

namespace vk::test {

// The request writer of the cycles (tests/tools/write_request); a path
// that is not there when it was not built.
#ifdef VK_WRITE_REQUEST
inline const std::string kWriteRequest = VK_WRITE_REQUEST;
#else
inline const std::string kWriteRequest = std::string(VK_BUILD_DIR) + "/no-write_request";
#endif

// The message text behind the 190-byte header, CR turned into LF.
inline std::string Text(const std::string& path) {
  std::string m = ReadFile(path);
  if (m.size() < 190) return {};
  m = m.substr(190);
  for (char& c : m)
    if (c == '\r') c = '\n';
  return m;
}

// The message files of a directory whose subject field begins with
// `subject`, by message number.
inline std::vector<std::string> MessagesWithSubject(const std::string& dir,
                                                    const std::string& subject) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string m = ReadFile(e.path().string());
    if (e.path().extension() == ".msg" && m.size() >= 190 &&
        m.compare(72, subject.size(), subject) == 0)
      found.push_back(e.path().string());
  }
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(fs::path(a).stem().c_str()) < std::atoi(fs::path(b).stem().c_str());
  });
  return found;
}

// Waits until the message file at `path` exists, ends in its NUL and has
// stopped growing, at most 20 seconds.
inline bool WaitForFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string last = "-";
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string now = Exists(path) ? ReadFile(path) : "-";
    if (now != "-" && now == last && !now.empty() && now.back() == '\0') return true;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Sets the times of every file in `dir` back by `seconds`.
inline void AgeFiles(const std::string& dir, int seconds) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(dir))
    fs::last_write_time(e.path(), fs::last_write_time(e.path()) - std::chrono::seconds(seconds));
}

}  // namespace vk::test
