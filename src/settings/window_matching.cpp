#include "settings/window_matching.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/text_fold.h"
#include "core/utf8.h"
#include "crypto/uuid.h"

namespace quillon::settings {

namespace {

bool is_separator(UChar32 c) {
  switch (c) {
    case 0x2D: case 0x2013: case 0x2014: case 0x7C: case 0x3A: case 0x28: case 0x29:
    case 0x5B: case 0x5D: case 0x7B: case 0x7D: case 0x2C: case 0x3B: case 0x2F:
    case 0x5C: case 0x22: case 0x27: case 0xB7: case 0x2022: case 0x2A:
      return true;
    default:
      return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
  }
}

bool is_digit_char(UChar32 c) {
  int8_t t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace

std::vector<std::string> window_title_words(std::string_view text) {
  std::string folded = core::fold_text_for_match(text);
  std::vector<std::string> words;
  std::string piece;
  size_t chars = 0;
  bool has_digit = false;
  auto flush = [&] {
    // Strip full stops from both ends.
    size_t b = piece.find_first_not_of('.');
    size_t e = piece.find_last_not_of('.');
    std::string w = b == std::string::npos ? std::string() : piece.substr(b, e - b + 1);
    size_t stripped = piece.size() - w.size();  // dots are one byte and one character each
    size_t n = chars - stripped;
    if (n >= 3 && !has_digit) words.push_back(std::move(w));
    piece.clear();
    chars = 0;
    has_digit = false;
  };
  for (size_t i = 0; i < folded.size();) {
    const core::Utf8Char ch = core::utf8_decode(folded, i);
    const auto c = static_cast<UChar32>(ch.cp);
    const size_t start = i;
    i += ch.len;
    if (is_separator(c)) {
      flush();
      continue;
    }
    piece.append(folded, start, ch.len);
    ++chars;
    if (is_digit_char(c)) has_digit = true;
  }
  flush();
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

bool window_rule_uses_title(std::string_view match_type) {
  return match_type != "class_only" && match_type != "exe_only";
}

bool window_matcher_matches(const WindowMatcher& m, std::string_view window_title, std::string_view bundle_id,
                            const ExeNameProvider& exe_name) {
  if (m.matchType == "class_only") return m.className == bundle_id;
  if (m.matchType == "exe_only") return !m.exeName.empty() && exe_name && m.exeName == exe_name();
  if (m.matchType == "title_words") {
    if (m.className != bundle_id) return false;
    auto want = window_title_words(m.title);
    if (want.empty()) return false;
    auto have = window_title_words(window_title);
    return std::includes(have.begin(), have.end(), want.begin(), want.end());
  }
  return m.title == window_title && m.className == bundle_id;
}

const WindowRule* window_rule_first_match(const std::vector<WindowRule>& rules, bool enabled,
                                          std::string_view window_title, std::string_view bundle_id,
                                          const ExeNameProvider& exe_name) {
  if (!enabled) return nullptr;
  for (const auto& r : rules)
    if (window_matcher_matches(r.matcher, window_title, bundle_id, exe_name)) return &r;
  return nullptr;
}

bool window_rule_disables_chords(const std::vector<WindowRule>& rules, bool enabled, std::string_view window_title,
                                 std::string_view bundle_id, const ExeNameProvider& exe_name) {
  auto* r = window_rule_first_match(rules, enabled, window_title, bundle_id, exe_name);
  return r && !r->chordsEnabled;
}

bool window_rule_disables_empowered_mouse(const std::vector<WindowRule>& rules, bool enabled,
                                          std::string_view window_title, std::string_view bundle_id,
                                          const ExeNameProvider& exe_name) {
  auto* r = window_rule_first_match(rules, enabled, window_title, bundle_id, exe_name);
  return r && !r->empoweredMouseEnabled;
}

WindowRule window_rule_new(std::string_view title, std::string_view class_name, std::string_view exe_name) {
  WindowRule r;
  r.id = crypto::new_uuid_v4();
  r.matcher.title = std::string(title);
  r.matcher.className = std::string(class_name);
  r.matcher.exeName = std::string(exe_name);
  r.matcher.matchType = exe_name.empty() ? "both" : "exe_only";
  r.policy = settings_default_window_policy();
  r.chordsEnabled = true;
  r.empoweredMouseEnabled = true;
  return r;
}

}  // namespace quillon::settings
