// Window policy: per-application rules (the settings' `windowRules`, first
// match wins, only while `windowRulesEnabled`) decide which snippets may
// expand in the window in front, and whether chords and the empowered mouse
// act there. This file holds the matching of a rule against a window, the
// word split of window titles, the compiled form of a snippet policy that
// the expansion check asks about each candidate, and the constructor of a
// new rule for a window.
//
// Comparisons are exact and case-sensitive except the title-word test. Pure
// functions (the folder-ancestry source aside); any thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "settings/settings.h"
#include "settings/window_rules.h"

namespace quillon::expansion {

using settings::WindowMatcher;
using settings::WindowPolicy;
using settings::WindowRule;

// Yields the executable name of the window's application, on demand.
using ExeNameProvider = std::function<std::string()>;

bool window_matcher_matches(const WindowMatcher& m, std::string_view window_title, std::string_view bundle_id,
                            const ExeNameProvider& exe_name);
// False for "class_only" and "exe_only": only those never read the title.
bool window_rule_uses_title(std::string_view match_type);
// The distinct words of a title (folded, split, dots stripped from the ends,
// at least 3 characters, no digit), sorted by bytes.
std::vector<std::string> window_title_words(std::string_view text);
// Lower case with accented Latin letters folded to their plain letters.
std::string window_title_fold(std::string_view text);

const WindowRule* window_rule_first_match(const std::vector<WindowRule>& rules, bool enabled,
                                          std::string_view window_title, std::string_view bundle_id,
                                          const ExeNameProvider& exe_name);
bool window_rule_disables_chords(const std::vector<WindowRule>& rules, bool enabled, std::string_view window_title,
                                 std::string_view bundle_id, const ExeNameProvider& exe_name);
bool window_rule_disables_empowered_mouse(const std::vector<WindowRule>& rules, bool enabled,
                                          std::string_view window_title, std::string_view bundle_id,
                                          const ExeNameProvider& exe_name);

enum class PolicyMode { AllowAll, BlockAll, Only, Except };

struct ResolvedSnippetPolicy {
  PolicyMode mode = PolicyMode::AllowAll;
  std::unordered_set<std::string> snippet_ids;
  std::unordered_set<std::string> tags;
  std::unordered_set<std::string> folder_ids;
  // Folder id to parent id (none for a top folder); filled only when
  // folder_ids is not empty.
  std::map<std::string, std::optional<std::string>> folder_parents;
};

// The folders of the snippet and genius stores as (id, parent id) pairs;
// installed by those stores when they start (until then no ancestry is
// known and only a candidate's own folder is tested).
using FolderParentsSource = std::function<std::vector<std::pair<std::string, std::optional<std::string>>>()>;
void window_policy_set_folder_sources(FolderParentsSource snippets, FolderParentsSource genius);

ResolvedSnippetPolicy window_policy_compile(const WindowPolicy& policy);
bool window_policy_allows(const ResolvedSnippetPolicy& p, std::string_view id,
                          const std::vector<std::string>& tags, const std::optional<std::string>& folder_id);

// The facts about the window in front that a resolution matches against.
struct WindowFacts {
  std::string bundle_id;
  std::string exe_name;
  int32_t pid = 0;
};
// The snippet policy for a window: allow_all while rules are off, else the
// first matching rule's policy, else `windowRulesGeneral`, compiled. The
// title is read (through `read_title`, at most once) only when some rule
// needs it; none counts as empty.
ResolvedSnippetPolicy window_policy_resolve(const settings::Settings& s, const WindowFacts& window,
                                            const std::function<std::optional<std::string>()>& read_title);

// A new rule for a window: a new random id, the matcher (`matchType`
// "exe_only" when exeName is not empty, else "both"), the default policy,
// chords and the empowered mouse on.
WindowRule window_rule_new(std::string_view title, std::string_view class_name, std::string_view exe_name);
inline WindowRule window_rule_new_for_window(std::string_view title, std::string_view class_name,
                                             std::string_view exe_name) {
  return window_rule_new(title, class_name, exe_name);
}

}  // namespace quillon::expansion
