#include "expansion/window_policy.h"

namespace quillon::expansion {

ResolvedSnippetPolicy window_policy_compile(const WindowPolicy& policy, const FolderParentsSource& folders) {
  ResolvedSnippetPolicy out;
  if (policy.mode == "block_all") {
    out.mode = PolicyMode::BlockAll;
    return out;
  }
  if (policy.mode == "only") out.mode = PolicyMode::Only;
  else if (policy.mode == "except") out.mode = PolicyMode::Except;
  else return out;
  const auto& sel = policy.selection;
  out.snippet_ids.insert(sel.snippetIds.begin(), sel.snippetIds.end());
  out.tags.insert(sel.tags.begin(), sel.tags.end());
  out.folder_ids.insert(sel.folderIds.begin(), sel.folderIds.end());
  if (!out.folder_ids.empty() && folders)
    for (auto& [id, parent] : folders()) out.folder_parents[id] = parent;
  return out;
}

bool window_policy_allows(const ResolvedSnippetPolicy& p, std::string_view id,
                          const std::vector<std::string>& tags, std::optional<std::string_view> folder_id) {
  if (p.mode == PolicyMode::AllowAll) return true;
  if (p.mode == PolicyMode::BlockAll) return false;
  bool selected = p.snippet_ids.count(std::string(id)) > 0;
  for (size_t i = 0; !selected && i < tags.size(); ++i) selected = p.tags.count(tags[i]) > 0;
  if (!selected && !p.folder_ids.empty() && folder_id) {
    std::optional<std::string> folder{std::string(*folder_id)};
    // The candidate's own folder and at most 64 ancestors.
    for (int tested = 0; folder && tested < 65 && !selected; ++tested) {
      selected = p.folder_ids.count(*folder) > 0;
      auto it = p.folder_parents.find(*folder);
      folder = it == p.folder_parents.end() ? std::nullopt : it->second;
    }
  }
  return p.mode == PolicyMode::Only ? selected : !selected;
}

ResolvedSnippetPolicy window_policy_resolve(const settings::Settings& s, const WindowFacts& window,
                                            const std::function<std::optional<std::string>()>& read_title,
                                            const FolderParentsSource& folders) {
  if (!s.windowRulesEnabled) return {};
  std::string title;
  for (const auto& r : s.windowRules)
    if (settings::window_rule_uses_title(r.matcher.matchType)) {
      if (read_title)
        if (auto t = read_title()) title = *t;
      break;
    }
  settings::ExeNameProvider exe = [&] { return window.exe_name; };
  const WindowRule* rule = settings::window_rule_first_match(s.windowRules, true, title, window.bundle_id, exe);
  return window_policy_compile(rule ? rule->policy : s.windowRulesGeneral, folders);
}

}  // namespace quillon::expansion
