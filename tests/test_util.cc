/*
 * Gives the tests real files and real processes to work with. TempDir owns a scratch directory for
 * the length of a scope, and the command runners build on it: RunIn keeps standard input and error
 * in such a directory and reads standard output through a pipe, while RunWithTerminal wraps the
 * command in script(1) and hands that to RunIn. The last two functions put together the bytes of a
 * stored message from fixed-width fields.
 */
#include "tests/test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vk::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vk-XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so tmpl holds the real name only after
  // this call.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Removing entries needs write and search permission on their directory, so the owner's rights
  // come back first, for tests that took them away. The error_code overloads keep the destructor
  // from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  // The iterator enters a subdirectory only on its next step, after the body has given the owner
  // access to it.
  for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// A file that can't be opened reads as an empty string, just like an empty file;
// TmuxPane::WaitForExit polls on that.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

std::string StampKeyAgo(int seconds) {
  const std::time_t t = std::time(nullptr) - seconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%y%m%d%H%M", &tm);
  return buf;
}

std::string ShellQuote(const std::string& text) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so each ' closes the quotes, adds an escaped
  // quote and opens them again: it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

RunResult RunIn(const std::string& dir, const std::string& command, const std::string& input) {
  // The standard input and error files lie in a directory of their own:
  // not in `dir`, which the command may list and which tests running at
  // the same time may share ("/").
  const TempDir io;
  std::string in_path = io / "stdin";
  WriteFile(in_path, input);
  std::string err_path = io / "stderr";
  // The parentheses make both redirections hold for the whole of a compound command. When cd fails
  // the command doesn't run, and the status is that of cd.
  std::string cmd = "cd '" + dir + "' && (" + command + ") <'" + in_path + "' 2>'" + err_path + "'";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the shell to end, so the error file is complete before it is read below.
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = ReadFile(err_path);
  std::remove(in_path.c_str());
  std::remove(err_path.c_str());
  return r;
}

RunResult RunWithTerminal(const std::string& dir, const std::string& command,
                          const std::string& input) {
  const TempDir io;
  const std::string in = io / "in", out = io / "out", err = io / "err";
  WriteFile(in, input);
  // The redirections stand inside the command given to script, so the program's streams are files
  // while its controlling terminal is the pseudo terminal. The whole line is quoted once more for
  // the outer shell.
  const std::string inner =
      "(" + command + ") <" + ShellQuote(in) + " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
  RunResult r = RunIn(dir, "script -qec " + ShellQuote(inner) + " /dev/null >/dev/null");
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  for (const std::string& f : {in, out, err}) std::remove(f.c_str());
  return r;
}

}  // namespace vk::test

namespace vk::test {

std::string HeaderField(const std::string& value, size_t width) {
  std::string f = value.substr(0, width);
  // Only a shorter value gets a NUL: "Sysop" at width 36 gives 5 letters, the NUL and 30 blanks,
  // while 36 letters or more fill the field without one.
  if (f.size() < width) f += '\0';
  f.resize(width, ' ');
  return f;
}

std::string StoredMessage(const std::string& from, const std::string& to, const std::string& subject,
                          const std::vector<std::string>& lines) {
  std::string m = HeaderField(from, 36) + HeaderField(to, 36) + HeaderField(subject, 72);
  m += std::string("18 Dec 26  06:12:40") + '\0';
  m += std::string(22, '\0');
  m[186] = 1;  // Private
  for (const auto& l : lines) m += l + "\r";
  m += '\0';
  return m;
}

}  // namespace vk::test
