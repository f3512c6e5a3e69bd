// The tree builder gives, for any sequence of writer calls, the tree the
// strict reader makes of the text a JsonWriter writes from the same calls;
// the tree match tells exactly when a parsed tree is that tree.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/json_tree_builder.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

using namespace quillon::core;

namespace {

// Where two trees differ, positions aside; empty when they do not.
std::string difference(const JsonValue& a, const JsonValue& b, const std::string& at = "$") {
  if (a.kind != b.kind) return at + ": kind " + std::to_string(int(a.kind)) + " vs " + std::to_string(int(b.kind));
  if (a.depth != b.depth || a.max_depth != b.max_depth) return at + ": nesting level";
  switch (a.kind) {
    case JsonValue::Kind::Null: return {};
    case JsonValue::Kind::Bool: return a.boolean == b.boolean ? "" : at + ": bool";
    case JsonValue::Kind::Unsigned: return a.uint == b.uint ? "" : at + ": unsigned";
    case JsonValue::Kind::Signed: return a.sint == b.sint ? "" : at + ": signed";
    case JsonValue::Kind::Float:
      return std::signbit(a.number) == std::signbit(b.number) && a.number == b.number ? "" : at + ": float";
    case JsonValue::Kind::String: return a.text == b.text ? "" : at + ": text";
    case JsonValue::Kind::Array:
      if (a.items.size() != b.items.size()) return at + ": item count";
      for (size_t i = 0; i < a.items.size(); ++i)
        if (auto d = difference(a.items[i], b.items[i], at + "[" + std::to_string(i) + "]"); !d.empty()) return d;
      return {};
    case JsonValue::Kind::Object:
      if (a.members.size() != b.members.size()) return at + ": member count";
      for (size_t i = 0; i < a.members.size(); ++i) {
        if (a.members[i].key != b.members[i].key) return at + ": key " + a.members[i].key;
        if (auto d = difference(a.members[i].value, b.members[i].value, at + "." + a.members[i].key); !d.empty())
          return d;
      }
      return {};
  }
  return {};
}

TEST(JsonTreeBuilder, TreeIsWhatTheReaderMakesOfTheWrittenText) {
  using Write = std::function<void(JsonSink&)>;
  struct Case {
    const char* what;
    Write write;
  } cases[] = {
      {"a scalar root", [](JsonSink& o) { o.string("alone"); }},
      {"integers of both signs",
       [](JsonSink& o) {
         o.begin_array();
         o.uint(std::numeric_limits<uint64_t>::max());
         o.sint(5);  // reads back unsigned
         o.sint(-7);
         o.sint(std::numeric_limits<int64_t>::min());
         o.end_array();
       }},
      {"floats as their digits read back",
       [](JsonSink& o) {
         o.begin_array();
         o.f64(2.0);
         o.f64(-0.0);
         o.f64(1e16);
         o.f64(0.1);
         o.f32(0.1f);  // the float's own digits, not the double's
         o.f32(3.4028235e38f);
         o.f64(std::nan(""));
         o.f32(std::numeric_limits<float>::infinity());
         o.end_array();
       }},
      {"nested and empty containers, members in written order",
       [](JsonSink& o) {
         o.begin_object();
         o.member("z", true);
         o.key("a");
         o.begin_array();
         o.begin_object();
         o.end_object();
         o.begin_array();
         o.begin_array();
         o.end_array();
         o.end_array();
         o.end_array();
         o.key("same");
         o.null();
         o.key("same");
         o.boolean(false);
         o.member("text", "quote \" backslash \\ line\n tab\t bell\x07 é");
         o.end_object();
       }},
      {"a general value keeps its own member order",
       [](JsonSink& o) {
         o.begin_object();
         o.key("settings");
         o.value(nlohmann::json{{"b", 1}, {"a", {{"d", -2}, {"c", 1.5}}}, {"list", {1, "x", nullptr}}});
         o.end_object();
       }},
  };
  for (const auto& c : cases) {
    std::string text;
    JsonWriter writer(text, true);
    c.write(writer);
    JsonTreeBuilder builder;
    c.write(builder);
    auto read = parse_json(text, JsonForm::Text);
    ASSERT_TRUE(read.ok()) << c.what;
    EXPECT_EQ(difference(builder.take(), *read), "") << c.what << "\n" << text;
    JsonTreeMatch match(*read);
    c.write(match);
    EXPECT_TRUE(match.matched()) << c.what;
  }
}

TEST(JsonTreeMatch, AnyDifferenceFromTheWrittenTreeIsNoMatch) {
  using Write = std::function<void(JsonSink&)>;
  auto object = [](Write members) {
    return [members](JsonSink& o) {
      o.begin_object();
      members(o);
      o.end_object();
    };
  };
  auto ab = object([](JsonSink& o) {
    o.member("a", true);
    o.member("b", "x");
  });
  struct Case {
    const char* what;
    std::string tree;
    Write write;
    bool matched;
  } cases[] = {
      {"the same members", R"({"a":true,"b":"x"})", ab, true},
      {"members in another order", R"({"b":"x","a":true})", ab, false},
      {"a member the writer leaves out", R"({"a":true,"b":"x","c":1})", ab, false},
      {"a member the tree lacks", R"({"a":true})", ab, false},
      {"another text", R"({"a":true,"b":"y"})", ab, false},
      {"an array for an object", R"([true,"x"])", ab, false},
      {"an integer for a float", "[2]", [](JsonSink& o) { o.begin_array(); o.f64(2.0); o.end_array(); }, false},
      {"a float as written", "[2.0]", [](JsonSink& o) { o.begin_array(); o.f64(2.0); o.end_array(); }, true},
      {"zero of the other sign", "[0.0]", [](JsonSink& o) { o.begin_array(); o.f64(-0.0); o.end_array(); }, false},
      {"a 32-bit float's own digits", "[0.1]", [](JsonSink& o) { o.begin_array(); o.f32(0.1f); o.end_array(); }, true},
      {"a 32-bit float's exact value", "[0.10000000149011612]",
       [](JsonSink& o) { o.begin_array(); o.f32(0.1f); o.end_array(); }, false},
      {"a non-finite float as null", "[null]",
       [](JsonSink& o) { o.begin_array(); o.f64(std::nan("")); o.end_array(); }, true},
      {"an item more in the tree", "[1,2]", [](JsonSink& o) { o.begin_array(); o.uint(1); o.end_array(); }, false},
      {"an item more written", "[1]", [](JsonSink& o) { o.begin_array(); o.uint(1); o.uint(2); o.end_array(); },
       false},
      {"a negative integer", "[-3]", [](JsonSink& o) { o.begin_array(); o.sint(-3); o.end_array(); }, true},
      {"a second root", "1", [](JsonSink& o) { o.uint(1); o.uint(1); }, false},
      {"nothing written", "1", [](JsonSink&) {}, false},
      {"an unclosed object", R"({"a":true})", [](JsonSink& o) { o.begin_object(); o.member("a", true); }, false},
  };
  for (const auto& c : cases) {
    auto tree = parse_json(c.tree, JsonForm::Text);
    ASSERT_TRUE(tree.ok()) << c.what;
    JsonTreeMatch match(*tree);
    c.write(match);
    EXPECT_EQ(match.matched(), c.matched) << c.what;
  }
}

}  // namespace
