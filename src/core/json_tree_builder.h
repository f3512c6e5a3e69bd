// JsonTreeBuilder: a JsonSink that builds a JsonValue tree (json_value.h),
// members in the order they are written. The tree is the one the strict
// reader gives for the text a JsonWriter writes from the same calls, so a
// record can go to the tree form without text in between: a non-negative
// integer is Unsigned, a float is the number its written digits read back to
// (a 32-bit float its own shortest digits), a float that is not finite is
// null, and an nlohmann value keeps its own member order. Positions are
// zero; nesting levels are set as the reader sets them.
// One builder per value; not thread-safe.
//
// JsonTreeMatch: a JsonSink that compares the calls with a tree instead, and
// tells whether the builder would have built that same tree from them
// (positions aside): a cheap check that a parsed document already is what a
// writer writes, which then stands for the writer's tree without a copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_sink.h"
#include "core/json_value.h"

namespace quillon::core {

class JsonTreeBuilder final : public JsonSink {
 public:
  void begin_object() override { open(JsonValue::Kind::Object); }
  void end_object() override { close(); }
  void begin_array() override { open(JsonValue::Kind::Array); }
  void end_array() override { close(); }
  void key(std::string_view k) override { key_.assign(k); }
  void null() override { put(); }
  void boolean(bool b) override;
  void uint(uint64_t u) override;
  void sint(int64_t i) override;
  void f64(double d) override;
  void f32(float f) override;
  void string(std::string_view s) override;
  void value(const nlohmann::json& j) override;

  // The finished value.
  JsonValue take() { return std::move(root_); }

 private:
  // A new value at the current place (the root, the next item of the open
  // array, or the member under the last key), null until set.
  JsonValue& put();
  void open(JsonValue::Kind kind);
  void close();

  JsonValue root_;
  std::vector<JsonValue*> stack_;  // the open containers, innermost last
  std::string key_;
  // By nesting level: the member count of the last object closed there
  // (capped), reserved for the next one.
  static constexpr size_t kMemberHintMax = 64;
  std::vector<uint32_t> member_hints_;
};

class JsonTreeMatch final : public JsonSink {
 public:
  explicit JsonTreeMatch(const JsonValue& tree) : root_(tree) {}

  void begin_object() override { open(JsonValue::Kind::Object); }
  void end_object() override { close(); }
  void begin_array() override { open(JsonValue::Kind::Array); }
  void end_array() override { close(); }
  void key(std::string_view k) override;
  void null() override;
  void boolean(bool b) override;
  void uint(uint64_t u) override;
  void sint(int64_t i) override;
  void f64(double d) override;
  void f32(float f) override;
  void string(std::string_view s) override;
  void value(const nlohmann::json& j) override;

  // Whether the calls so far made exactly the whole tree.
  bool matched() const { return same_ && root_taken_ && open_.empty(); }

 private:
  struct Open {
    const JsonValue* container;
    size_t next = 0;  // its next item or member
  };
  // The tree's value at the place of the next call; nullptr once the calls
  // and the tree part.
  const JsonValue* next();
  void open(JsonValue::Kind kind);
  void close();
  void expect(bool same) { same_ = same_ && same; }

  const JsonValue& root_;
  std::vector<Open> open_;
  bool root_taken_ = false;
  bool same_ = true;
};

}  // namespace quillon::core
