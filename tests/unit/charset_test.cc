/*
 * Checks the conversion of UTF-8 to code page 437 on a table of byte strings. A character with a
 * code of its own becomes one byte, another its nearest text, which may be longer, as "EUR" for
 * the euro sign. Without either, or when malformed, it becomes a question mark.
 */
#include "common/host/charset.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

TEST(Cp437FromUtf8Test, NearestFormOrQuestionMark) {
  const struct {
    const char* label;
    std::string utf8, cp437;
  } cases[] = {
      {"ASCII stays", "FIDO.GER Deutsche Echos", "FIDO.GER Deutsche Echos"},
      {"umlauts and sharp s",
       "G\xc3\xa4rten \xc3\x96l Stra\xc3\x9f"
       "e",
       "G\x84rten \x99l Stra\xe1"
       "e"},
      {"box drawing", "\xe2\x95\x94\xe2\x95\x90", "\xc9\xcd"},
      {"nearest ASCII",
       "\xe2\x80\x9e"
       "Zitat\xe2\x80\x9c \xe2\x82\xac",
       ",,Zitat\" EUR"},
      {"no CP437 form", "\xe4\xb8\xad", "?"},
      {"invalid byte",
       "a\xff"
       "b",
       "a?b"},
      {"cut sequence at the end", "ab\xc3", "ab?"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Cp437FromUtf8(c.utf8), c.cp437);
  }
}

}  // namespace
}  // namespace vk
