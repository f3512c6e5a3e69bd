#include "core/json_tree_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/json_writer.h"

namespace quillon::core {

namespace {

// A general value through a sink's own calls, its members in its own order.
void write_general(JsonSink& out, const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return out.null();
    case nlohmann::json::value_t::boolean:
      return out.boolean(j.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
      return out.uint(j.get<uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return out.sint(j.get<int64_t>());
    case nlohmann::json::value_t::number_float:
      return out.f64(j.get<double>());
    case nlohmann::json::value_t::string:
      return out.string(j.get_ref<const std::string&>());
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::array:
      out.begin_array();
      for (const auto& e : j) write_general(out, e);
      return out.end_array();
    case nlohmann::json::value_t::object:
      out.begin_object();
      for (auto it = j.begin(); it != j.end(); ++it) {
        out.key(it.key());
        write_general(out, it.value());
      }
      return out.end_object();
  }
}

// The number a 32-bit float's written digits read back to.
double float_as_read(float f) {
  const std::string digits = json_float_literal(f);
  double d = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), d);
  return d;
}

}  // namespace

JsonValue& JsonTreeBuilder::put() {
  if (stack_.empty()) {
    root_ = JsonValue{};
    return root_;
  }
  JsonValue& parent = *stack_.back();
  JsonValue* v = nullptr;
  if (parent.kind == JsonValue::Kind::Object) {
    // Room for as many members as the last object closed at this level had
    // (records side by side in a list have the same fields), so the list
    // does not move its members at each doubling.
    if (parent.members.empty() && parent.depth < member_hints_.size()) parent.members.reserve(member_hints_[parent.depth]);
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
  if (done->kind == JsonValue::Kind::Object) {
    if (done->depth >= member_hints_.size()) member_hints_.resize(done->depth + 1, 0);
    member_hints_[done->depth] = static_cast<uint32_t>(std::min<size_t>(done->members.size(), kMemberHintMax));
  }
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
  f64(float_as_read(f));
}

void JsonTreeBuilder::string(std::string_view s) {
  JsonValue& v = put();
  v.kind = JsonValue::Kind::String;
  v.text.assign(s);
}

void JsonTreeBuilder::value(const nlohmann::json& j) { write_general(*this, j); }

const JsonValue* JsonTreeMatch::next() {
  if (!same_) return nullptr;
  if (open_.empty()) {
    if (root_taken_) same_ = false;
    root_taken_ = true;
    return same_ ? &root_ : nullptr;
  }
  Open& top = open_.back();
  const JsonValue& c = *top.container;
  if (c.kind == JsonValue::Kind::Object) return &c.members[top.next++].value;  // key() checked the place
  if (top.next >= c.items.size()) {
    same_ = false;
    return nullptr;
  }
  return &c.items[top.next++];
}

void JsonTreeMatch::key(std::string_view k) {
  if (!same_ || open_.empty()) return expect(false);
  const Open& top = open_.back();
  const JsonValue& c = *top.container;
  expect(c.kind == JsonValue::Kind::Object && top.next < c.members.size() && c.members[top.next].key == k);
}

void JsonTreeMatch::open(JsonValue::Kind kind) {
  const JsonValue* v = next();
  expect(v && v->kind == kind);
  if (same_) open_.push_back(Open{v});
}

void JsonTreeMatch::close() {
  if (!same_ || open_.empty()) return expect(false);
  const Open& top = open_.back();
  const JsonValue& c = *top.container;
  expect(top.next == (c.kind == JsonValue::Kind::Object ? c.members.size() : c.items.size()));
  open_.pop_back();
}

void JsonTreeMatch::null() {
  const JsonValue* v = next();
  expect(v && v->kind == JsonValue::Kind::Null);
}

void JsonTreeMatch::boolean(bool b) {
  const JsonValue* v = next();
  expect(v && v->kind == JsonValue::Kind::Bool && v->boolean == b);
}

void JsonTreeMatch::uint(uint64_t u) {
  const JsonValue* v = next();
  expect(v && v->kind == JsonValue::Kind::Unsigned && v->uint == u);
}

void JsonTreeMatch::sint(int64_t i) {
  if (i >= 0) return uint(static_cast<uint64_t>(i));
  const JsonValue* v = next();
  expect(v && v->kind == JsonValue::Kind::Signed && v->sint == i);
}

void JsonTreeMatch::f64(double d) {
  if (!std::isfinite(d)) return null();
  const JsonValue* v = next();
  expect(v && v->kind == JsonValue::Kind::Float && v->number == d && std::signbit(v->number) == std::signbit(d));
}

void JsonTreeMatch::f32(float f) {
  if (!std::isfinite(f)) return null();
  f64(float_as_read(f));
}

void JsonTreeMatch::string(std::string_view s) {
  const JsonValue* v = next();
  expect(v && v->kind == JsonValue::Kind::String && v->text == s);
}

void JsonTreeMatch::value(const nlohmann::json& j) { write_general(*this, j); }

}  // namespace quillon::core
