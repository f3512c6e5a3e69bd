#include <gtest/gtest.h>

#include "core/text_fold.h"
#include "core/utf8.h"
#include "madness/mode.h"
#include "settings/window_matching.h"

namespace quillon::madness {
namespace {

TEST(TextFold, Table) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"Caf\u00e9", "cafe"},
      {"\u00d1AND\u00da", "nandu"},
      {"\u00c5l", "al"},
      {"Stra\u00dfe", "stra\u00dfe"},                     // ß: no single-character lower case, not in the table
      {"e\u0301", "e\u0301"},                             // decomposed é stays two characters
      {"\u00c6 \u00d8 \u00f0 \u00f7 \u00fe", "\u00e6 \u00f8 \u00f0 \u00f7 \u00fe"},
      {"\u0130", "i\u0307"},                              // İ: full mapping, two characters
      {"\u0100\u0112\u012a\u014c\u016a", "aeiou"},        // macron vowels
      {"\u0103\u0105\u0107\u010d\u010f\u0111", "\u0103\u0105\u0107\u010d\u010f\u0111"},  // other Latin Extended-A
      {"\u00c7\u00fd\u0178\u00ff", "cyyy"},
      {"\u039f\u0394\u03a3", "\u03bf\u03b4\u03c3"},       // Greek: no final-sigma context
      {"A1 b-C!", "a1 b-c!"},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(core::fold_text_for_match(r.in), r.out) << r.in;
}

TEST(TextFold, KeepsTheCharacterCountOfTheLowerCasedText) {
  std::string s = "\u00c9L \u00c9T\u00c9 \u00e0 na\u00efve";
  EXPECT_EQ(core::utf8_char_count(core::fold_text_for_match(s)), core::utf8_char_count(s));
}

TEST(TextFold, WindowTitleWordsUseTheSameFold) {
  // ă and ą stay letters of their own; only the table's letters fold.
  using V = std::vector<std::string>;
  EXPECT_EQ(settings::window_title_words("Ma\u0219in\u0103 \u0104BC Caf\u00e9"),
            (V{"cafe", "ma\u0219in\u0103", "\u0105bc"}));
}

// The scope folded once gives the very matches of folding every word per
// query, in the same order; the shared store keeps its folded form in step
// with every set.
TEST(TextFold, FoldedScopeMatchesAsPerQueryFolding) {
  const std::vector<ScopeWord> words = {
      {"Caf\u00e9", 1, 1, 9, 9},  {"cafeteria", 2, 2, 9, 9}, {"\u00d1AND\u00da", 3, 3, 9, 9},
      {"Stra\u00dfe", 4, 4, 9, 9}, {"CAF\u00c9", 5, 5, 9, 9}, {"e\u0301t\u00e9", 6, 6, 9, 9},
      {"", 7, 7, 9, 9},            {"\u0130stanbul", 8, 8, 9, 9}};
  const FoldedScope folded = madness_fold_scope(words);
  for (const char* q : {"caf", "CAFE", "nand", "\u00df", "t\u00e9", "e", "i\u0307", "", "zzz", "\u00e9"}) {
    const auto want = madness_match_words(words, q);
    const auto got = madness_match_folded(folded, q);
    ASSERT_EQ(got.size(), want.size()) << q;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].x, want[i].x) << q;
  }
  EXPECT_EQ(madness_match_folded(folded, "caf").size(), 3u);

  madness_screen_scope_set(words);
  auto shared = madness_screen_scope_folded();
  ASSERT_TRUE(shared);
  EXPECT_EQ(madness_match_folded(*shared, "caf").size(), 3u);
  madness_screen_scope_set(std::vector<ScopeWord>{{"note", 1, 1, 9, 9}});
  ASSERT_TRUE(madness_screen_scope_folded());
  EXPECT_TRUE(madness_match_folded(*madness_screen_scope_folded(), "caf").empty());
  madness_screen_scope_set(std::nullopt);
  EXPECT_FALSE(madness_screen_scope_folded());
}

}  // namespace
}  // namespace quillon::madness
