// Helpers of the tests: temporary directories, whole-file reads and writes,
// shell quoting, running a program with its output captured.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vk::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
void MakeDirs(const std::string& path);
// Lines of a text joined with CR LF, each line ended.
std::string CrLf(const std::vector<std::string>& lines);

// The last-scan stamp key YYMMDDHHMM (local time) of now minus `seconds`.
std::string StampKeyAgo(int seconds);

struct RunResult {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};
// `text` as one word for /bin/sh: in single quotes, each ' written as '\''.
std::string ShellQuote(const std::string& text);
// Runs `command` through /bin/sh in `dir` with `input` on standard input.
RunResult RunIn(const std::string& dir, const std::string& command, const std::string& input = "");
// As RunIn, but the command runs with a controlling terminal (a pseudo
// terminal of script(1)), as when the operator starts it by hand; its
// standard input, output and error stay the files of RunIn.
RunResult RunWithTerminal(const std::string& dir, const std::string& command,
                          const std::string& input = "");

#ifdef VK_BUILD_DIR
// The built varno as a command for RunIn, in a UTF-8 locale.
inline const std::string kVarno =
    "LC_ALL=C.UTF-8 " + ShellQuote(std::string(VK_BUILD_DIR) + "/varno");
#endif
#ifdef VK_SOURCE_DIR
// The bundled example mailbox.
inline const std::string kExamples = std::string(VK_SOURCE_DIR) + "/examples";
#endif

}  // namespace vk::test

namespace vk::test {
inline std::string ToUpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}
}  // namespace vk::test

namespace vk::test {
// A text field of a stored message's header, `width` bytes: `value` cut to
// the width, ended by a NUL when shorter and filled up with blanks.
std::string HeaderField(const std::string& value, size_t width);
// A stored message as a mailer stores it: the 190-byte header (sender,
// addressee, subject as NUL-terminated fields, a date text, attribute 1),
// the text lines each ended by CR, and the terminating NUL.
std::string StoredMessage(const std::string& from, const std::string& to, const std::string& subject,
                          const std::vector<std::string>& lines);
}  // namespace vk::test
