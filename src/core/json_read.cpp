#include "core/json_read.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "core/utf8.h"

namespace quillon::core {

namespace {

// Code points that error texts show escaped: controls, spaces other than the
// plain space, line and paragraph separators, format characters and
// combining marks (the common blocks).
bool non_printing(uint32_t cp) {
  struct Range { uint32_t lo, hi; };
  static constexpr Range kRanges[] = {
      {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00A0, 0x00A0}, {0x00AD, 0x00AD},
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
      {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0600, 0x0605},
      {0x0610, 0x061A}, {0x061C, 0x061C}, {0x064B, 0x065F}, {0x0670, 0x0670},
      {0x06D6, 0x06DD}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
      {0x070F, 0x070F}, {0x0711, 0x0711}, {0x0730, 0x074A}, {0x08E2, 0x08E2},
      {0x0900, 0x0903}, {0x093A, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963},
      {0x1680, 0x1680}, {0x180B, 0x180F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
      {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F},
      {0x20D0, 0x20FF}, {0x3000, 0x3000}, {0x302A, 0x302F}, {0x3099, 0x309A},
      {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
      {0x110BD, 0x110BD}, {0x1BCA0, 0x1BCA3}, {0x1D165, 0x1D169}, {0x1D16D, 0x1D182},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
  };
  for (const auto& r : kRanges) {
    if (cp >= r.lo && cp <= r.hi) return true;
  }
  return false;
}

JsonError make_error(std::string message, size_t index) { return JsonError{std::move(message), index}; }

}  // namespace

std::string json_float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string sign;
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  size_t epos = sci.find('e');
  std::string mant = sci.substr(0, epos);
  int exp = std::stoi(sci.substr(epos + 1));
  std::string digits;
  for (char c : mant) {
    if (c != '.') digits.push_back(c);
  }
  double mag = std::fabs(d);
  if (mag >= 1e-5 && mag < 1e16) {
    int point = exp + 1;  // digits before the decimal point
    int n = static_cast<int>(digits.size());
    std::string out;
    if (point <= 0) {
      out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (point >= n) {
      out = digits + std::string(static_cast<size_t>(point - n), '0') + ".0";
    } else {
      out = digits.substr(0, point) + "." + digits.substr(point);
    }
    return sign + out;
  }
  std::string out = digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += exp < 0 ? "e-" : "e+";
  out += std::to_string(exp < 0 ? -exp : exp);
  return sign + out;
}

std::string json_quoted_text(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    Utf8Char c = utf8_decode(s, i);
    uint32_t cp = c.cp;
    i += c.len;
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case 0: out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (non_printing(cp)) {
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", cp);
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  out += "\"";
  return out;
}

std::string json_describe(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Bool: return v.boolean ? "boolean `true`" : "boolean `false`";
    case JsonValue::Kind::Unsigned: return "integer `" + std::to_string(v.uint) + "`";
    case JsonValue::Kind::Signed: return "integer `" + std::to_string(v.sint) + "`";
    case JsonValue::Kind::Float: return "floating point `" + json_float_text(v.number) + "`";
    case JsonValue::Kind::String: return "string " + json_quoted_text(v.text);
    case JsonValue::Kind::Array: return "sequence";
    case JsonValue::Kind::Object: return "map";
  }
  return "null";
}

size_t json_judged_index(const JsonValue& v) { return v.is_container() ? v.begin : v.end; }

JsonError json_invalid_type(const JsonValue& found, std::string_view expected) {
  return make_error("invalid type: " + json_describe(found) + ", expected " + std::string(expected),
                    json_judged_index(found));
}

JsonError json_invalid_value(const JsonValue& found, std::string_view expected) {
  return make_error("invalid value: " + json_describe(found) + ", expected " + std::string(expected),
                    json_judged_index(found));
}

JsonError json_invalid_length(size_t n, std::string_view expected, size_t index) {
  return make_error("invalid length " + std::to_string(n) + ", expected " + std::string(expected), index);
}

JsonError json_missing_field(std::string_view key, size_t index) {
  return make_error("missing field `" + std::string(key) + "`", index);
}

JsonError json_duplicate_field(std::string_view key, size_t index) {
  return make_error("duplicate field `" + std::string(key) + "`", index);
}

JsonError json_unknown_variant(std::string_view found, std::span<const std::string_view> variants,
                               size_t index) {
  std::string msg = "unknown variant `" + std::string(found) + "`, ";
  if (variants.empty()) {
    msg += "there are no variants";
  } else if (variants.size() == 1) {
    msg += "expected `" + std::string(variants[0]) + "`";
  } else if (variants.size() == 2) {
    msg += "expected `" + std::string(variants[0]) + "` or `" + std::string(variants[1]) + "`";
  } else {
    msg += "expected one of ";
    for (size_t i = 0; i < variants.size(); ++i) {
      if (i) msg += ", ";
      msg += "`" + std::string(variants[i]) + "`";
    }
  }
  return make_error(std::move(msg), index);
}

JsonStatus json_enter(const JsonValue& container, JsonForm form) {
  if (form == JsonForm::Text && container.depth >= kJsonNestingBudget) {
    return make_error("recursion limit exceeded", container.begin + 1);
  }
  return {};
}

namespace {

const JsonValue* first_too_deep(const JsonValue& v) {
  if (!v.is_container() || v.max_depth < kJsonNestingBudget) return nullptr;
  if (v.depth >= kJsonNestingBudget) return &v;
  for (const auto& item : v.items) {
    if (const JsonValue* d = first_too_deep(item)) return d;
  }
  for (const auto& m : v.members) {
    if (const JsonValue* d = first_too_deep(m.value)) return d;
  }
  return nullptr;
}

}  // namespace

JsonStatus json_check_nesting(const JsonValue& v, JsonForm form) {
  if (form != JsonForm::Text) return {};
  if (const JsonValue* deep = first_too_deep(v)) {
    return make_error("recursion limit exceeded", deep->begin + 1);
  }
  return {};
}

JsonResult<bool> json_bool(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::Bool) return json_invalid_type(v, "a boolean");
  return v.boolean;
}

JsonResult<std::string> json_string(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::String) return json_invalid_type(v, "a string");
  return v.text;
}

JsonResult<std::optional<std::string>> json_opt_string(const JsonValue& v) {
  if (v.kind == JsonValue::Kind::Null) return std::optional<std::string>();
  if (v.kind != JsonValue::Kind::String) return json_invalid_type(v, "a string");
  return std::optional<std::string>(v.text);
}

JsonResult<uint64_t> json_unsigned(const JsonValue& v, uint64_t max, std::string_view expected) {
  if (v.kind == JsonValue::Kind::Unsigned) {
    if (v.uint > max) return json_invalid_value(v, expected);
    return v.uint;
  }
  if (v.kind == JsonValue::Kind::Signed) return json_invalid_value(v, expected);
  return json_invalid_type(v, expected);
}

JsonResult<int64_t> json_signed(const JsonValue& v, int64_t min, int64_t max, std::string_view expected) {
  if (v.kind == JsonValue::Kind::Unsigned) {
    if (v.uint > static_cast<uint64_t>(max)) return json_invalid_value(v, expected);
    return static_cast<int64_t>(v.uint);
  }
  if (v.kind == JsonValue::Kind::Signed) {
    if (v.sint < min || v.sint > max) return json_invalid_value(v, expected);
    return v.sint;
  }
  return json_invalid_type(v, expected);
}

JsonResult<uint16_t> json_u16(const JsonValue& v) {
  auto r = json_unsigned(v, UINT16_MAX, "u16");
  if (!r) return std::move(r).take_error();
  return static_cast<uint16_t>(*r);
}

JsonResult<uint32_t> json_u32(const JsonValue& v) {
  auto r = json_unsigned(v, UINT32_MAX, "u32");
  if (!r) return std::move(r).take_error();
  return static_cast<uint32_t>(*r);
}

JsonResult<uint64_t> json_u64(const JsonValue& v) { return json_unsigned(v, UINT64_MAX, "u64"); }
JsonResult<uint64_t> json_usize(const JsonValue& v) { return json_unsigned(v, UINT64_MAX, "usize"); }

JsonResult<int32_t> json_i32(const JsonValue& v) {
  auto r = json_signed(v, INT32_MIN, INT32_MAX, "i32");
  if (!r) return std::move(r).take_error();
  return static_cast<int32_t>(*r);
}

JsonResult<int64_t> json_i64(const JsonValue& v) { return json_signed(v, INT64_MIN, INT64_MAX, "i64"); }

namespace {

JsonResult<double> number_as_double(const JsonValue& v, std::string_view expected) {
  switch (v.kind) {
    case JsonValue::Kind::Unsigned: return static_cast<double>(v.uint);
    case JsonValue::Kind::Signed: return static_cast<double>(v.sint);
    case JsonValue::Kind::Float: return v.number;
    default: return json_invalid_type(v, expected);
  }
}

}  // namespace

JsonResult<double> json_f64(const JsonValue& v) { return number_as_double(v, "f64"); }

JsonResult<float> json_f32(const JsonValue& v) {
  auto r = number_as_double(v, "f32");
  if (!r) return std::move(r).take_error();
  return static_cast<float>(*r);
}

JsonResult<std::string> json_char(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::String) return json_invalid_type(v, "a character");
  // Exactly one character.
  if (v.text.empty() || utf8_decode(v.text, 0).len != v.text.size()) return json_invalid_value(v, "a character");
  return v.text;
}

JsonStatus json_each_item(const JsonValue& v, JsonForm form,
                          const std::function<JsonStatus(const JsonValue&)>& each) {
  if (v.kind != JsonValue::Kind::Array) return json_invalid_type(v, "a sequence");
  if (auto s = json_enter(v, form); !s) return s;
  for (const auto& item : v.items) {
    if (auto s = each(item); !s) return s;
  }
  return {};
}

JsonResult<std::vector<std::string>> json_string_list(const JsonValue& v, JsonForm form) {
  std::vector<std::string> out;
  auto s = json_each_item(v, form, [&](const JsonValue& item) -> JsonStatus {
    if (item.kind != JsonValue::Kind::String) return json_invalid_type(item, "a string");
    out.push_back(item.text);
    return {};
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<std::map<std::string, std::string>> json_string_map(const JsonValue& v, JsonForm form) {
  if (v.kind != JsonValue::Kind::Object) return json_invalid_type(v, "a map");
  if (auto s = json_enter(v, form); !s) return std::move(s).take_error();
  std::map<std::string, std::string> out;
  for (const auto& m : v.members) {
    if (m.value.kind != JsonValue::Kind::String) return json_invalid_type(m.value, "a string");
    out[m.key] = m.value.text;
  }
  return out;
}

JsonResult<std::vector<nlohmann::json>> json_value_list(const JsonValue& v, JsonForm form) {
  if (v.kind != JsonValue::Kind::Array) return json_invalid_type(v, "a sequence");
  if (auto s = json_check_nesting(v, form); !s) return std::move(s).take_error();
  std::vector<nlohmann::json> out;
  out.reserve(v.items.size());
  for (const auto& item : v.items) out.push_back(to_nlohmann(item));
  return out;
}

}  // namespace quillon::core
