// A record document read in parts reads as the whole text reads: the same
// records, or the same error with its place; and the parts are found only
// where the split cannot change what the text means.
#include <gtest/gtest.h>

#include <functional>
#include <random>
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

// The scan follows strings sixty-four bytes at a time: random items whose
// strings are full of quotes, backslash runs and brackets (their escapes
// falling anywhere in a block, across block ends, at the end of the text)
// are found exactly as written, and a text with a byte changed, put in or
// taken out reads in parts as it reads whole.
TEST(JsonListParts, RandomItemsAreFoundAsWrittenAndFaultsReadAsTheWholeText) {
  std::mt19937 rng(64);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const std::string alphabet = "\\\\\\\"\"{}[]ab ,:\n";
  auto text = [&] {
    std::string t;
    for (size_t n = pick(40); n > 0; --n) t += alphabet[pick(alphabet.size())];
    return t;
  };
  std::function<nlohmann::json(int)> value = [&](int depth) -> nlohmann::json {
    switch (depth > 3 ? pick(3) : pick(5)) {
      case 0: return text();
      case 1: return static_cast<int>(pick(1000));
      case 2: return nullptr;
      case 3: {
        nlohmann::json a = nlohmann::json::array();
        for (size_t n = pick(4); n > 0; --n) a.push_back(value(depth + 1));
        return a;
      }
      default: {
        nlohmann::json o = nlohmann::json::object();
        for (size_t n = pick(4); n > 0; --n) o[text()] = value(depth + 1);
        return o;
      }
    }
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> items;
    for (size_t n = 1 + pick(12); n > 0; --n) {
      nlohmann::json item = {{"id", text()}, {"values", nlohmann::json::array()}};
      for (size_t v = pick(5); v > 0; --v) item["values"].push_back(value(0));
      items.push_back(pick(2) ? item.dump() : item.dump(static_cast<int>(pick(3))));
    }
    std::string doc = R"({"owner": )" + nlohmann::json(text()).dump() + ", \"items\": [";
    for (size_t i = 0; i < items.size(); ++i) doc += (i ? "," : "") + std::string(pick(3), ' ') + items[i];
    doc += "]}";

    auto parts = json_list_parts(doc, "items");
    ASSERT_TRUE(parts.has_value()) << doc;
    ASSERT_EQ(parts->items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(parts->items[i], items[i]);

    std::string changed = doc;
    const size_t at = pick(changed.size());
    switch (pick(3)) {
      case 0: changed[at] = alphabet[pick(alphabet.size())]; break;
      case 1: changed.insert(at, 1, alphabet[pick(alphabet.size())]); break;
      default: changed.erase(at, 1);
    }
    SCOPED_TRACE(changed);
    auto whole = json_read_text(changed, kDoc);
    auto in_parts = json_read_text_in_parts(changed, kDoc, "items", &Doc::items, kItem, 3, 1);
    ASSERT_EQ(in_parts.ok(), whole.ok()) << (whole.ok() ? in_parts.error() : whole.error());
    if (!whole.ok()) {
      EXPECT_EQ(in_parts.error(), whole.error());
      continue;
    }
    EXPECT_EQ(in_parts->owner, whole->owner);
    ASSERT_EQ(in_parts->items.size(), whole->items.size());
    for (size_t i = 0; i < whole->items.size(); ++i) {
      EXPECT_EQ(in_parts->items[i].id, whole->items[i].id);
      EXPECT_EQ(in_parts->items[i].values, whole->items[i].values);
    }
  }
}

}  // namespace
