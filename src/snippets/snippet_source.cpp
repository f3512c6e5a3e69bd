#include "snippets/snippet_source.h"

#include <mutex>

#include "snippets/snippet_store.h"

namespace quillon::snippets {

std::vector<keyboard::SnippetItem> snippet_items(const std::vector<Snippet>& snippets) {
  std::vector<keyboard::SnippetItem> out;
  out.reserve(snippets.size());
  for (const auto& s : snippets) {
    out.push_back(keyboard::SnippetItem{s.id, s.abbreviation, s.aliases, s.content, s.tags, s.folderId,
                                        s.isRichText, s.disabled});
  }
  return out;
}

namespace {

struct Converted {
  std::mutex mu;
  std::shared_ptr<const std::vector<Snippet>> from;
  keyboard::ItemList<keyboard::SnippetItem> items;
};

core::Result<keyboard::ItemList<keyboard::SnippetItem>> current_items() {
  // Never destroyed: hook threads may still ask while the process exits.
  static auto* converted = new Converted;
  Converted& c = *converted;
  auto list = snippets_shared();
  std::lock_guard lk(c.mu);
  if (c.from != list || !c.items) {
    c.items = std::make_shared<const std::vector<keyboard::SnippetItem>>(snippet_items(*list));
    c.from = std::move(list);
  }
  return c.items;
}

}  // namespace

void snippet_source_install() {
  keyboard::expansion_sources_update([](keyboard::ExpansionSources& s) { s.snippets = current_items; });
}

}  // namespace quillon::snippets
