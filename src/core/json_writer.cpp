#include "core/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillon::core {

namespace {

template <class F>
std::string float_literal(F f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  std::string s(buf, res.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Whether any of the eight bytes is a control byte, '"' or '\\' (the bit
// tricks answer exactly whether any byte is below a bound or zero).
bool any_escaped(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
  const uint64_t below_space = (w - kOnes * 0x20) & ~w;
  const uint64_t is_quote = (quote - kOnes) & ~quote;
  const uint64_t is_backslash = (backslash - kOnes) & ~backslash;
  return ((below_space | is_quote | is_backslash) & kHigh) != 0;
}

}  // namespace

std::string json_float_literal(double d) { return float_literal(d); }
std::string json_float_literal(float f) { return float_literal(f); }

void JsonWriter::newline_indent(size_t level) {
  out_.push_back('\n');
  out_.append(level * 2, ' ');
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (pretty_) newline_indent(has_items_.size());
}

void JsonWriter::key(std::string_view k) {
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (pretty_) newline_indent(has_items_.size());
  write_quoted(k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::raw_elements(std::string_view elements) {
  if (elements.empty()) return;
  out_.append(elements);
  has_items_.back() = true;
}

void JsonWriter::raw_value(std::string_view text) {
  before_value();
  out_.append(text);
}

void JsonWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_items_.push_back(false);
}

void JsonWriter::close(char bracket) {
  bool had = has_items_.back();
  has_items_.pop_back();
  if (had && pretty_) newline_indent(has_items_.size());
  out_.push_back(bracket);
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void JsonWriter::uint(uint64_t u) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, res.ptr);
}

void JsonWriter::sint(int64_t i) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, res.ptr);
}

void JsonWriter::f64(double d) {
  if (!std::isfinite(d)) return null();
  before_value();
  out_ += float_literal(d);
}

void JsonWriter::f32(float f) {
  if (!std::isfinite(f)) return null();
  before_value();
  out_ += float_literal(f);
}

void JsonWriter::string(std::string_view s) {
  before_value();
  write_quoted(s);
}

void JsonWriter::write_quoted(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  // The bytes that are escaped: a table lookup per byte, so a long text
  // without any (the usual case) is one scan and one append.
  static constexpr auto kEscaped = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = true;
    t['"'] = t['\\'] = true;
    return t;
  }();
  out_.push_back('"');
  const char* data = s.data();
  const size_t n = s.size();
  size_t run = 0;
  for (size_t i = 0; i < n; ++i) {
    // Eight bytes at a time past those that need no escape.
    while (i + 8 <= n && !any_escaped(load8(data + i))) i += 8;
    if (i >= n) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (!kEscaped[c]) continue;
    out_.append(data + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_.push_back(kHex[c >> 4]);
        out_.push_back(kHex[c & 0xF]);
    }
  }
  out_.append(data + run, n - run);
  out_.push_back('"');
}

void JsonWriter::value(const nlohmann::json& j) {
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

std::string json_write(const nlohmann::json& j, bool pretty) {
  std::string out;
  JsonWriter w(out, pretty);
  w.value(j);
  return out;
}

}  // namespace quillon::core
