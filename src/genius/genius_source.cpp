#include "genius/genius_source.h"

#include <mutex>

#include "genius/genius_store.h"

namespace quillon::genius {

namespace {

struct Converted {
  std::mutex mu;
  std::shared_ptr<const GeniusSnippetData> from;
  expansion::ItemList<expansion::GeniusItem> items;
};

}  // namespace

core::Result<expansion::ItemList<expansion::GeniusItem>> genius_source_items() {
  // Never destroyed: hook threads may still ask while the process exits.
  static auto* converted = new Converted;
  Converted& c = *converted;
  auto data = genius_shared();
  std::lock_guard lk(c.mu);
  if (c.from != data || !c.items) {
    std::vector<expansion::GeniusItem> items;
    items.reserve(data->snippets.size());
    for (const auto& s : data->snippets)
      items.push_back(expansion::GeniusItem{s.id, s.abbreviation, s.tags, s.folderId, s.template_text, s.disabled});
    c.items = std::make_shared<const std::vector<expansion::GeniusItem>>(std::move(items));
    c.from = std::move(data);
  }
  return c.items;
}

std::vector<std::pair<std::string, std::optional<std::string>>> genius_source_folders() {
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  auto data = genius_shared();
  for (const auto& f : data->folders) out.emplace_back(f.id, f.parentId);
  return out;
}

}  // namespace quillon::genius
