#include "clipboard/clipboard_data.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "clipboard/base64.h"

namespace quillon::clipboard {
namespace {

TEST(ClipboardDataJson, WritesTheFourKeysAndNeverRawItems) {
  ClipboardData d;
  d.p = "plain";
  d.r = "e1xydGY=";
  d.raw_items = std::make_shared<std::vector<PasteboardItem>>(1);
  nlohmann::json j = clipboard_data_to_json(d);
  EXPECT_EQ(j, nlohmann::json::parse(R"({"p":"plain","h":null,"r":"e1xydGY=","image":null})"));

  auto back = clipboard_data_from_json(j);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->p, "plain");
  EXPECT_FALSE(back->h.has_value());
  EXPECT_EQ(back->r, "e1xydGY=");
  EXPECT_EQ(back->raw_items, nullptr);
}

TEST(ClipboardDataJson, AbsentMembersAreEmptyAndWrongTypesFail) {
  auto d = clipboard_data_from_json(nlohmann::json::parse(R"({"h":"<b>x</b>"})"));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->h, "<b>x</b>");
  EXPECT_FALSE(d->p || d->r || d->image);

  EXPECT_FALSE(clipboard_data_from_json(nlohmann::json::parse(R"({"p":5})")).ok());
  EXPECT_FALSE(clipboard_data_from_json(nlohmann::json::array()).ok());
}

TEST(Base64, RoundTripsEveryLength) {
  Bytes b;
  for (int n = 0; n < 40; ++n) {
    auto text = base64_encode(b);
    EXPECT_EQ(text.size() % 4, 0u);
    auto back = base64_decode(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, b);
    b.push_back(static_cast<uint8_t>(n * 37 + 200));
  }
  EXPECT_EQ(base64_encode(bytes_of("{\\rtf1}")), "e1xydGYxfQ==");
}

TEST(Base64, RejectsNonCanonicalText) {
  for (const char* bad : {"e1xydGYxfQ", "e1xy dGY=", "e1x=dGYx", "=AAA", "AB==", "ABC=", "A===",
                          "e1xydGYxfQ=!", "e1xy\n"}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
  EXPECT_EQ(*base64_decode("AA=="), Bytes{0});
  EXPECT_EQ(*base64_decode("AAE="), (Bytes{0, 1}));
}

}  // namespace
}  // namespace quillon::clipboard
