#include "templates/template_source.h"

#include <memory>
#include <mutex>
#include <optional>

#include "clipboard/clipboard_preview.h"
#include "templates/template_store.h"

namespace quillon::templates {

std::vector<keyboard::TemplateItem> template_items(const std::vector<Template>& templates) {
  std::vector<keyboard::TemplateItem> out;
  out.reserve(templates.size());
  for (const auto& t : templates) {
    out.push_back(keyboard::TemplateItem{t.id, t.abbreviation, clipboard::clipboard_preview_text(t.clipboardData),
                                         clipboard::clipboard_data_to_json(t.clipboardData), t.disabled});
  }
  return out;
}

void template_source_install() {
  keyboard::expansion_sources_update([](keyboard::ExpansionSources& s) {
    s.templates = []() -> core::Result<keyboard::ItemList<keyboard::TemplateItem>> {
      // Converted once per change of the store, not at every check.
      struct Cache {
        std::mutex mu;
        std::optional<uint64_t> revision;
        keyboard::ItemList<keyboard::TemplateItem> items;
      };
      static auto* cache = new Cache;  // never destroyed: hook threads may ask while the process exits
      uint64_t revision = templates_revision();
      std::lock_guard lk(cache->mu);
      if (cache->revision != revision) {
        auto list = enabled_templates_snapshot();
        if (!list) return core::err(list.error());
        cache->items = std::make_shared<const std::vector<keyboard::TemplateItem>>(template_items(*list));
        cache->revision = revision;
      }
      return cache->items;
    };
  });
}

}  // namespace quillon::templates
