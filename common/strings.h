// Small text and number routines of the common library: cutting, padding
// and inserting inside fixed-width fields (the line editor rests on them),
// sorting a string array, waiting for a key, the alarm tone, and the
// German upper/lower-case mapping. Texts are CP437 byte strings; positions
// are 1-based.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/host/keys.h"

namespace vk {

// `s` without the `count` characters from `pos`; with `keep` not 0 blanks
// are appended up to the former length. A `pos` beyond the end leaves `s`.
std::string DeleteChars(std::string_view s, int pos, int count, int keep);
// `s` followed by blanks up to `width` characters.
std::string PadRight(std::string_view s, int width);
// The first pos-1 characters of `s`, then `ins`, then the rest of `s`;
// with `keep` not 0 cut to the former length of `s`.
std::string InsertChars(std::string_view s, std::string_view ins, int pos, int keep);
// Sorts elements lo..hi (0-based indexes into `a`) ascending in unsigned
// byte order, with the range tables of 100 levels; deeper ranges are
// sorted without the tables, so nothing is written outside them.
void SortStrings(std::vector<std::string>& a, int lo, int hi);
// Waits for a key without time-out: `key` the one character (the scan
// code's character for an extended key), `extended` 1 or 0. At the end of
// the input `key` is empty.
void WaitKey(KeySource& keys, std::string& key, int& extended);
// Plays the short alarm tone (the terminal bell) and returns after 125 ms.
void Chirp();

// Routines that neither program calls.
std::string UpperCaseGerman(std::string_view s);
std::string LowerCaseGerman(std::string_view s);
int HasNoCapitals(std::string_view s);
int HasNoSmallLetters(std::string_view s);
int SkipChars(std::string_view s, std::string_view set, int& pos);
std::string RemoveBlanks(std::string_view s);
std::string BitString(int n);
int SumDivisible(const std::vector<int>& a);
std::string CommaToPoint(std::string& s);
std::string TwoDigits(int n);
long ToSignedWord(long n, int add);
// The exit code of the last program started through RunCommand.
int ChildExitCode();
// Ends the program with `code` (through ProgramEnd, so that files close).
[[noreturn]] void ExitWithCode(int code);
// Records the exit code of a program that was started (for ChildExitCode).
void SetChildExitCode(int code);

// The blank-separated words of a command line, empty ones left out.
std::vector<std::string> CommandWords(std::string_view line);

// True when one of the blank-separated words of the command line `line`
// is the switch `sw` ("/X", "/AM"), letters compared ignoring case. A path
// that only holds the switch's letters ("/home/amy/varno.ini") is none.
bool HasSwitchWord(std::string_view line, std::string_view sw);

// Helpers of the programs: blanks removed on the left, right, both sides.
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string Trim(std::string_view s);
// The same as a view into `s`, without copying. (Inline: the parsers trim
// several parts of every line.)
inline std::string_view TrimView(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  while (n > i && s[n - 1] == ' ') --n;
  return s.substr(i, n - i);
}
// True when `s` is empty or holds only blanks.
inline bool IsBlank(std::string_view s) {
  for (const char c : s)
    if (c != ' ') return false;
  return true;
}
// Prefixes `filler` until `s` is at least `length` long.
std::string PadLeft(std::string_view s, std::string_view filler, int length);
// Removes every occurrence of `c` at the start of `s`.
std::string StripLeading(std::string_view s, char c);
// The decimal number at the start of `s` (after leading blanks), 0 when
// there is none; saturates instead of overflowing.
long long LeadingNumber(std::string_view s);
// The value of a text read as a decimal number, rounded to the nearest
// integer (an empty text reads as 0).
long long NumberValue(std::string_view s);
// True when the number at the start of `s` (blanks, a sign, digits with
// one decimal point) is not zero, as a command-line word is judged; a
// word that does not start with a number reads as zero.
bool ReadsAsNonZeroNumber(std::string_view s);
// A number as printed as a separate item: one blank before a non-negative
// number, a minus sign before a negative one.
std::string NumberItem(long long n);
// True when the one-character answer `answer` to a yes-or-no question
// means yes: the letters of the language, in German "J" and also "Y" for
// an operator used to an English keyboard (either case), in English "Y".
bool MeansYes(std::string_view answer);

}  // namespace vk
