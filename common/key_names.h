// The name tables of the keys of a file (the settings of varno.ini, the
// keys of a format file): one name for every key of the enum, in its order.
#pragma once

#include <array>
#include <cstddef>

namespace vk {

// The table of the `N` key names given in `names`. A list with one name
// too few or too many does not compile, so that no key is ever looked up
// as a null name.
template <size_t N, size_t M>
constexpr std::array<const char*, N> KeyNames(const char* const (&names)[M]) {
  static_assert(M == N, "one name for every key");
  std::array<const char*, N> table{};
  for (size_t i = 0; i < N; ++i) table[i] = names[i];
  return table;
}

}  // namespace vk
