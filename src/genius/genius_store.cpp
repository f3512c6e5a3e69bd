#include "genius/genius_store.h"

#include "snippets/item_store.h"

namespace quillon::genius {

GeniusStore& genius_store() {
  static auto* s = new GeniusStore(snippets::item_store_spec<GeniusSnippetData>(
      "genius_snippets.json", "genius", sync::SyncFileType::GeniusSnippets, genius_data_from_json_bytes,
      genius_data_to_pretty_json));
  return *s;
}

void genius_store_init() { (void)genius_store().snapshot(); }

void genius_store_reset() { genius_store().reset(); }

core::Status genius_snippets_reload() {
  if (auto r = genius_store().reload(); !r) return core::err("Failed to reload data: " + r.error());
  return {};
}

core::Result<GeniusWriteGuard> genius_store_write() { return genius_store().write(); }

core::Status genius_store_save(GeniusWriteGuard guard) { return genius_store().save(std::move(guard)); }

core::Result<std::vector<GeniusSnippet>> genius_snippets_snapshot() { return genius_store().snapshot()->snippets; }

core::Result<std::vector<SnippetFolder>> genius_folders_snapshot() { return genius_store().snapshot()->folders; }

core::Result<std::optional<GeniusSnippet>> genius_snippet_get(std::string_view id) {
  return snippets::item_with_id(genius_store(), id);
}

std::shared_ptr<const GeniusSnippetData> genius_shared() { return genius_store().snapshot(); }

core::Status genius_use_count_increment(std::string_view id) {
  return snippets::item_use_count_increment(genius_store(), id);
}

}  // namespace quillon::genius
