#include "common/host/key_sequences.h"

#include <string>

namespace vk {
namespace {

// Cursor keys of the cursor and of the application mode, the vt220 and
// rxvt forms of Home and End, and the Ctrl forms of xterm and rxvt.
constexpr KeySequence kKeySequences[] = {
    {"\x1b[A", 'H'},    {"\x1bOA", 'H'},    {"\x1b[B", 'P'},    {"\x1bOB", 'P'},
    {"\x1b[D", 'K'},    {"\x1bOD", 'K'},    {"\x1b[C", 'M'},    {"\x1bOC", 'M'},
    {"\x1b[1~", 'G'},   {"\x1b[7~", 'G'},   {"\x1b[H", 'G'},    {"\x1bOH", 'G'},
    {"\x1b[4~", 'O'},   {"\x1b[8~", 'O'},   {"\x1b[F", 'O'},    {"\x1bOF", 'O'},
    {"\x1b[2~", 'R'},   {"\x1b[3~", 'S'},   {"\x1b[5~", 'I'},   {"\x1b[6~", 'Q'},
    {"\x1b[1;5D", 's'}, {"\x1b[5D", 's'},   {"\x1bO5D", 's'},   {"\x1bOd", 's'},
    {"\x1b[1;5C", 't'}, {"\x1b[5C", 't'},   {"\x1bO5C", 't'},   {"\x1bOc", 't'},
    {"\x1b[1;5H", 'w'}, {"\x1b[1;5F", 'u'}, {"\x1b[5;5~", 132}, {"\x1b[6;5~", 'v'},
};

constexpr bool SameText(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// Esc, "[" or "O", parameters, and one final byte that is the last.
constexpr bool WellFormed(const char* s) {
  if (s[0] != 27 || (s[1] != '[' && s[1] != 'O')) return false;
  int i = 2;
  while (IsSequenceParameter(static_cast<unsigned char>(s[i]))) ++i;
  return s[i] != 0 && s[i + 1] == 0;
}

// Every sequence well formed and there once. Since each one ends at its
// first final byte, none is the start of another: a reader that stops at
// the final byte never needs to wait for more.
constexpr bool TableIsSound() {
  for (const KeySequence& k : kKeySequences) {
    if (!WellFormed(k.sequence) || k.scan == 0) return false;
    int seen = 0;
    for (const KeySequence& other : kKeySequences) seen += SameText(k.sequence, other.sequence);
    if (seen != 1) return false;
  }
  return true;
}
static_assert(TableIsSound(), "every key sequence well formed and in the table once");

bool TableKey(std::string_view sequence, Key& key) {
  for (const KeySequence& k : kKeySequences) {
    if (sequence == k.sequence) {
      key = Key{k.scan, true, false};
      return true;
    }
  }
  return false;
}

// Adds a parameter digit to `value`; a number too long for any key stays
// at a value that names none.
void AddDigit(int& value, char digit) {
  constexpr int kBeyondAnyKey = 100000;
  value = value >= kBeyondAnyKey ? kBeyondAnyKey : value * 10 + (digit - '0');
}

}  // namespace

std::span<const KeySequence> KeySequences() { return kKeySequences; }

bool KeyOfSequence(std::string_view sequence, Key& key) {
  if (TableKey(sequence, key)) return true;
  if (sequence.size() < 3) return false;
  // The parameters: the first number, and the modifier of the digits after
  // the first ";".
  int number = 0, modifier = 0;
  bool after_first = false;
  for (char c : sequence.substr(2, sequence.size() - 3)) {
    if (c == ';')
      after_first = true;
    else
      AddDigit(after_first ? modifier : number, c);
  }
  const char final_byte = sequence.back();
  if (final_byte == '~') return TableKey("\x1b[" + std::to_string(number) + "~", key);
  if (TableKey("\x1b[1;" + std::to_string(modifier) + final_byte, key)) return true;
  return TableKey(std::string("\x1b[") + final_byte, key);
}

bool ReadSequenceKey(unsigned char introducer, const std::function<bool(unsigned char&)>& next,
                     Key& key) {
  std::string sequence = {'\x1b', static_cast<char>(introducer)};
  for (int i = 0; i < 16; ++i) {
    unsigned char c;
    if (!next(c)) return false;
    sequence.push_back(static_cast<char>(c));
    if (!IsSequenceParameter(c)) return KeyOfSequence(sequence, key);
  }
  return false;
}

}  // namespace vk
