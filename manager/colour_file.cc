#include "manager/colour_file.h"

#include "common/files.h"
#include "common/host/error.h"
#include "common/host/file_io.h"
#include "common/host/paths.h"
#include "common/strings.h"

namespace vk {
namespace {

// One integer of a line: optional sign and digits after leading blanks;
// anything else, or a number too large for an integer, is 0.
int LineValue(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  long long v = 0;
  size_t digits = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    v = v * 10 + (line[i++] - '0');
    if (++digits > 6) return 0;
  }
  if (digits == 0) return 0;
  if (negative) v = -v;
  if (v < -32768 || v > 32767) return 0;
  return static_cast<int>(v);
}

}  // namespace

std::string ColourFilePath(const std::string& ini_path) {
  for (size_t i = ini_path.size(); i > 0; --i) {
    if (IsPathSeparator(ini_path[i - 1]))
      return ini_path.substr(0, i - 1) + ini_path[i - 1] + "kesta.col";
  }
  return "kesta.col";
}

bool ReadColourFile(const std::string& path, ColourValues& values) {
  values.fill(0);
  try {
    if (FileExists(path)) {
      InFile f(path);
      std::string line;
      for (int& v : values) {
        if (!f.ReadLine(line)) break;
        v = LineValue(line);
      }
    }
  } catch (const RunError&) {
    // An unreadable file counts as missing.
  }
  for (int v : values)
    if (v == 0) return false;
  return true;
}

void WriteColourFile(const std::string& path, const ColourValues& values) {
  // The saved colours replace the file only when all five are written.
  ReplacingFile f(path);
  for (int v : values) f.WriteLine(NumberItem(v));
  f.Commit();
}

}  // namespace vk
