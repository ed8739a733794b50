/*
 * Cuts, pads, trims, searches and converts byte strings, sorts a range of a string array and waits
 * for single keys. Positions come in counted from 1 and are turned into 0-based offsets inside
 * each routine. Results are mostly new strings; CommaToPoint also changes its argument and
 * SkipChars moves the position it is given. The sort passes its ranges from level to level through
 * SortTables. The only state kept between calls is the child exit code.
 */
#include "common/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/host/console.h"
#include "common/host/error.h"
#include "common/host/language.h"
#include "common/host/paths.h"

namespace vk {

// "ABCDEF" with pos 3 and count 2 keeps "AB", goes on at offset 4 and gives "ABEF", or "ABEF" and
// two blanks with `keep`.
std::string DeleteChars(std::string_view s, int pos, int count, int keep) {
  if (pos < 1) pos = 1;
  if (count < 0) count = 0;
  if (static_cast<size_t>(pos) > s.size()) return std::string(s);
  std::string r(s.substr(0, static_cast<size_t>(pos - 1)));
  // Added as size_t, so a very large count cannot overflow an int; it just deletes up to the end.
  size_t from = static_cast<size_t>(pos - 1) + static_cast<size_t>(count);
  if (from < s.size()) r.append(s.substr(from));
  if (keep) r.resize(s.size(), ' ');
  return r;
}

std::string PadRight(std::string_view s, int width) {
  std::string r(s);
  if (width > 0 && r.size() < static_cast<size_t>(width)) r.resize(static_cast<size_t>(width), ' ');
  return r;
}

std::string InsertChars(std::string_view s, std::string_view ins, int pos, int keep) {
  if (pos < 1) pos = 1;
  size_t at = std::min(s.size(), static_cast<size_t>(pos - 1));
  std::string r(s.substr(0, at));
  r.append(ins);
  r.append(s.substr(at));
  // The text has only grown by `ins`, so this can only cut: "xy" put into "ABCD" at 2 gives
  // "AxyBCD", kept "AxyB".
  if (keep) r.resize(s.size());
  return r;
}

namespace {

// Compares bytes as unsigned, so that codes above 127 sort after the ASCII letters even where char
// is signed.
bool Before(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

struct SortTables {
  int low[101];
  int high[101];
  int level = 0;
};

// Quicksort whose call arguments lie in the tables: a call raises the level, reads its range from
// that slot and hands each half down in the next slot. Its own slot stays intact, because deeper
// calls write only deeper slots. Every way out must lower the level again, or the caller's second
// half would be read from the wrong slot.
void SortLevel(std::vector<std::string>& a, SortTables& t) {
  ++t.level;
  const int lv = t.level;
  if (t.low[lv] < t.high[lv]) {
    int i = t.low[lv], j = t.high[lv];
    // Slot 100 is the last one; splitting here would write slot 101.
    if (lv >= 100) {
      // The tables end here: this range is sorted without them.
      std::sort(a.begin() + i, a.begin() + j + 1, Before);
      --t.level;
      return;
    }
    // A copy, since the swaps below may move the element it came from.
    const std::string pivot = a[static_cast<size_t>((i + j) / 2)];
    while (j >= i) {
      while (Before(a[static_cast<size_t>(i)], pivot)) ++i;
      while (Before(pivot, a[static_cast<size_t>(j)])) --j;
      // The scans may have passed each other; swapping then would undo the partition.
      if (j < i) break;
      std::swap(a[static_cast<size_t>(i)], a[static_cast<size_t>(j)]);
      ++i;
      --j;
    }
    // Now lo..j holds nothing above the pivot and i..hi nothing below it.
    t.low[lv + 1] = t.low[lv];
    t.high[lv + 1] = j;
    SortLevel(a, t);
    t.low[lv + 1] = i;
    t.high[lv + 1] = t.high[lv];
    SortLevel(a, t);
  }
  --t.level;
}

int g_child_exit_code = 0;

}  // namespace

void SortStrings(std::vector<std::string>& a, int lo, int hi) {
  if (lo >= hi || lo < 0 || static_cast<size_t>(hi) >= a.size()) return;
  SortTables t;
  // Slot 1, because SortLevel raises the level from 0 before it reads its range.
  t.low[1] = lo;
  t.high[1] = hi;
  SortLevel(a, t);
}

// Only a true extended key sets the flag here; ReadKey in the window library also sets it for Ctrl
// keys.
void WaitKey(KeySource& keys, std::string& key, int& extended) {
  key.clear();
  extended = 0;
  Key k;
  if (!keys.Wait(k, -1)) return;
  key = std::string(1, static_cast<char>(k.ch));
  extended = k.extended ? 1 : 0;
}

void Chirp() { SoundBell(); }

// The pairs 132/142, 148/153 and 129/154 are the CP437 umlauts. Code 225, the sharp s, has no
// capital and stays.
std::string UpperCaseGerman(std::string_view s) {
  std::string r(s);
  for (char& ch : r) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z')
      c = static_cast<unsigned char>(c - 32);
    else if (c == 132)
      c = 142;
    else if (c == 148)
      c = 153;
    else if (c == 129)
      c = 154;
    ch = static_cast<char>(c);
  }
  return r;
}

std::string LowerCaseGerman(std::string_view s) {
  std::string r(s);
  for (char& ch : r) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z')
      c = static_cast<unsigned char>(c + 32);
    else if (c == 142)
      c = 132;
    else if (c == 153)
      c = 148;
    else if (c == 154)
      c = 129;
    ch = static_cast<char>(c);
  }
  return r;
}

int HasNoCapitals(std::string_view s) {
  for (unsigned char c : s)
    if ((c >= 'A' && c <= 'Z') || c == 142 || c == 153 || c == 154) return 0;
  return 1;
}

// Code 225 counts as a small letter, so a text holding it gives 0 even after UpperCaseGerman.
int HasNoSmallLetters(std::string_view s) {
  for (unsigned char c : s)
    if ((c >= 'a' && c <= 'z') || c == 225 || c == 132 || c == 148 || c == 129) return 0;
  return 1;
}

// Returns the first position whose character is not in `set`: "  x" from 1 with a blank gives 3.
// If the run reaches the end, the result is 0 and `pos` stays on the last character.
int SkipChars(std::string_view s, std::string_view set, int& pos) {
  while (pos >= 1 && static_cast<size_t>(pos) <= s.size() &&
         set.find(s[static_cast<size_t>(pos - 1)]) != std::string_view::npos) {
    if (static_cast<size_t>(pos) >= s.size()) return 0;
    ++pos;
  }
  return pos;
}

std::string RemoveBlanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

// The low 16 bits, highest first: 5 gives "0000000000000101".
std::string BitString(int n) {
  std::string r;
  for (int b = 15; b >= 0; --b) r += ((static_cast<unsigned>(n) >> b) & 1) ? '1' : '0';
  return r;
}

// The first element is the divisor and also part of the sum: {3, 4, 5} adds up to 12 and gives 1.
// A zero divisor is turned away before the remainder is taken.
int SumDivisible(const std::vector<int>& a) {
  if (a.empty() || a[0] == 0) return 0;
  int16_t sum = 0;
  for (int v : a) sum = static_cast<int16_t>(sum + v);
  return sum % a[0] == 0 ? 1 : 0;
}

std::string CommaToPoint(std::string& s) {
  std::replace(s.begin(), s.end(), ',', '.');
  return s;
}

// Keeps the last two digits: 7 gives "07", 123 gives "23".
std::string TwoDigits(int n) {
  if (n < 0) return "00";
  std::string d = std::to_string(n);
  if (d.size() == 1) d = "0" + d;
  return d.substr(d.size() - 2);
}

// 32767 plus 1 gives 32768 - 65536 = -32768; sums below the range are left as they are.
long ToSignedWord(long n, int add) {
  long sum = n + add;
  return sum > 32767 ? sum - 65536 : sum;
}

int ChildExitCode() { return g_child_exit_code; }
void SetChildExitCode(int code) { g_child_exit_code = code; }
void ExitWithCode(int code) { throw ProgramEnd{code}; }

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  while (n > i && s[n - 1] == ' ') --n;
  return std::string(s.substr(i, n - i));
}

// Whole fillers are put in front, so the result may exceed `length`: "7" with "ab" and 4 becomes
// "abab7". An empty filler would never end the loop.
std::string PadLeft(std::string_view s, std::string_view filler, int length) {
  std::string r(s);
  if (filler.empty()) return r;
  while (r.size() < static_cast<size_t>(std::max(length, 0))) r.insert(0, filler);
  return r;
}

std::string StripLeading(std::string_view s, char c) {
  size_t i = 0;
  while (i < s.size() && s[i] == c) ++i;
  return std::string(s.substr(i));
}

long long LeadingNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Once 17 zeros follow the 1 in size, further digits are passed over without being added, so
    // the product stays within long long.
    if (v < 100000000000000000LL) v = v * 10 + (s[i] - '0');
    ++i;
  }
  return v;
}

// Text after the number is ignored. The limits of 1e15 are applied before rounding, so llrint gets
// a value it can represent; infinity and NaN read as 0.
long long NumberValue(std::string_view s) {
  std::string t = Trim(s);
  if (t.empty()) return 0;
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || !std::isfinite(d)) return 0;
  if (d > 1e15) return 1000000000000000LL;
  if (d < -1e15) return -1000000000000000LL;
  return std::llrint(d);  // halves to the even neighbour
}

std::vector<std::string> CommandWords(std::string_view line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t blank = line.find(' ', pos);
    if (blank == std::string_view::npos) blank = line.size();
    if (blank > pos) words.emplace_back(line.substr(pos, blank - pos));
    pos = blank + 1;
  }
  return words;
}

bool HasSwitchWord(std::string_view line, std::string_view sw) {
  for (const std::string& w : CommandWords(line))
    if (EqualsIgnoreCase(w, sw)) return true;
  return false;
}

// Stops at the first digit other than 0: "-0.05" is true at the 5, while "0.0.5" ends at its
// second point and is false.
bool ReadsAsNonZeroNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (c != '0') return true;
    } else {
      break;
    }
  }
  return false;
}

std::string NumberItem(long long n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

bool MeansYes(std::string_view answer) {
  // The letters are the language's: in German J and also Y, in English Y.
  return answer.size() == 1 && Tr("JjYy").find(answer[0]) != std::string::npos;
}

}  // namespace vk
