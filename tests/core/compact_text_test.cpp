#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/compact_text.h"
#include "core/json_kinds.h"
#include "core/json_value.h"

using quillon::core::CompactText;

namespace {

// Texts on both sides of the 15 bytes kept in place, with bytes that a
// C string would cut.
std::vector<std::string> sample_texts() {
  std::vector<std::string> out;
  for (size_t n : {0, 1, 7, 14, 15, 16, 17, 36, 255, 4096}) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    out.push_back(s);
  }
  out.push_back(std::string("nul\0inside", 10));
  out.push_back(std::string("a longer text with a nul \0 in its middle", 41));
  out.push_back("ünïcödé text of some length");
  return out;
}

TEST(CompactText, HoldsEveryLengthAndSurvivesCopyMoveAndReassignment) {
  for (const auto& s : sample_texts()) {
    SCOPED_TRACE(testing::Message() << "length " << s.size());
    CompactText t(s);
    EXPECT_EQ(t.view(), s);
    EXPECT_EQ(t.size(), s.size());
    EXPECT_EQ(t.empty(), s.empty());
    EXPECT_EQ(t.c_str()[t.size()], '\0');
    EXPECT_EQ(t.str(), s);

    CompactText copy(t);
    EXPECT_EQ(copy, t);
    if (!s.empty()) {
      EXPECT_NE(copy.data(), t.data());  // its own bytes
    }

    CompactText moved(std::move(copy));
    EXPECT_EQ(moved.view(), s);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty, and usable
    copy = "reused";
    EXPECT_EQ(copy, "reused");

    // Every pair of forms assigned over each other: in place over apart,
    // apart over in place, and a text over itself.
    for (const auto& other : sample_texts()) {
      CompactText a(s);
      a = other;
      EXPECT_EQ(a.view(), other);
      CompactText b(other);
      a = std::move(b);
      EXPECT_EQ(a.view(), other);
    }
    CompactText self(s);
    self = self;  // NOLINT(clang-diagnostic-self-assign-overloaded)
    EXPECT_EQ(self.view(), s);
    // A part of itself: the new text is taken before the old one is let go.
    self = self.view().substr(s.size() / 2);
    EXPECT_EQ(self.view(), std::string_view(s).substr(s.size() / 2));
    self.clear();
    EXPECT_TRUE(self.empty());
    EXPECT_EQ(self.c_str()[0], '\0');
  }
}

TEST(CompactText, ComparesHashesAndFormatsAsItsCharacters) {
  const CompactText a("an abbreviation of some length"), b("an abbreviation of some lengti"), c("short");
  EXPECT_EQ(a, std::string("an abbreviation of some length"));
  EXPECT_EQ(a, std::string_view("an abbreviation of some length"));
  EXPECT_NE(a, b);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_GT(c, "sh");
  EXPECT_LT(CompactText(""), CompactText(std::string("\0", 1)));

  std::unordered_set<CompactText> set{a, b, c, CompactText("short")};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.count(CompactText(std::string("short"))));
  EXPECT_EQ(std::hash<CompactText>{}(a), std::hash<std::string_view>{}(a.view()));

  EXPECT_EQ(fmt::format("[{}] [{:>7}]", a, c), "[an abbreviation of some length] [  short]");
  EXPECT_EQ(std::string("id ") + c, "id short");
  EXPECT_EQ(c + "!", "short!");
}

TEST(CompactText, ReadsAndWritesAsAJsonString) {
  using Kind = quillon::core::json_kinds::DefaultKind<CompactText>::type;
  quillon::core::JsonValue v;
  v.kind = quillon::core::JsonValue::Kind::String;
  v.text = "a snippet's content, longer than fifteen bytes";
  CompactText out;
  ASSERT_TRUE(Kind::read(out, v, quillon::core::JsonForm::Value));
  EXPECT_EQ(out, v.text);

  quillon::core::JsonValue number;
  number.kind = quillon::core::JsonValue::Kind::Unsigned;
  number.uint = 7;
  auto bad = Kind::read(out, number, quillon::core::JsonForm::Value);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("expected a string"), std::string::npos) << bad.error().message;
}

}  // namespace
