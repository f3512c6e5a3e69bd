// The snippet store as a source of the expansion check: the store's current
// published list itself (the store republishes after every change), and its
// folders for the window policy.
// Any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "expansion/expansion_sources.h"

namespace quillon::expansion {

// The store's items (the `snippets` source).
core::Result<ItemList<SnippetItem>> snippet_source_items();
// The stretch its edits between two of those lists named (`snippet_changes`).
std::optional<core::ListStretch> snippet_source_changes(const std::weak_ptr<const std::vector<SnippetItem>>& older,
                                                        const ItemList<SnippetItem>& newer);
// The store's folders as (id, parent id); none when they cannot be read.
std::vector<std::pair<std::string, std::optional<std::string>>> snippet_source_folders();

}  // namespace quillon::expansion
