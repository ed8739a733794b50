// The escape sequences of the common terminals and the DOS key each one
// stands for: the one table that both key decoders read. The terminal
// renderer hands to curses the sequences its terminal description lacks;
// the standard input's decoder reads the bytes itself and looks them up.
// Every sequence is Esc, "[" or "O", parameters (digits and ";") and one
// final byte, so that a reader knows where it ends without waiting.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "common/host/keys.h"

namespace vk {

struct KeySequence {
  const char* sequence;
  unsigned char scan;  // the DOS scan code character of the extended key
};

// The table, every sequence once.
std::span<const KeySequence> KeySequences();

// True for a byte inside a sequence's parameters; any other byte after
// the introducer ends the sequence.
constexpr bool IsSequenceParameter(unsigned char b) { return (b >= '0' && b <= '9') || b == ';'; }

// The extended key of the whole sequence `sequence` as the standard input
// reads it: the table's key of the sequence; for another one the key of
// its xterm form with the same modifier ("\x1b[1;5C" for "\x1b[3;5C"), else
// of its plain form ("\x1b[A" for "\x1bO2A", "\x1b[5~" for "\x1b[5;3~").
// False when neither is in the table: the sequence is no key.
bool KeyOfSequence(std::string_view sequence, Key& key);

// Reads the rest of an escape sequence whose Esc and introducer ("[" or
// "O") are read: bytes from `next` (false when no byte came in time) up to
// the final byte, at most 16 of them, and gives the key of the whole
// sequence. False when the sequence is no key or did not end.
bool ReadSequenceKey(unsigned char introducer, const std::function<bool(unsigned char&)>& next,
                     Key& key);

}  // namespace vk
