// The tree builder gives, for any sequence of writer calls, the tree the
// strict reader makes of the text a JsonWriter writes from the same calls.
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
  }
}

}  // namespace
