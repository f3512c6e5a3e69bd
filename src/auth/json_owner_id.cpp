// json_owner_id: the top-level "ownerId" of a store file, read in one pass
// over the text without building its tree (a sync pass asks it of the
// snippets file every time). The text is checked as the strict reader checks
// a text-form document (core/strict_json.h), so a file that reader refuses,
// or one nested 128 deep or more, answers none, as does a repeated key whose
// last value is not a string.
#include "auth/user_switch.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "core/strict_json.h"
#include "core/utf8.h"

namespace quillon::auth {

namespace {

class OwnerScan {
 public:
  explicit OwnerScan(std::string_view text) : s_(text) {}

  std::optional<std::string> run() {
    skip_ws();
    if (eof() || s_[pos_] != '{') return std::nullopt;
    if (!object(1)) return std::nullopt;
    skip_ws();
    if (!eof()) return std::nullopt;
    return owner_is_string_ ? std::optional<std::string>(std::move(owner_)) : std::nullopt;
  }

 private:
  bool eof() const { return pos_ >= s_.size(); }

  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  bool value(uint32_t level, std::string* text) {
    skip_ws();
    if (eof()) return false;
    switch (s_[pos_]) {
      case 'n': return ident("null");
      case 't': return ident("true");
      case 'f': return ident("false");
      case '"': return string(text);
      case '[': return array(level + 1);
      case '{': return object(level + 1);
      default: return number();
    }
  }

  bool ident(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool hex4(uint32_t& cp) {
    if (pos_ + 4 > s_.size()) return false;
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[pos_++];
      uint32_t d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return false;
      }
      cp = (cp << 4) | d;
    }
    return true;
  }

  // A string from its opening quote; its text into `out` when asked for.
  // Escapes write whole UTF-8 sequences, so each raw run is checked alone.
  bool string(std::string* out) {
    ++pos_;
    if (out) out->clear();
    size_t run = pos_;
    bool high = false;
    auto end_run = [&] {
      const std::string_view raw = s_.substr(run, pos_ - run);
      if (high && !core::utf8_valid(raw)) return false;
      if (out) out->append(raw);
      high = false;
      return true;
    };
    for (;;) {
      pos_ = core::json_skip_plain_string_bytes(s_, pos_, high);
      if (eof()) return false;
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        if (!end_run()) return false;
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (!end_run()) return false;
        if (++pos_ >= s_.size()) return false;
        const char e = s_[pos_++];
        char plain = 0;
        switch (e) {
          case '"': plain = '"'; break;
          case '\\': plain = '\\'; break;
          case '/': plain = '/'; break;
          case 'b': plain = '\b'; break;
          case 'f': plain = '\f'; break;
          case 'n': plain = '\n'; break;
          case 'r': plain = '\r'; break;
          case 't': plain = '\t'; break;
          case 'u': {
            uint32_t cp;
            if (!hex4(cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') return false;
              pos_ += 2;
              uint32_t low;
              if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out) core::append_utf8(*out, cp);
            break;
          }
          default:
            return false;
        }
        if (plain && out) out->push_back(plain);
        run = pos_;
        continue;
      }
      if (c < 0x20) return false;
      high = high || c >= 0x80;
      ++pos_;
    }
  }

  bool digit_at(size_t i) const { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; }

  // The number's form, and a value the reader would refuse as out of range.
  bool number() {
    const size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    if (!digit_at(pos_)) return false;
    size_t digits = 0;
    if (s_[pos_] == '0') {
      ++pos_;
      if (digit_at(pos_)) return false;
    } else {
      while (digit_at(pos_)) ++pos_, ++digits;
    }
    bool is_float = false;
    if (!eof() && s_[pos_] == '.') {
      is_float = true;
      if (!digit_at(++pos_)) return false;
      while (digit_at(pos_)) ++pos_;
    }
    if (!eof() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (!eof() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digit_at(pos_)) return false;
      while (digit_at(pos_)) ++pos_;
    }
    // An integer of up to 19 digits always fits; longer ones and floats are
    // read as doubles, where overflow to infinity is refused.
    if (!is_float && digits <= 19) return true;
    double d = 0;
    auto res = std::from_chars(s_.data() + start, s_.data() + pos_, d);
    if (res.ec == std::errc::result_out_of_range)
      d = std::strtod(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr);
    else if (res.ec != std::errc())
      return false;
    return !std::isinf(d);
  }

  bool array(uint32_t level) {
    if (level >= core::kJsonNestingBudget) return false;
    ++pos_;
    skip_ws();
    if (eof()) return false;
    if (s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      if (!value(level, nullptr)) return false;
      skip_ws();
      if (eof()) return false;
      if (s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      if (s_[pos_] != ',') return false;
      ++pos_;
      skip_ws();
      if (!eof() && s_[pos_] == ']') return false;
    }
  }

  bool object(uint32_t level) {
    if (level >= core::kJsonNestingBudget) return false;
    ++pos_;
    skip_ws();
    if (eof()) return false;
    if (s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    const bool top = level == 1;
    for (;;) {
      if (eof() || s_[pos_] != '"') return false;
      if (!string(top ? &key_ : nullptr)) return false;
      skip_ws();
      if (eof() || s_[pos_] != ':') return false;
      ++pos_;
      if (top && key_ == "ownerId") {
        // The last one counts, as the reader's lookup answers it.
        skip_ws();
        owner_is_string_ = !eof() && s_[pos_] == '"';
        if (!value(level, &owner_)) return false;
      } else if (!value(level, nullptr)) {
        return false;
      }
      skip_ws();
      if (eof()) return false;
      if (s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      if (s_[pos_] != ',') return false;
      ++pos_;
      skip_ws();
      if (eof() || s_[pos_] == '}') return false;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::string key_;
  std::string owner_;
  bool owner_is_string_ = false;
};

}  // namespace

std::optional<std::string> json_owner_id(std::string_view text) { return OwnerScan(text).run(); }

}  // namespace quillon::auth
