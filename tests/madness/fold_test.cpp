#include <gtest/gtest.h>

#include "core/text_fold.h"
#include "core/utf8.h"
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

}  // namespace
}  // namespace quillon::madness
