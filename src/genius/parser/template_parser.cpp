#include "genius/parser/template_parser.h"

namespace quillon::genius {

namespace {

using Seg = TemplateSegment;

// The length of the UTF-8 sequence starting with this byte (1 for a stray
// continuation byte, so scanning always moves on).
size_t utf8_len(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// The code point at `i` and its length; a broken sequence reads as its first byte.
char32_t code_point_at(std::string_view s, size_t i, size_t& len) {
  unsigned char c = s[i];
  len = utf8_len(c);
  if (len == 1 || i + len > s.size()) {
    len = 1;
    return c;
  }
  char32_t cp = c & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// Unicode White_Space.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the white space at the start of s.
size_t leading_space(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t len;
    if (!is_space(code_point_at(s, i, len))) break;
    i += len;
  }
  return i;
}

std::string trim_unicode(std::string_view s) {
  s.remove_prefix(leading_space(s));
  // Trailing: walk forward remembering the end of the last non-space.
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len;
    char32_t c = code_point_at(s, i, len);
    i += len;
    if (!is_space(c)) end = i;
  }
  return std::string(s.substr(0, end));
}

// The end of the run of bytes from `from` that are none of `stops`.
size_t run_end(std::string_view s, size_t from, std::string_view stops) {
  size_t i = from;
  while (i < s.size() && stops.find(s[i]) == std::string_view::npos) ++i;
  return i;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}

// "$(input:LABEL:KIND[:EXTRA])" at the start of s: the match length.
std::optional<size_t> match_input(std::string_view s, Seg& out) {
  constexpr std::string_view kHead = "$(input:";
  size_t p = kHead.size();
  size_t e1 = run_end(s, p, ":");
  if (e1 == p || e1 >= s.size()) return std::nullopt;
  size_t p2 = e1 + 1;
  size_t e2 = run_end(s, p2, ":)");
  if (e2 == p2 || e2 >= s.size()) return std::nullopt;
  out.type = Seg::Type::Input;
  out.label = std::string(s.substr(p, e1 - p));
  out.validation = std::string(s.substr(p2, e2 - p2));
  if (s[e2] == ')') return e2 + 1;
  // s[e2] == ':': the third part runs to the next ")".
  size_t p3 = e2 + 1;
  size_t e3 = run_end(s, p3, ")");
  if (e3 == p3 || e3 >= s.size()) return std::nullopt;
  out.regex = std::string(s.substr(p3, e3 - p3));
  return e3 + 1;
}

uint8_t read_decimals(std::string_view digits) {
  unsigned v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 255) return kDefaultDecimals;
  }
  return static_cast<uint8_t>(v);
}

// "$(calc:LABEL:VARS:FORMULA[:DECIMALS])" at the start of s.
std::optional<size_t> match_calc(std::string_view s, Seg& out) {
  constexpr std::string_view kHead = "$(calc:";
  size_t p1 = kHead.size();
  size_t e1 = run_end(s, p1, ":");
  if (e1 == p1 || e1 >= s.size()) return std::nullopt;
  size_t p2 = e1 + 1;
  size_t e2 = run_end(s, p2, ":");
  if (e2 == p2 || e2 >= s.size()) return std::nullopt;
  size_t p3 = e2 + 1;
  size_t e3 = run_end(s, p3, ":");
  if (e3 == p3) return std::nullopt;
  std::optional<size_t> formula_end, match_end;
  std::optional<std::string_view> decimals;
  // The longest formula first: up to the ":" with digits and ")" after it.
  if (e3 < s.size()) {
    size_t d = e3 + 1, de = d;
    while (de < s.size() && is_digit(s[de])) ++de;
    if (de > d && de < s.size() && s[de] == ')') {
      formula_end = e3;
      decimals = s.substr(d, de - d);
      match_end = de + 1;
    }
  }
  // Otherwise the last ")" inside the run.
  if (!formula_end) {
    for (size_t k = e3; k > p3 + 1; --k) {
      if (s[k - 1] == ')') {
        formula_end = k - 1;
        match_end = k;
        break;
      }
    }
    if (!formula_end) return std::nullopt;
  }
  out.type = Seg::Type::Calculate;
  out.label = std::string(s.substr(p1, e1 - p1));
  std::string_view vars = s.substr(p2, e2 - p2);
  for (size_t i = 0; i <= vars.size();) {
    size_t c = vars.find(',', i);
    if (c == std::string_view::npos) c = vars.size();
    std::string piece = trim_unicode(vars.substr(i, c - i));
    if (!piece.empty()) out.variables.push_back(std::move(piece));
    i = c + 1;
  }
  out.formula = std::string(s.substr(p3, *formula_end - p3));
  out.decimals = decimals ? read_decimals(*decimals) : kDefaultDecimals;
  return match_end;
}

// The option-name pattern at the start of s: white space, a name, an
// optional "*", white space, ":".
bool option_name_at(std::string_view s) {
  size_t i = leading_space(s);
  size_t n = i;
  while (n < s.size() && is_name_char(s[n])) ++n;
  if (n == i) return false;
  if (n < s.size() && s[n] == '*') ++n;
  n += leading_space(s.substr(n));
  return n < s.size() && s[n] == ':';
}

// A choice group opening at s[0] == '(': its options and length.
std::optional<size_t> match_choice(std::string_view s, Seg& out) {
  int depth = 1;
  bool colon = false;
  size_t close = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        close = i;
        break;
      }
    } else if (c == ':' && depth == 1) {
      colon = true;
    }
  }
  if (close == 0 || !colon) return std::nullopt;
  std::string_view inner = s.substr(1, close - 1);
  std::vector<size_t> splits;
  int d = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '(') ++d;
    else if (c == ')') d = d > 0 ? d - 1 : 0;
    else if (c == '/' && d == 0 && option_name_at(inner.substr(i + 1))) splits.push_back(i);
  }
  std::vector<Choice> choices;
  for (size_t k = 0; k <= splits.size(); ++k) {
    size_t from = k == 0 ? 0 : splits[k - 1] + 1;  // a later piece drops its "/"
    size_t to = k < splits.size() ? splits[k] : inner.size();
    std::string_view piece = inner.substr(from, to - from);
    size_t colon_at = piece.find(':');
    if (colon_at == std::string_view::npos) continue;
    Choice ch;
    ch.key = trim_unicode(piece.substr(0, colon_at));
    ch.value = trim_unicode(piece.substr(colon_at + 1));
    if (!ch.key.empty() && ch.key.back() == '*') {
      ch.is_default = true;
      ch.key.pop_back();
    }
    if (ch.key.empty()) continue;
    choices.push_back(std::move(ch));
  }
  if (choices.empty()) return std::nullopt;
  out.type = Seg::Type::Choice;
  out.choices = std::move(choices);
  return close + 1;
}

}  // namespace

ParsedTemplate genius_template_parse(std::string_view text) {
  ParsedTemplate out;
  size_t pos = 0, pending = 0;
  auto flush = [&] {
    if (pos > pending) {
      Seg t;
      t.content = std::string(text.substr(pending, pos - pending));
      out.segments.push_back(std::move(t));
    }
  };
  while (pos < text.size()) {
    std::string_view rest = text.substr(pos);
    Seg seg;
    std::optional<size_t> len;
    if (rest.starts_with("$(input:")) len = match_input(rest, seg);
    else if (rest.starts_with("$(calc:")) len = match_calc(rest, seg);
    else if (rest[0] == '(' && (pos == 0 || text[pos - 1] != '$')) {
      len = match_choice(rest, seg);
      if (len) seg.index = out.choice_count++;
    }
    if (len) {
      flush();
      out.segments.push_back(std::move(seg));
      pos += *len;
      pending = pos;
      continue;
    }
    pos += utf8_len(static_cast<unsigned char>(text[pos]));
    if (pos > text.size()) pos = text.size();
  }
  flush();
  return out;
}

nlohmann::ordered_json parsed_template_to_value(const ParsedTemplate& p) {
  using OJson = nlohmann::ordered_json;
  OJson segments = OJson::array();
  for (const auto& s : p.segments) {
    OJson j;
    switch (s.type) {
      case Seg::Type::Text:
        j["type"] = "text";
        j["content"] = s.content;
        break;
      case Seg::Type::Input:
        j["type"] = "input";
        j["label"] = s.label;
        j["validation"] = s.validation;
        j["regex"] = s.regex ? OJson(*s.regex) : OJson(nullptr);
        break;
      case Seg::Type::Calculate:
        j["type"] = "calculate";
        j["label"] = s.label;
        j["variables"] = s.variables;
        j["formula"] = s.formula;
        j["decimals"] = s.decimals;
        break;
      case Seg::Type::Choice: {
        OJson choices = OJson::array();
        for (const auto& c : s.choices) {
          OJson cj;
          cj["key"] = c.key;
          cj["value"] = c.value;
          cj["isDefault"] = c.is_default;
          choices.push_back(std::move(cj));
        }
        j["type"] = "choice";
        j["group"] = OJson{{"choices", std::move(choices)}};
        j["index"] = s.index;
        break;
      }
    }
    segments.push_back(std::move(j));
  }
  OJson out;
  out["segments"] = std::move(segments);
  out["choice_count"] = p.choice_count;
  return out;
}

}  // namespace quillon::genius
