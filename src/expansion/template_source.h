// The template store as a source of the expansion check: the enabled
// templates as TemplateItems, with their clipboard contents and preview
// text, converted once per change of the store. Any thread.
#pragma once

#include <vector>

#include "core/result.h"
#include "expansion/expansion_sources.h"
#include "templates/template_data.h"

namespace quillon::expansion {

std::vector<TemplateItem> template_items(const std::vector<templates::Template>& list);

// The store's enabled templates (the `templates` source).
core::Result<ItemList<TemplateItem>> template_source_items();

}  // namespace quillon::expansion
