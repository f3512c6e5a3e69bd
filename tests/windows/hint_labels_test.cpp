#include <gtest/gtest.h>

#include <set>

#include "windows/hint_labels.h"

namespace quillon::windows {
namespace {

std::string without_i() {
  std::string a(kWordLabelAlphabet);
  a.erase(a.find('i'), 1);
  return a;
}

// Labels are prefix-free and distinct, and no longer than three characters.
void expect_prefix_free(const std::vector<std::string>& labels) {
  std::set<std::string> all(labels.begin(), labels.end());
  ASSERT_EQ(all.size(), labels.size());
  for (const auto& l : labels) {
    ASSERT_LE(l.size(), 3u);
    for (size_t len = 1; len < l.size(); ++len) ASSERT_FALSE(all.count(l.substr(0, len))) << l;
  }
}

struct Case {
  size_t n;
  std::string alphabet;
  size_t count;
  const char* first;
  const char* last;
  size_t two_letter;  // labels of two characters
};

TEST(HintLabels, SizesAndTiers) {
  const std::string w(kWordLabelAlphabet);
  const Case cases[] = {
      {0, w, 0, "", "", 0},
      {1, w, 1, "a", "a", 0},
      {26, w, 26, "a", "m", 0},
      {27, w, 27, "aa", "sa", 27},
      {676, w, 676, "aa", "mm", 676},
      {677, w, 677, "aa", "msa", 650},
      {1326, w, 1326, "aa", "mmm", 650},
      {1327, w, 1327, "aa", "msa", 624},
      {17576, w, 17576, "aaa", "mmm", 0},
      {17577, w, 17576, "aaa", "mmm", 0},
      {25, without_i(), 25, "a", "m", 0},
      {26, without_i(), 26, "aa", "sa", 26},
      {626, without_i(), 626, "aa", "msa", 600},
      {3, "x", 1, "xx", "xx", 1},
      {5, "", 0, "", "", 0},
  };
  for (const auto& c : cases) {
    auto labels = hint_labels_assign(c.n, c.alphabet);
    ASSERT_EQ(labels.size(), c.count) << c.n << " of " << c.alphabet.size();
    if (labels.empty()) continue;
    EXPECT_EQ(labels.front(), c.first) << c.n;
    EXPECT_EQ(labels.back(), c.last) << c.n;
    size_t two = 0;
    for (const auto& l : labels) two += l.size() == 2;
    EXPECT_EQ(two, c.two_letter) << c.n;
    expect_prefix_free(labels);
  }
}

TEST(HintLabels, OrderWithinTheTiers) {
  auto l = hint_labels_assign(677, kWordLabelAlphabet);
  EXPECT_EQ(l[1], "as");
  EXPECT_EQ(l[25], "am");
  EXPECT_EQ(l[26], "sa");
  EXPECT_EQ(l[649], "nm");
  EXPECT_EQ(l[650], "maa");
  EXPECT_EQ(l[651], "mas");
  l = hint_labels_assign(1327, kWordLabelAlphabet);
  EXPECT_EQ(l[623], "bm");  // first letters a .. b: the first 24 of the alphabet
  EXPECT_EQ(l[624], "naa");
  EXPECT_EQ(l[624 + 676], "maa");
  EXPECT_EQ(hint_labels_assign(626, "asdfghjklqwertyuopzxcvbnm")[600], "maa");
}

}  // namespace
}  // namespace quillon::windows
