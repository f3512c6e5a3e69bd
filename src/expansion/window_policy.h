// Window policy: the first window rule that matches the window in front (the
// settings' `windowRules`, only while `windowRulesEnabled`; else
// `windowRulesGeneral`) decides which snippets may expand there. This file
// holds the compiled form of a snippet policy that the expansion check asks
// about each candidate. The rule matching itself is the settings' own
// (settings/window_matching.h). Pure functions; any thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "settings/settings.h"
#include "settings/window_matching.h"
#include "settings/window_rules.h"

namespace quillon::expansion {

using settings::WindowMatcher;
using settings::WindowPolicy;
using settings::WindowRule;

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

// The folders of the snippet and genius stores as (id, parent id) pairs.
// Without it only a candidate's own folder is tested.
using FolderParentsSource = std::function<std::vector<std::pair<std::string, std::optional<std::string>>>()>;

ResolvedSnippetPolicy window_policy_compile(const WindowPolicy& policy, const FolderParentsSource& folders = {});
bool window_policy_allows(const ResolvedSnippetPolicy& p, std::string_view id,
                          const std::vector<std::string>& tags, std::optional<std::string_view> folder_id);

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
                                            const std::function<std::optional<std::string>()>& read_title,
                                            const FolderParentsSource& folders = {});

}  // namespace quillon::expansion
