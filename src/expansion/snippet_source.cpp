#include "expansion/snippet_source.h"

#include <mutex>

#include "snippets/snippet_store.h"

namespace quillon::expansion {

std::vector<SnippetItem> snippet_items(const std::vector<snippets::Snippet>& list) {
  std::vector<SnippetItem> out;
  out.reserve(list.size());
  for (const auto& s : list)
    out.push_back(SnippetItem{s.id, s.abbreviation, s.aliases, s.content, s.tags, s.folderId, s.isRichText, s.disabled});
  return out;
}

namespace {

struct Converted {
  std::mutex mu;
  std::shared_ptr<const std::vector<snippets::Snippet>> from;
  ItemList<SnippetItem> items;
};

}  // namespace

core::Result<ItemList<SnippetItem>> snippet_source_items() {
  // Never destroyed: hook threads may still ask while the process exits.
  static auto* converted = new Converted;
  Converted& c = *converted;
  auto list = snippets::snippets_shared();
  std::lock_guard lk(c.mu);
  if (c.from != list || !c.items) {
    c.items = std::make_shared<const std::vector<SnippetItem>>(snippet_items(*list));
    c.from = std::move(list);
  }
  return c.items;
}

std::vector<std::pair<std::string, std::optional<std::string>>> snippet_source_folders() {
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  auto folders = snippets::snippet_folders_snapshot();
  if (!folders) return out;
  for (const auto& f : *folders) out.emplace_back(f.id, f.parentId);
  return out;
}

}  // namespace quillon::expansion
