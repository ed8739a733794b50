// Feeds random bytes through the standard input's reader of escape
// sequences, as a terminal would send them one after another: each byte
// "[" or "O" starts a sequence after an Esc. A key that comes back is one
// of the table's extended keys, the table's own key for a sequence of the
// table, and no sequence takes more than 16 bytes after its introducer; a
// crash or a sanitizer report (a number too long for an int) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/host/key_sequences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at < size) {
    const unsigned char introducer = data[at++];
    if (introducer != '[' && introducer != 'O') continue;
    std::string sequence = {'\x1b', static_cast<char>(introducer)};
    vk::Key key;
    const bool got = vk::ReadSequenceKey(
        introducer,
        [&](unsigned char& c) {
          if (at >= size) return false;
          c = data[at++];
          sequence.push_back(static_cast<char>(c));
          return true;
        },
        key);
    if (sequence.size() > 18) abort();
    if (!got) continue;
    if (!key.extended || key.ctrl) abort();
    bool known_scan = false;
    for (const vk::KeySequence& k : vk::KeySequences()) {
      known_scan = known_scan || k.scan == key.ch;
      if (sequence == k.sequence && k.scan != key.ch) abort();
    }
    if (!known_scan) abort();
  }
  return 0;
}
