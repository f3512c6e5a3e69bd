// The mouse menu's configuration: mouse_menu.json in the data folder as one
// `MouseMenuData` (a JSON file store: an unreadable file is set aside at the
// failed read and the menu starts empty), changed only through the commands
// below under the store's one writer, each change followed by a save. Saves
// stamp the signed-in user as the owner and record the sync change; removed
// entries get tombstones after a successful save. A failed save answers the
// error's own text and keeps the change in memory.
// Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "mouse_menu/menu_data.h"

namespace quillon::mouse_menu {

inline constexpr char kMenuFile[] = "mouse_menu.json";
inline constexpr char kMenuLogTarget[] = "mouse-menu";

// The entries as stored now (loaded on first use).
std::vector<MouseMenuItem> mouse_menu_items();
// Reloads the file; on an error keeps the store and answers
// "Failed to reload mouse menu: <cause>".
core::Status mouse_menu_reload();
// Sign-out and user switch: forgets the value; the next use loads the file.
void mouse_menu_store_reset();

nlohmann::ordered_json cmd_mouse_menu_get_config();
core::Status cmd_mouse_menu_save_config(const std::vector<MouseMenuItem>& items);
core::Result<nlohmann::ordered_json> cmd_mouse_menu_add_item(const std::string& snippet_id,
                                                             const std::optional<std::string>& label);
core::Status cmd_mouse_menu_remove_item(const std::string& id);
core::Status cmd_mouse_menu_reorder(const std::vector<std::string>& item_ids);

}  // namespace quillon::mouse_menu
