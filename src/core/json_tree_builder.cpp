#include "core/json_tree_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/json_writer.h"

namespace quillon::core {

JsonValue& JsonTreeBuilder::put() {
  if (stack_.empty()) {
    root_ = JsonValue{};
    return root_;
  }
  JsonValue& parent = *stack_.back();
  JsonValue* v = nullptr;
  if (parent.kind == JsonValue::Kind::Object) {
    v = &parent.members.emplace_back(JsonMember{std::move(key_), 0, {}}).value;
    key_.clear();
  } else {
    v = &parent.items.emplace_back();
  }
  v->depth = parent.depth;
  return *v;
}

void JsonTreeBuilder::open(JsonValue::Kind kind) {
  JsonValue& v = put();
  v.kind = kind;
  v.depth += 1;
  v.max_depth = v.depth;
  stack_.push_back(&v);
}

void JsonTreeBuilder::close() {
  JsonValue* done = stack_.back();
  stack_.pop_back();
  if (!stack_.empty()) stack_.back()->max_depth = std::max(stack_.back()->max_depth, done->max_depth);
}

void JsonTreeBuilder::boolean(bool b) {
  JsonValue& v = put();
  v.kind = JsonValue::Kind::Bool;
  v.boolean = b;
}

void JsonTreeBuilder::uint(uint64_t u) {
  JsonValue& v = put();
  v.kind = JsonValue::Kind::Unsigned;
  v.uint = u;
}

void JsonTreeBuilder::sint(int64_t i) {
  if (i >= 0) return uint(static_cast<uint64_t>(i));
  JsonValue& v = put();
  v.kind = JsonValue::Kind::Signed;
  v.sint = i;
}

void JsonTreeBuilder::f64(double d) {
  JsonValue& v = put();
  if (!std::isfinite(d)) return;
  v.kind = JsonValue::Kind::Float;
  v.number = d;
}

void JsonTreeBuilder::f32(float f) {
  if (!std::isfinite(f)) return null();
  // The text shows the float's own shortest digits, which read back as a
  // double that may differ from the float's exact value.
  const std::string digits = json_float_literal(f);
  double d = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), d);
  f64(d);
}

void JsonTreeBuilder::string(std::string_view s) {
  JsonValue& v = put();
  v.kind = JsonValue::Kind::String;
  v.text.assign(s);
}

void JsonTreeBuilder::value(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return null();
    case nlohmann::json::value_t::boolean:
      return boolean(j.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
      return uint(j.get<uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return sint(j.get<int64_t>());
    case nlohmann::json::value_t::number_float:
      return f64(j.get<double>());
    case nlohmann::json::value_t::string:
      return string(j.get_ref<const std::string&>());
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::array:
      begin_array();
      for (const auto& e : j) value(e);
      return end_array();
    case nlohmann::json::value_t::object:
      begin_object();
      for (auto it = j.begin(); it != j.end(); ++it) {
        key(it.key());
        value(it.value());
      }
      return end_object();
  }
}

}  // namespace quillon::core
