// The genius store as a source of the expansion check: its current list as
// GeniusItems, converted once per published value (the store republishes
// after every change), and its folders for the window policy (which joins
// them with the snippet folders). Any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "expansion/expansion_sources.h"

namespace quillon::genius {

core::Result<expansion::ItemList<expansion::GeniusItem>> genius_source_items();
std::vector<std::pair<std::string, std::optional<std::string>>> genius_source_folders();

}  // namespace quillon::genius
