// Plugs the template store into the expansion check's lookup: the enabled
// templates as TemplateItems, with their clipboard contents and preview
// text. Any thread.
#pragma once

#include <vector>

#include "keyboard/expansion_sources.h"
#include "templates/template_data.h"

namespace quillon::templates {

std::vector<keyboard::TemplateItem> template_items(const std::vector<Template>& templates);

// Sets the template member of the expansion sources.
void template_source_install();

}  // namespace quillon::templates
