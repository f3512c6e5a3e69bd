#include "expansion/snippet_source.h"

#include "snippets/snippet_store.h"

namespace quillon::expansion {

core::Result<ItemList<SnippetItem>> snippet_source_items() { return snippets::snippets_shared(); }

std::optional<core::ListStretch> snippet_source_changes(const std::weak_ptr<const std::vector<SnippetItem>>& older,
                                                        const ItemList<SnippetItem>& newer) {
  return snippets::snippets_stretch_between(older, newer);
}

std::vector<std::pair<std::string, std::optional<std::string>>> snippet_source_folders() {
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  auto folders = snippets::snippet_folders_snapshot();
  if (!folders) return out;
  for (const auto& f : *folders) out.emplace_back(f.id, f.parentId);
  return out;
}

}  // namespace quillon::expansion
