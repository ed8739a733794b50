/*
 * Checks the text helpers, the key wait and the code page conversion with fixed inputs and
 * results. Expected texts with umlauts pass through Cp first, because the helpers work on one byte
 * per character. Positions count from 1 throughout. Calls that report through reference arguments
 * get their variables reset or preset before the call, so a stale value cannot pass for a result.
 */
#include "common/strings.h"

#include <gtest/gtest.h>

#include "common/host/cp437.h"
#include "common/host/keys.h"

namespace vk {
namespace {

TEST(StringsTest, DeleteInsertPad) {
  // Both strings are computed while the table is built, so all helpers have run before the first
  // comparison. With the last argument 1 the length is kept: deleting two of "ABCDE" adds two
  // blanks, and inserting "xy" into "ABC  " pushes two blanks out.
  struct Case {
    const char* label;
    std::string got, want;
  } cases[] = {
      {"delete keep", DeleteChars("ABCDE", 2, 2, 1), "ADE  "},
      {"delete no keep", DeleteChars("ABCDE", 2, 2, 0), "ADE"},
      {"delete beyond end", DeleteChars("ABC", 4, 1, 1), "ABC"},
      {"delete to end", DeleteChars("ABC", 2, 10, 0), "A"},
      {"insert keep", InsertChars("ABC  ", "xy", 2, 1), "AxyBC"},
      {"insert no keep", InsertChars("ABC", "xy", 2, 0), "AxyBC"},
      {"insert past end", InsertChars("AB", "x", 9, 0), "ABx"},
      {"pad", PadRight("ab", 5), "ab   "},
      {"pad exact", PadRight("abc", 3), "abc"},
      {"pad left zeros", PadLeft("1.MSG", "0", 12), "00000001.MSG"},
      {"strip leading", StripLeading("000120", '0'), "120"},
      {"trim", Trim("  a b  "), "a b"},
      {"upper german", UpperCaseGerman(Cp("straße äöü")), Cp("STRAßE ÄÖÜ")},
      {"lower german", LowerCaseGerman(Cp("ÄÖÜ AB")), Cp("äöü ab")},
      {"bits", BitString(5), "0000000000000101"},
      {"two digits 5", TwoDigits(5), "05"},
      {"two digits 123", TwoDigits(123), "23"},
      {"two digits negative", TwoDigits(-3), "00"},
      {"remove blanks", RemoveBlanks(" a b "), "ab"},
      {"number item", NumberItem(3), " 3"},
      {"number item negative", NumberItem(-3), "-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(StringsTest, PredicatesAndNumbers) {
  EXPECT_EQ(HasNoCapitals("abc"), 1);
  EXPECT_EQ(HasNoCapitals(Cp("abÄ")), 0);
  EXPECT_EQ(HasNoCapitals(""), 1);
  EXPECT_EQ(HasNoSmallLetters(Cp("ABß")), 0);
  EXPECT_EQ(HasNoSmallLetters("AB1"), 1);
  EXPECT_EQ(ToSignedWord(40000, 0), 40000 - 65536);
  EXPECT_EQ(ToSignedWord(100, 5), 105);
  EXPECT_EQ(SumDivisible({3, 3, 3}), 1);
  EXPECT_EQ(SumDivisible({4, 3}), 0);
  std::string s = "1,5";
  EXPECT_EQ(CommaToPoint(s), "1.5");
  // The position is handed over by reference and therefore set again before the next call. Two
  // blanks skipped from 1 give 3; a text of blanks alone gives 0.
  int pos = 1;
  EXPECT_EQ(SkipChars("  ab", " ", pos), 3);
  pos = 1;
  EXPECT_EQ(SkipChars("   ", " ", pos), 0);
  EXPECT_EQ(NumberValue(" 50 "), 50);
  EXPECT_EQ(NumberValue(""), 0);
  EXPECT_EQ(NumberValue("2.5"), 2);  // halves to even
  EXPECT_EQ(NumberValue("abc"), 0);
  for (const char* word : {"9812310000", "5", "-5", " 0.5", "12abc"}) EXPECT_TRUE(ReadsAsNonZeroNumber(word)) << word;
  for (const char* word : {"", "0", "C:\\X.INI", "nan.ini", "inf.ini", "0x10", ".", "-"})
    EXPECT_FALSE(ReadsAsNonZeroNumber(word)) << word;
  EXPECT_EQ(LeadingNumber("17.msg"), 17);
  EXPECT_EQ(LeadingNumber("readme.msg"), 0);
}

TEST(StringsTest, SortStringsByteOrder) {
  // Ä is a byte above 127 in the code page, so it sorts last only if bytes compare as unsigned.
  std::vector<std::string> a = {"b", "B", Cp("Ä"), "a"};
  SortStrings(a, 0, 3);
  EXPECT_EQ(a, (std::vector<std::string>{"B", "a", "b", Cp("Ä")}));

  // Padded message names sort numerically; a partial range leaves the rest.
  std::vector<std::string> names = {"x", "000000010.MSG", "000000002.MSG", "000000001.MSG"};
  SortStrings(names, 1, 3);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "000000001.MSG", "000000002.MSG", "000000010.MSG"}));

  // Adversarial input deeper than the range tables still sorts completely.
  std::vector<std::string> many;
  // 7919 and 5000 share no factor, so each number from 0 to 4999 comes up exactly once, in
  // scattered order. The 3000 equal strings then add a long run of ties.
  for (int i = 0; i < 5000; ++i) many.push_back(std::to_string((i * 7919) % 5000));
  for (int i = 0; i < 3000; ++i) many.push_back("same");
  SortStrings(many, 0, static_cast<int>(many.size()) - 1);
  EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));

  std::vector<std::string> one = {"z"};
  SortStrings(one, 0, 0);
  EXPECT_EQ(one[0], "z");
}

TEST(StringsTest, WaitKeyReportsExtendedKeys) {
  ScriptedKeys keys;
  keys.PushExtended('H');
  keys.PushText("\r");
  std::string key;
  int ext = -1;
  WaitKey(keys, key, ext);
  EXPECT_EQ(key, "H");
  EXPECT_EQ(ext, 1);
  WaitKey(keys, key, ext);
  EXPECT_EQ(key, "\r");
  EXPECT_EQ(ext, 0);
  // At the end of the input there is no key and no wait.
  WaitKey(keys, key, ext);
  EXPECT_EQ(key, "");
}

TEST(Cp437Test, RoundTripAndGlyphs) {
  // The literal is split because "f" and "e" are hex digits and would otherwise be read as part of
  // the \x81 escape.
  EXPECT_EQ(Cp("Prüfen"), std::string("Pr\x81" "fen"));
  EXPECT_EQ(Cp("§"), std::string("\x15"));
  EXPECT_EQ(Utf8FromCp437(std::string("\x01\x7f\xff", 3)), "\u263a\u2302\u00a0");
  EXPECT_EQ(Utf8FromCp437("\xc9\xcd\xbb"), "╔═╗");
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    if (b == 21 || b == 32) continue;
    SCOPED_TRACE(b);
    EXPECT_EQ(Cp(Utf8FromCp437(one)), one);
  }
}

}  // namespace
}  // namespace vk
