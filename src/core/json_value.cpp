#include "core/json_value.h"

#include <algorithm>

namespace quillon::core {

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

nlohmann::json to_nlohmann(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::Null: return nullptr;
    case JsonValue::Kind::Bool: return v.boolean;
    case JsonValue::Kind::Unsigned: return v.uint;
    case JsonValue::Kind::Signed: return v.sint;
    case JsonValue::Kind::Float: return v.number;
    case JsonValue::Kind::String: return v.text;
    case JsonValue::Kind::Array: {
      nlohmann::json a = nlohmann::json::array();
      for (const auto& item : v.items) a.push_back(to_nlohmann(item));
      return a;
    }
    case JsonValue::Kind::Object: {
      nlohmann::json o = nlohmann::json::object();
      for (const auto& m : v.members) o[m.key] = to_nlohmann(m.value);
      return o;
    }
  }
  return nullptr;
}

namespace {

JsonValue from_nlohmann_at(const nlohmann::json& j, uint32_t depth) {
  JsonValue v;
  v.depth = depth;
  switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      v.kind = JsonValue::Kind::Null;
      break;
    case nlohmann::json::value_t::boolean:
      v.kind = JsonValue::Kind::Bool;
      v.boolean = j.get<bool>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      v.kind = JsonValue::Kind::Unsigned;
      v.uint = j.get<uint64_t>();
      break;
    case nlohmann::json::value_t::number_integer: {
      int64_t i = j.get<int64_t>();
      if (i >= 0) {
        v.kind = JsonValue::Kind::Unsigned;
        v.uint = static_cast<uint64_t>(i);
      } else {
        v.kind = JsonValue::Kind::Signed;
        v.sint = i;
      }
      break;
    }
    case nlohmann::json::value_t::number_float:
      v.kind = JsonValue::Kind::Float;
      v.number = j.get<double>();
      break;
    case nlohmann::json::value_t::string:
      v.kind = JsonValue::Kind::String;
      v.text = j.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::binary:
      v.kind = JsonValue::Kind::Array;
      for (auto byte : j.get_binary()) {
        JsonValue b;
        b.kind = JsonValue::Kind::Unsigned;
        b.uint = byte;
        v.items.push_back(b);
      }
      break;
    case nlohmann::json::value_t::array:
      v.kind = JsonValue::Kind::Array;
      v.depth = depth + 1;
      v.max_depth = v.depth;
      v.items.reserve(j.size());
      for (const auto& e : j) {
        v.items.push_back(from_nlohmann_at(e, v.depth));
        v.max_depth = std::max(v.max_depth, v.items.back().max_depth);
      }
      break;
    case nlohmann::json::value_t::object:
      // nlohmann's object is an ordered map: its keys are unique and already
      // in ascending byte order, which is the value form.
      v.kind = JsonValue::Kind::Object;
      v.depth = depth + 1;
      v.max_depth = v.depth;
      v.members.reserve(j.size());
      for (auto it = j.begin(); it != j.end(); ++it) {
        v.members.push_back(JsonMember{it.key(), 0, from_nlohmann_at(it.value(), v.depth)});
        v.max_depth = std::max(v.max_depth, v.members.back().value.max_depth);
      }
      break;
  }
  return v;
}

}  // namespace

JsonValue from_nlohmann(const nlohmann::json& j) { return from_nlohmann_at(j, 0); }

}  // namespace quillon::core
