#include "core/strict_json.h"
#include "core/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillon::core {

namespace {

class Parser {
 public:
  Parser(std::string_view text, JsonForm form, std::vector<uint32_t>& member_hints)
      : s_(text), form_(form), member_hints_(member_hints) {}

  JsonResult<JsonValue> document() {
    JsonValue root;
    if (!value(root, 0)) return std::move(error_);
    skip_ws();
    if (pos_ < s_.size()) return peek_error("trailing characters");
    return root;
  }

 private:
  bool eof() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  void skip_ws() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // An error about the byte under the cursor (not yet consumed).
  JsonError peek_error(const char* msg) {
    error_ = JsonError{msg, std::min(s_.size(), pos_ + 1)};
    return error_;
  }
  // An error after the bytes consumed so far.
  JsonError consumed_error(const char* msg) {
    error_ = JsonError{msg, pos_};
    return error_;
  }
  bool fail_peek(const char* msg) {
    peek_error(msg);
    return false;
  }
  bool fail_consumed(const char* msg) {
    consumed_error(msg);
    return false;
  }

  // Parses a value whose enclosing container is at nesting level `level`.
  bool value(JsonValue& out, uint32_t level) {
    skip_ws();
    if (eof()) return fail_peek("EOF while parsing a value");
    out.begin = pos_;
    out.depth = level;
    char c = peek();
    bool ok;
    switch (c) {
      case 'n':
        out.kind = JsonValue::Kind::Null;
        ok = ident("null");
        break;
      case 't':
        out.kind = JsonValue::Kind::Bool;
        out.boolean = true;
        ok = ident("true");
        break;
      case 'f':
        out.kind = JsonValue::Kind::Bool;
        out.boolean = false;
        ok = ident("false");
        break;
      case '"':
        out.kind = JsonValue::Kind::String;
        ok = string(out.text);
        break;
      case '[':
        ok = array(out, level + 1);
        break;
      case '{':
        ok = object(out, level + 1);
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          ok = number(out);
        } else {
          return fail_peek("expected value");
        }
    }
    out.end = pos_;
    return ok;
  }

  bool ident(std::string_view word) {
    ++pos_;  // the first letter was already recognised
    for (size_t k = 1; k < word.size(); ++k) {
      if (eof()) return fail_consumed("EOF while parsing a value");
      char c = s_[pos_++];
      if (c != word[k]) return fail_consumed("expected ident");
    }
    return true;
  }

  bool hex4(uint32_t& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) return fail_consumed("EOF while parsing a string");
      char c = s_[pos_++];
      uint32_t d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return fail_consumed("invalid escape");
      }
      cp = (cp << 4) | d;
    }
    return true;
  }

  void skip_plain_string_bytes(unsigned char& raw_high) {
    bool high = false;
    pos_ = json_skip_plain_string_bytes(s_, pos_, high);
    if (high) raw_high |= 0x80;
  }

  // Reads a string starting at its opening quote into `out` (unescaped).
  bool string(std::string& out) {
    ++pos_;
    out.clear();
    size_t run = pos_;  // start of the current unescaped run
    // Any raw byte above ASCII seen; without one (escapes write only valid
    // UTF-8) the text needs no second pass to be checked.
    unsigned char raw_high = 0;
    for (;;) {
      skip_plain_string_bytes(raw_high);
      if (eof()) return fail_consumed("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        out.append(s_.substr(run, pos_ - run));
        ++pos_;
        if ((raw_high & 0x80) != 0 && !utf8_valid(out)) return fail_consumed("invalid unicode code point");
        return true;
      }
      if (c == '\\') {
        out.append(s_.substr(run, pos_ - run));
        ++pos_;
        if (eof()) return fail_consumed("EOF while parsing a string");
        char e = s_[pos_++];
        switch (e) {
          case '"': out.push_back('"'); break;
          case '\\': out.push_back('\\'); break;
          case '/': out.push_back('/'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'u': {
            uint32_t cp;
            if (!hex4(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_consumed("lone leading surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
                return fail_consumed("lone leading surrogate in hex escape");
              }
              pos_ += 2;
              uint32_t low;
              if (!hex4(low)) return false;
              if (low < 0xDC00 || low > 0xDFFF) return fail_consumed("lone leading surrogate in hex escape");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            core::append_utf8(out, cp);
            break;
          }
          default:
            return fail_consumed("invalid escape");
        }
        run = pos_;
        continue;
      }
      if (c < 0x20) {
        ++pos_;
        return fail_consumed("control character (\\u0000-\\u001F) found while parsing a string");
      }
      raw_high |= c;
      ++pos_;
    }
  }

  bool digit_at(size_t i) const { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; }

  bool number(JsonValue& out) {
    const size_t start = pos_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
    }
    if (!digit_at(pos_)) {
      if (!eof()) ++pos_;
      return fail_consumed("invalid number");
    }
    bool is_float = false;
    bool overflow = false;
    uint64_t mag = 0;
    if (s_[pos_] == '0') {
      ++pos_;
      if (digit_at(pos_)) return fail_peek("invalid number");
    } else {
      while (digit_at(pos_)) {
        uint64_t d = static_cast<uint64_t>(s_[pos_] - '0');
        if (mag > (UINT64_MAX - d) / 10) overflow = true;
        if (!overflow) mag = mag * 10 + d;
        ++pos_;
      }
    }
    if (!eof() && peek() == '.') {
      is_float = true;
      ++pos_;
      if (!digit_at(pos_)) {
        if (!eof()) ++pos_;
        return fail_consumed("invalid number");
      }
      while (digit_at(pos_)) ++pos_;
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++pos_;
      if (!eof() && (peek() == '+' || peek() == '-')) ++pos_;
      if (!digit_at(pos_)) {
        if (!eof()) ++pos_;
        return fail_consumed("invalid number");
      }
      while (digit_at(pos_)) ++pos_;
    }
    if (!is_float && !overflow) {
      if (!negative) {
        out.kind = JsonValue::Kind::Unsigned;
        out.uint = mag;
        return true;
      }
      if (mag != 0 && mag <= (uint64_t{1} << 63)) {
        out.kind = JsonValue::Kind::Signed;
        out.sint = mag == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(mag);
        return true;
      }
      // "-0" and integers below the signed range are floating-point values.
    }
    double d = 0;
    auto res = std::from_chars(s_.data() + start, s_.data() + pos_, d);
    if (res.ec == std::errc::result_out_of_range) {
      // Underflow to zero is fine; overflow to infinity is not.
      double probe = std::strtod(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr);
      if (std::isinf(probe)) return fail_consumed("number out of range");
      d = probe;
    } else if (res.ec != std::errc()) {
      return fail_consumed("invalid number");
    }
    if (std::isinf(d)) return fail_consumed("number out of range");
    out.kind = JsonValue::Kind::Float;
    out.number = d;
    return true;
  }

  bool enter(JsonValue& out, uint32_t level) {
    out.depth = level;
    out.max_depth = level;
    const uint32_t limit = form_ == JsonForm::Value ? kJsonNestingBudget : kJsonHardDepthLimit;
    if (level >= limit) return fail_peek("recursion limit exceeded");
    ++pos_;
    return true;
  }

  bool array(JsonValue& out, uint32_t level) {
    out.kind = JsonValue::Kind::Array;
    if (!enter(out, level)) return false;
    skip_ws();
    if (eof()) return fail_peek("EOF while parsing a list");
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      out.items.emplace_back();
      if (!value(out.items.back(), level)) return false;
      out.max_depth = std::max(out.max_depth, out.items.back().max_depth);
      skip_ws();
      if (eof()) return fail_peek("EOF while parsing a list");
      char c = peek();
      if (c == ']') {
        ++pos_;
        return true;
      }
      if (c != ',') return fail_peek("expected `,` or `]`");
      ++pos_;
      skip_ws();
      if (!eof() && peek() == ']') return fail_peek("trailing comma");
    }
  }

  bool object(JsonValue& out, uint32_t level) {
    out.kind = JsonValue::Kind::Object;
    if (!enter(out, level)) return false;
    skip_ws();
    if (eof()) return fail_peek("EOF while parsing an object");
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    // Room for as many members as the last object at this level had:
    // objects side by side in a list mostly have the same members, and a
    // member list grown one doubling at a time moves every member each time.
    if (level < member_hints_.size() && member_hints_[level] != 0) out.members.reserve(member_hints_[level]);
    for (;;) {
      if (peek() != '"') return fail_peek("key must be a string");
      // Read in place: the member's value never touches this list.
      JsonMember& m = out.members.emplace_back();
      if (!string(m.key)) return false;
      m.key_end = pos_;
      skip_ws();
      if (eof()) return fail_peek("EOF while parsing an object");
      if (peek() != ':') return fail_peek("expected `:`");
      ++pos_;
      if (!value(m.value, level)) return false;
      out.max_depth = std::max(out.max_depth, m.value.max_depth);
      skip_ws();
      if (eof()) return fail_peek("EOF while parsing an object");
      char c = peek();
      if (c == '}') {
        ++pos_;
        break;
      }
      if (c != ',') return fail_peek("expected `,` or `}`");
      ++pos_;
      skip_ws();
      if (eof()) return fail_peek("EOF while parsing a value");
      if (peek() == '}') return fail_peek("trailing comma");
    }
    if (level >= member_hints_.size()) member_hints_.resize(level + 1, 0);
    member_hints_[level] = static_cast<uint32_t>(std::min<size_t>(out.members.size(), kMemberHintMax));
    if (form_ == JsonForm::Value) unique_sorted(out.members);
    return true;
  }

  // The value form: one member per key, the later one winning, in ascending
  // byte order of the keys.
  static void unique_sorted(std::vector<JsonMember>& members) {
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
    std::vector<JsonMember> kept;
    kept.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
      kept.push_back(std::move(members[i]));
    }
    members = std::move(kept);
  }

  std::string_view s_;
  JsonForm form_;
  size_t pos_ = 0;
  JsonError error_;
  // By nesting level: the member count of the last object read there
  // (capped), reserved for the next one.
  static constexpr size_t kMemberHintMax = 64;
  std::vector<uint32_t>& member_hints_;
};

}  // namespace

JsonResult<JsonValue> parse_json(std::string_view text, JsonForm form) {
  JsonParseHints hints;
  return parse_json(text, form, hints);
}

JsonResult<JsonValue> parse_json(std::string_view text, JsonForm form, JsonParseHints& hints) {
  Parser p(text, form, hints.members);
  return p.document();
}

std::string json_position_suffix(std::string_view text, size_t index) {
  index = std::min(index, text.size());
  size_t line_start = 0;
  size_t line = 1;
  for (size_t i = 0; i < index; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
}

size_t json_skip_plain_string_bytes(std::string_view s, size_t pos, bool& high) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i control_bits = _mm_set1_epi8(static_cast<char>(0xE0));
  while (pos + 16 <= s.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
    const __m128i control = _mm_cmpeq_epi8(_mm_and_si128(v, control_bits), _mm_setzero_si128());
    const int stop =
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control));
    if (_mm_movemask_epi8(v) != 0) high = true;
    if (stop != 0) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(stop)));
    pos += 16;
  }
#else
  (void)s;
  (void)high;
#endif
  return pos;
}

std::string json_error_text(const JsonError& e, std::string_view text) {
  return e.message + json_position_suffix(text, e.index);
}

}  // namespace quillon::core
