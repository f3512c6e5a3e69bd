#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <unicode/utf8.h>

#include "core/utf8.h"

namespace quillon::core {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::u32string chars;  // as utf8_to_u32 reads them
};

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"empty", "", true, U""},
      {"ascii", "ab\n", true, U"ab\n"},
      {"every length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, U"\u00E9\u20AC\U0001F600"},
      {"last code point", "\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"overlong two bytes", "\xC0\xAF", false, U"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", false, U"\uFFFD\uFFFD\uFFFD"},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", false, U"\uFFFD\uFFFD\uFFFD"},
      {"cut short before a letter", "\xE2\x82" "A", false, U"\uFFFDA"},
      {"cut short at the end", "x\xF0\x9F\x98", false, U"x\uFFFD"},
      {"lone continuation", "\x80" "a", false, U"\uFFFDa"},
      {"bytes that start nothing", "\xF5\xFF", false, U"\uFFFD\uFFFD"},
  };
  return c;
}

TEST(Utf8, ChecksDecodesAndRepairsEachCase) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_valid(c.bytes), c.valid);
    EXPECT_EQ(utf8_to_u32(c.bytes), c.chars);
    std::string repaired = utf8_lossy(c.bytes);
    EXPECT_TRUE(utf8_valid(repaired));
    EXPECT_EQ(repaired, u32_to_utf8(c.chars));
    if (c.valid) {
      EXPECT_EQ(repaired, c.bytes);
    }
  }
}

// ICU's decoder follows the same recommendation for ill-formed input; the
// two must agree on every character of any byte string.
TEST(Utf8, DecodesLikeIcuOnAnyBytes) {
  std::mt19937 rng(7);
  // Bytes near the edges of the well-formed ranges come up often.
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string s(rng() % 12, '\0');
    for (auto& ch : s) ch = static_cast<char>(rng() % 2 ? edges[rng() % sizeof edges] : rng() % 256);
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t n = static_cast<int32_t>(s.size());
    bool all_valid = true;
    for (int32_t i = 0; i < n;) {
      const int32_t start = i;
      UChar32 icu;
      U8_NEXT(bytes, i, n, icu);
      Utf8Char ours = utf8_decode(s, static_cast<size_t>(start));
      ASSERT_EQ(ours.valid, icu >= 0) << ::testing::PrintToString(s) << " at " << start;
      ASSERT_EQ(ours.len, static_cast<size_t>(i - start)) << ::testing::PrintToString(s) << " at " << start;
      if (icu >= 0) {
        ASSERT_EQ(ours.cp, static_cast<char32_t>(icu));
      }
      all_valid = all_valid && icu >= 0;
    }
    ASSERT_EQ(utf8_valid(s), all_valid) << ::testing::PrintToString(s);
  }
}

TEST(Utf8, Utf16PairsAndUnpairedSurrogates) {
  const std::u32string text = U"a\u00E9\U0001F600\U0010FFFF";
  const std::u16string utf16 = u"a\u00E9\xD83D\xDE00\xDBFF\xDFFF";
  EXPECT_EQ(u32_to_u16(text), utf16);
  EXPECT_EQ(u16_to_u32(utf16), text);
  EXPECT_EQ(u16_to_utf8(utf16), u32_to_utf8(text));
  EXPECT_EQ(utf8_to_u16(u32_to_utf8(text)), utf16);
  // A high surrogate without its low half, and a low one alone.
  EXPECT_EQ(u16_to_u32(u"\xD83Dx\xDE00"), U"\uFFFDx\uFFFD");
  EXPECT_EQ(u32_to_u16(std::u32string(1, char32_t{0x110000})), u"\uFFFD");

  EXPECT_TRUE(utf16_valid(utf16));
  EXPECT_TRUE(utf16_valid(u""));
  for (std::u16string bad : {u"\xD83Dx\xDE00", u"x\xD83D", u"\xDE00\xD83D", u"\xD83D\xD83D\xDE00"})
    EXPECT_FALSE(utf16_valid(bad)) << ::testing::PrintToString(bad);
}

TEST(Utf8, CutsBackToAWholeCharacter) {
  std::string text(498, 'a');
  text += "\xE2\x82\xAC";  // bytes 499..501, the 500th inside
  text += std::string(499, 'b');
  EXPECT_EQ(utf8_cut(text, 500), std::string(498, 'a'));
  EXPECT_EQ(utf8_cut(text, 501), text.substr(0, 501));
  EXPECT_EQ(utf8_cut("short", 500), "short");
  EXPECT_EQ(utf8_cut(std::string(500, 'c') + "d", 500), std::string(500, 'c'));
  EXPECT_EQ(utf8_cut("\xF0\x9F\x98\x80", 3), "");

  // The start of the character holding a byte, never below the floor.
  const std::string s = "a\xC3\xA9\xE2\x82\xAC";
  EXPECT_EQ(utf8_char_start(s, 0), 0u);
  EXPECT_EQ(utf8_char_start(s, 2), 1u);
  EXPECT_EQ(utf8_char_start(s, 5), 3u);
  EXPECT_EQ(utf8_char_start(s, 5, 4), 4u);
}

TEST(Utf8, FirstCharactersKeepWholeCharacters) {
  struct Case {
    std::string_view text;
    size_t n;
    std::string_view want;
  };
  const Case cases[] = {
      {"", 3, ""},
      {"abc", 0, ""},
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 9, "abc"},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", 3, "a\xC3\xA9\xE2\x82\xAC"},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", 4, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      // A character cut short counts as one; stray continuation bytes stay
      // with the character before them.
      {"ab\xE2\x82", 2, "ab"},
      {"ab\xE2\x82", 3, "ab\xE2\x82"},
      {"ab\x82\x82z", 2, "ab\x82\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_first_chars(c.text, c.n), c.want) << c.text << " " << c.n;
}

}  // namespace
}  // namespace quillon::core
