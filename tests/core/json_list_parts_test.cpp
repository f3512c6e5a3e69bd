// A record document read in parts reads as the whole text reads: the same
// records, or the same error with its place; and the parts are found only
// where the split cannot change what the text means.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_list_parts.h"

using namespace quillon::core;
namespace jk = quillon::core::json_kinds;
using enum JsonPresence;

namespace {

struct Item {
  std::string id;
  std::vector<nlohmann::json> values;
};
constexpr JsonField<Item> kItemFields[] = {json_field<&Item::id>("id", Required),
                                           json_field<&Item::values, jk::ValueList>("values")};
constexpr JsonRecordShape<Item> kItem{"struct Item", kItemFields};

struct Doc {
  std::vector<Item> items;
  std::string owner;
};
constexpr JsonField<Doc> kDocFields[] = {json_field<&Doc::items, jk::List<jk::Record<kItem>>>("items"),
                                         json_field<&Doc::owner>("owner")};
constexpr JsonRecordShape<Doc> kDoc{"struct Doc", kDocFields};

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonListParts, ReadsAsTheWholeText) {
  struct Case {
    std::string text;
    bool split;  // the parts are found
  } cases[] = {
      {R"({"items": [{"id": "a"}, {"id": "b", "values": [1, "x"]}], "owner": "me"})", true},
      {"{\n  \"owner\": \"me\",\n  \"items\": [\n    {\"id\": \"a\"},\n    {\"id\": \"b\"}\n  ]\n}\n", true},
      {R"({"items": []})", true},
      // Brackets, quotes and escapes inside strings do not split.
      {R"({"items": [{"id": "}]{\"[", "values": ["\\", "\\\"]"]}, {"id": "\u007d"}]})", true},
      // The whole text decides: an escaped key, a repeated list, a list that
      // is no list of objects, a document that is no object.
      {R"({"it\u0065ms": [{"id": "a"}]})", false},
      {R"({"items": [{"id": "a"}], "items": [{"id": "b"}]})", false},
      {R"({"items": [{"id": "a"}, 3]})", false},
      {R"({"items": {"id": "a"}})", false},
      {R"([[{"id": "a"}], "me"])", false},
      {R"({"owner": "me"})", false},
      // Faults in a part, in the separators, after the document.
      {R"({"items": [{"id": "a"}, {"id": 7}]})", true},
      {R"({"items": [{"id": "a"},]})", false},
      {R"({"items": [{"id": "a"} {"id": "b"}]})", false},
      {R"({"items": [{"id": "a"}, {"id": "b"]})", false},
      {R"({"items": [{"id": "a"}], "owner": 5})", true},
      {R"({"items": [{"id": "a"}]} x)", false},
      {R"({"items": [{"id": "a", "id": "b"}]})", true},
      // Read values nested to the budget inside the list, and one level
      // deeper: alone the item is two levels shallower.
      {R"({"items": [{"id": "a", "values": [)" + nested(123) + "]}]}", true},
      {R"({"items": [{"id": "a", "values": [)" + nested(124) + "]}]}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(json_list_parts(c.text, "items").has_value(), c.split);
    auto whole = json_read_text(c.text, kDoc);
    for (size_t per_thread : {size_t{0}, size_t{1}}) {
      auto parts = json_read_text_in_parts(c.text, kDoc, "items", &Doc::items, kItem, 3, per_thread);
      ASSERT_EQ(parts.ok(), whole.ok()) << (whole.ok() ? parts.error() : whole.error());
      if (!whole.ok()) {
        EXPECT_EQ(parts.error(), whole.error());
        continue;
      }
      EXPECT_EQ(parts->owner, whole->owner);
      ASSERT_EQ(parts->items.size(), whole->items.size());
      for (size_t i = 0; i < whole->items.size(); ++i) {
        EXPECT_EQ(parts->items[i].id, whole->items[i].id);
        EXPECT_EQ(parts->items[i].values, whole->items[i].values);
      }
    }
  }
}

// Many items on several threads keep their order.
TEST(JsonListParts, ItemsKeepTheirOrderAcrossThreads) {
  std::string text = R"({"items": [)";
  for (int i = 0; i < 1000; ++i) text += (i ? ", " : "") + std::string(R"({"id": ")") + std::to_string(i) + "\"}";
  text += "]}";
  auto d = json_read_text_in_parts(text, kDoc, "items", &Doc::items, kItem, 4, 100);
  ASSERT_TRUE(d.ok()) << d.error();
  ASSERT_EQ(d->items.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(d->items[static_cast<size_t>(i)].id, std::to_string(i));
}

}  // namespace
