#include "didivovuv_hotswaps/hotswap_match.h"

#include <unicode/uchar.h>

#include "core/utf8.h"

namespace quillon::didivovuv_hotswaps {

namespace {

constexpr char32_t kHole = 0xE000;  // stands for a capture in a pattern's skeleton

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The accented Latin letters the comparison ignores, after lower-casing.
char32_t fold_accent(char32_t c) {
  switch (c) {
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å': case U'ā': return U'a';
    case U'ç': return U'c';
    case U'è': case U'é': case U'ê': case U'ë': case U'ē': return U'e';
    case U'ì': case U'í': case U'î': case U'ï': case U'ī': return U'i';
    case U'ñ': return U'n';
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö': case U'ō': return U'o';
    case U'ù': case U'ú': case U'û': case U'ü': case U'ū': return U'u';
    case U'ý': case U'ÿ': return U'y';
    default: return c;
  }
}

// The simple lower case is the first character of the full one.
char32_t lower(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

std::u32string_view trim32(std::u32string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && is_white_space(s[a])) ++a;
  while (b > a && is_white_space(s[b - 1])) --b;
  return s.substr(a, b - a);
}

CaptureKey key_of(const std::string& name, size_t& wildcards) {
  if (name.empty() || name == "*") return {true, wildcards++, {}};
  return {false, 0, hotswap_normalize(name)};
}

size_t find32(const std::u32string& hay, const std::u32string& needle, size_t from, size_t limit) {
  if (needle.size() > limit) return std::u32string::npos;
  auto pos = std::u32string_view(hay).substr(0, limit).find(needle, from);
  return pos;
}

}  // namespace

std::string_view pattern_error_message(PatternError e) {
  return e == PatternError::NoCapture ? "Pattern mode needs at least one {{capture}} in the trigger."
                                      : "Two captures can't sit side by side — put some text between them.";
}

std::string trim_space(std::string_view text) { return core::u32_to_utf8(trim32(core::utf8_to_u32(text))); }

uint32_t content_line_count(std::string_view text) {
  uint32_t breaks = 0;
  for (char c : text) breaks += c == '\n';
  uint32_t lines = breaks + 1;
  if (!text.empty() && text.back() == '\n') --lines;
  return lines == 0 ? 1 : lines;
}

FoldedText hotswap_fold_text(std::u32string_view source) {
  FoldedText out;
  out.chars.reserve(source.size());
  out.spans.reserve(source.size());
  bool in_run = false;
  size_t run_start = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    char32_t c = source[i];
    if (is_white_space(c)) {
      if (!in_run) in_run = true, run_start = i;
      continue;
    }
    if (in_run) {
      // A run before the first folded character is dropped.
      if (!out.chars.empty()) {
        out.chars.push_back(U' ');
        out.spans.emplace_back(run_start, i);
      }
      in_run = false;
    }
    out.chars.push_back(fold_accent(lower(c)));
    out.spans.emplace_back(i, i + 1);
  }
  return out;
}

std::string hotswap_normalize(std::string_view text) {
  return core::u32_to_utf8(hotswap_fold_text(core::utf8_to_u32(text)).chars);
}

std::vector<HotswapSegment> hotswap_split_template(std::string_view text) {
  std::vector<HotswapSegment> out;
  std::string literal;
  size_t at = 0;
  for (;;) {
    size_t open = text.find("{{", at);
    if (open == std::string_view::npos) break;
    size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    literal.append(text.substr(at, open - at));
    out.push_back({false, std::move(literal)});
    literal.clear();
    out.push_back({true, trim_space(text.substr(open + 2, close - open - 2))});
    at = close + 2;
  }
  literal.append(text.substr(at));
  out.push_back({false, std::move(literal)});
  return out;
}

std::variant<CompiledPattern, PatternError> hotswap_pattern_compile(std::string_view trigger) {
  auto segments = hotswap_split_template(trigger);
  CompiledPattern p;
  std::u32string skeleton;
  size_t wildcards = 0;
  for (const auto& s : segments) {
    if (!s.capture) {
      for (char32_t c : core::utf8_to_u32(s.text))
        if (c != kHole) skeleton.push_back(c);
      continue;
    }
    skeleton.push_back(kHole);
    p.keys.push_back(key_of(s.text, wildcards));
  }
  if (p.keys.empty()) return PatternError::NoCapture;
  auto folded = hotswap_fold_text(skeleton).chars;
  std::u32string piece;
  for (char32_t c : folded) {
    if (c == kHole) {
      p.literals.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  p.literals.push_back(std::move(piece));
  if (p.literals.size() != p.keys.size() + 1) return PatternError::NoCapture;
  for (size_t k = 1; k + 1 < p.literals.size(); ++k)
    if (p.literals[k].empty()) return PatternError::AdjacentCaptures;
  return p;
}

namespace {

std::optional<HotswapMatch> match_pattern(const CompiledPattern& p, const FoldedText& folded,
                                          std::u32string_view source) {
  const auto& text = folded.chars;
  const auto& first = p.literals.front();
  const auto& last = p.literals.back();
  if (text.size() < first.size() + last.size()) return std::nullopt;
  if (text.compare(0, first.size(), first) != 0) return std::nullopt;
  if (text.compare(text.size() - last.size(), last.size(), last) != 0) return std::nullopt;
  const size_t limit = text.size() - last.size();  // inner literals may not reach into the last one
  std::vector<std::pair<size_t, size_t>> spans;
  size_t cursor = first.size();
  for (size_t k = 1; k + 1 < p.literals.size(); ++k) {
    const auto& lit = p.literals[k];
    size_t pos = find32(text, lit, cursor + 1, limit);
    if (pos == std::u32string::npos) return std::nullopt;
    spans.emplace_back(cursor, pos);
    cursor = pos + lit.size();
  }
  spans.emplace_back(cursor, limit);
  HotswapMatch m;
  m.start = 0;
  m.end = text.size();
  for (size_t k = 0; k < spans.size(); ++k) {
    auto [a, b] = spans[k];
    if (a >= b) return std::nullopt;
    size_t s = folded.spans[a].first, e = folded.spans[b - 1].second;
    auto value = trim32(source.substr(s, e - s));
    if (value.empty()) return std::nullopt;
    m.captures.push_back({p.keys[k], core::u32_to_utf8(value)});
  }
  return m;
}

}  // namespace

std::optional<HotswapMatch> hotswap_match(std::string_view trigger, bool pattern, HotswapMatchMode mode,
                                          const FoldedText& folded, std::u32string_view source) {
  if (pattern) {
    auto compiled = hotswap_pattern_compile(trigger);
    if (auto* p = std::get_if<CompiledPattern>(&compiled)) return match_pattern(*p, folded, source);
    return std::nullopt;
  }
  const auto want = hotswap_fold_text(core::utf8_to_u32(trigger)).chars;
  if (want.empty()) return std::nullopt;
  const auto& text = folded.chars;
  switch (mode) {
    case HotswapMatchMode::Exact:
      if (text != want) return std::nullopt;
      return HotswapMatch{{}, 0, text.size()};
    case HotswapMatchMode::Included: {
      size_t pos = text.find(want);
      if (pos == std::u32string::npos) return std::nullopt;
      return HotswapMatch{{}, pos, pos + want.size()};
    }
    case HotswapMatchMode::And: {
      size_t at = 0;
      while (at < want.size()) {
        size_t sp = want.find(U' ', at);
        if (sp == std::u32string::npos) sp = want.size();
        if (sp > at && text.find(want.substr(at, sp - at)) == std::u32string::npos) return std::nullopt;
        at = sp + 1;
      }
      return HotswapMatch{{}, 0, text.size()};
    }
  }
  return std::nullopt;
}

std::string hotswap_render_replacement(std::string_view replacement, const std::vector<Capture>& captures) {
  if (captures.empty()) return std::string(replacement);
  std::string out;
  size_t wildcards = 0;
  for (const auto& s : hotswap_split_template(replacement)) {
    if (!s.capture) {
      out += s.text;
      continue;
    }
    CaptureKey key = key_of(s.text, wildcards);
    const Capture* found = nullptr;
    for (const auto& c : captures)
      if (c.key == key) {
        found = &c;
        break;
      }
    out += found ? found->value : "{{" + s.text + "}}";
  }
  return out;
}

std::string hotswap_apply_swap(std::u32string_view source, const FoldedText& folded, size_t start, size_t end,
                               std::string_view rendered, bool whole) {
  if (whole) return std::string(rendered);
  size_t s = 0, e = 0;
  if (start < end && end <= folded.spans.size()) {
    s = folded.spans[start].first;
    e = folded.spans[end - 1].second;
  } else if (start < folded.spans.size()) {
    s = e = folded.spans[start].first;
  }
  std::string out = core::u32_to_utf8(source.substr(0, s));
  out += rendered;
  out += core::u32_to_utf8(source.substr(e));
  return out;
}

HotswapPreview hotswap_preview(const HotswapInput& rule, std::string_view sample) {
  HotswapPreview out;
  if (rule.pattern) {
    auto compiled = hotswap_pattern_compile(rule.trigger);
    if (auto* e = std::get_if<PatternError>(&compiled)) {
      out.pattern_error = std::string(pattern_error_message(*e));
      return out;
    }
  }
  const auto source = core::utf8_to_u32(sample);
  const auto folded = hotswap_fold_text(source);
  if (folded.chars.empty()) return out;
  auto m = hotswap_match(rule.trigger, rule.pattern, rule.matchMode, folded, source);
  if (!m) return out;
  out.matched = true;
  for (const auto& c : m->captures) out.captures.emplace_back(c.key.wildcard ? "*" : c.key.name, c.value);
  Hotswap h;
  h.matchMode = rule.matchMode;
  for (const auto& s : rule.swaps) {
    if (trim_space(s.replacement).empty()) continue;
    auto rendered = hotswap_render_replacement(s.replacement, m->captures);
    out.outputs.push_back(hotswap_apply_swap(source, folded, m->start, m->end, rendered, swap_is_whole(h, s)));
  }
  return out;
}

nlohmann::ordered_json hotswap_preview_to_value(const HotswapPreview& p) {
  nlohmann::ordered_json v;
  v["matched"] = p.matched;
  if (p.pattern_error) v["patternError"] = *p.pattern_error;
  v["captures"] = nlohmann::ordered_json::array();
  for (const auto& [name, value] : p.captures) v["captures"].push_back({{"name", name}, {"value", value}});
  v["outputs"] = p.outputs;
  return v;
}

std::vector<HotswapEntry> hotswap_entries(const HotswapData& data, std::string_view text) {
  if (data.hotswaps.empty()) return {};
  const auto source = core::utf8_to_u32(text);
  const auto folded = hotswap_fold_text(source);
  if (folded.chars.empty()) return {};
  std::vector<HotswapEntry> patterns, others;
  for (const auto& h : data.hotswaps) {
    if (!h.enabled || h.swaps.empty()) continue;
    auto m = hotswap_match(h.trigger, h.pattern, h.matchMode, folded, source);
    if (!m) continue;
    for (const auto& s : h.swaps) {
      if (trim_space(s.replacement).empty()) continue;
      HotswapEntry e;
      e.line = swap_is_whole(h, s);
      e.name = hotswap_render_replacement(s.replacement, m->captures);
      e.trigger = h.trigger;
      e.content = hotswap_apply_swap(source, folded, m->start, m->end, e.name, e.line);
      e.line_count = content_line_count(e.content);
      (h.pattern ? patterns : others).push_back(std::move(e));
    }
  }
  for (auto& e : others) patterns.push_back(std::move(e));
  return patterns;
}

}  // namespace quillon::didivovuv_hotswaps
