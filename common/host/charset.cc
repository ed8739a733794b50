#include "common/host/charset.h"

#include <iconv.h>

#include <cerrno>

namespace vk {
namespace {

// One conversion descriptor for the whole run; (iconv_t)-1 when the C
// library has no CP437 table.
iconv_t Converter() {
  static iconv_t cd = iconv_open("CP437//TRANSLIT", "UTF-8");
  return cd;
}

}  // namespace

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string Cp437FromUtf8(std::string_view utf8) {
  // Plain ASCII needs no conversion.
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  iconv_t cd = Converter();
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char c : utf8) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char buf[1024];
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    const size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<size_t>(o - buf));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // An invalid or cut sequence: one "?" for its first byte, then on.
    out.push_back('?');
    ++in;
    --in_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace vk
