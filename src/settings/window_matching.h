// Matching window rules against a window: the matcher test (exact and
// case-sensitive except the title-word test), the word split of window
// titles, the first matching rule and what it switches off, and the
// constructor of a new rule for a window. Pure functions; any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/window_rules.h"

namespace quillon::settings {

// Yields the executable name of the window's application, on demand.
using ExeNameProvider = std::function<std::string()>;

bool window_matcher_matches(const WindowMatcher& m, std::string_view window_title, std::string_view bundle_id,
                            const ExeNameProvider& exe_name);
// False for "class_only" and "exe_only": only those never read the title.
bool window_rule_uses_title(std::string_view match_type);
// The distinct words of a title (folded with core::fold_text_for_match, split, dots stripped from the ends,
// at least 3 characters, no digit), sorted by bytes.
std::vector<std::string> window_title_words(std::string_view text);

const WindowRule* window_rule_first_match(const std::vector<WindowRule>& rules, bool enabled,
                                          std::string_view window_title, std::string_view bundle_id,
                                          const ExeNameProvider& exe_name);
bool window_rule_disables_chords(const std::vector<WindowRule>& rules, bool enabled, std::string_view window_title,
                                 std::string_view bundle_id, const ExeNameProvider& exe_name);
bool window_rule_disables_empowered_mouse(const std::vector<WindowRule>& rules, bool enabled,
                                          std::string_view window_title, std::string_view bundle_id,
                                          const ExeNameProvider& exe_name);

// A new rule for a window: a new random id, the matcher (`matchType`
// "exe_only" when exeName is not empty, else "both"), the default policy,
// chords and the empowered mouse on.
WindowRule window_rule_new(std::string_view title, std::string_view class_name, std::string_view exe_name);
inline WindowRule window_rule_new_for_window(std::string_view title, std::string_view class_name,
                                             std::string_view exe_name) {
  return window_rule_new(title, class_name, exe_name);
}

}  // namespace quillon::settings
