#include "expansion/template_source.h"

#include <memory>
#include <mutex>
#include <optional>

#include "clipboard/clipboard_preview.h"
#include "templates/template_store.h"

namespace quillon::expansion {

std::vector<TemplateItem> template_items(const std::vector<templates::Template>& list) {
  std::vector<TemplateItem> out;
  out.reserve(list.size());
  for (const auto& t : list)
    out.push_back(TemplateItem{t.id, t.abbreviation, clipboard::clipboard_preview_text(t.clipboardData),
                               t.clipboardData, t.disabled});
  return out;
}

core::Result<ItemList<TemplateItem>> template_source_items() {
  struct Cache {
    std::mutex mu;
    std::optional<uint64_t> revision;
    ItemList<TemplateItem> items;
  };
  static auto* cache = new Cache;  // never destroyed: hook threads may ask while the process exits
  uint64_t revision = templates::templates_revision();
  std::lock_guard lk(cache->mu);
  if (cache->revision != revision) {
    auto list = templates::enabled_templates_snapshot();
    if (!list) return core::err(list.error());
    cache->items = std::make_shared<const std::vector<TemplateItem>>(template_items(*list));
    cache->revision = revision;
  }
  return cache->items;
}

}  // namespace quillon::expansion
