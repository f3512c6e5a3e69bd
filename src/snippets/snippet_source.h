// Plugs the snippet store into the expansion check's lookup: the check sees
// the store's current list as SnippetItems, converted once per published
// list (the store republishes after every change). Any thread.
#pragma once

#include <memory>
#include <vector>

#include "core/result.h"
#include "keyboard/expansion_sources.h"
#include "snippets/snippet_data.h"

namespace quillon::snippets {

// The items the check matches, in stored order.
std::vector<keyboard::SnippetItem> snippet_items(const std::vector<Snippet>& snippets);

// Sets the snippet member of the expansion sources.
void snippet_source_install();

}  // namespace quillon::snippets
