// The records of mouse_menu.json: `MouseMenuData` {"items": [...],
// "ownerId"?} and `MouseMenuItem` (id, snippetId, label, createdAt,
// updatedAt, written in that order; `label` always, null when absent).
// Reading: key order free, unknown keys skipped, a key given twice is an
// error; a file without "items", or an item without "id" or "snippetId",
// is unreadable as a whole. Pretty JSON with a two-space indent.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/result.h"

namespace quillon::mouse_menu {

struct MouseMenuItem {
  std::string id;
  std::string snippetId;
  std::optional<std::string> label;
  std::string createdAt;
  std::string updatedAt;
  bool operator==(const MouseMenuItem&) const = default;
};

struct MouseMenuData {
  std::vector<MouseMenuItem> items;
  std::optional<std::string> ownerId;
};

core::Result<MouseMenuData> menu_data_from_text(std::string_view text);
std::string menu_data_serialize(const MouseMenuData& d);

// The `items` argument of save_config.
core::JsonResult<std::vector<MouseMenuItem>> menu_items_from_json(const core::JsonValue& v);

nlohmann::ordered_json menu_item_to_value(const MouseMenuItem& item);
nlohmann::ordered_json menu_data_to_value(const MouseMenuData& d);

}  // namespace quillon::mouse_menu
