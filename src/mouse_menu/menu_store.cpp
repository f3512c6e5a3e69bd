#include "mouse_menu/menu_store.h"

#include <algorithm>
#include <set>

#include "core/input_text.h"
#include "snippets/snippet_store.h"
#include "sync/item_list_store.h"
#include "sync/utc_stamp.h"

namespace quillon::mouse_menu {

namespace {

using ListStore = sync::ItemListStore<MouseMenuData, MouseMenuItem>;

ListStore& list_store() {
  static auto* s = new ListStore({
      .file_name = kMenuFile,
      .log_target = kMenuLogTarget,
      .kind = sync::SyncFileType::MouseMenu,
      .tombstone_kind = "MouseMenu",
      .items = &MouseMenuData::items,
      .not_found = "Mouse menu item not found: ",
      .save_error = "",
      .parse = [](std::string_view text) { return menu_data_from_text(text); },
      .serialize = [](const MouseMenuData& d) { return menu_data_serialize(d); },
  });
  return *s;
}

app::JsonFileStore<MouseMenuData>& store() { return list_store().file_store(); }

// An item's id, snippet id and label pass the one length check before the
// menu changes.
core::Status item_names_check(const std::string& id, const std::string& snippet_id,
                              const std::optional<std::string>& label) {
  if (auto st = core::check_name_length("id", id); !st) return st;
  if (auto st = core::check_name_length("snippetId", snippet_id); !st) return st;
  if (label)
    if (auto st = core::check_name_length("label", *label); !st) return st;
  return {};
}

}  // namespace

std::vector<MouseMenuItem> mouse_menu_items() { return store().snapshot()->items; }

core::Status mouse_menu_reload() {
  if (auto r = store().reload(); !r) return core::err("Failed to reload mouse menu: " + r.error());
  return {};
}

void mouse_menu_store_reset() { store().reset(); }

nlohmann::ordered_json cmd_mouse_menu_get_config() { return menu_data_to_value(*store().snapshot()); }

core::Status cmd_mouse_menu_save_config(const std::vector<MouseMenuItem>& items) {
  for (const auto& item : items)
    if (auto st = item_names_check(item.id, item.snippetId, item.label); !st) return st;
  auto w = store().write();
  const std::string now = sync::utc_stamp_now();
  std::vector<MouseMenuItem> incoming = items;
  for (auto& item : incoming) {
    auto same = std::find_if(w->items.begin(), w->items.end(), [&](const MouseMenuItem& s) {
      return s.id == item.id && s.snippetId == item.snippetId && s.label == item.label;
    });
    item.updatedAt = same != w->items.end() ? same->updatedAt : now;
  }
  std::set<std::string> kept;
  for (const auto& i : incoming) kept.insert(i.id);
  std::vector<std::string> removed;
  for (const auto& s : w->items)
    if (!kept.contains(s.id)) removed.push_back(s.id);
  w->items = std::move(incoming);
  if (auto r = store().save(std::move(w)); !r) return r;
  for (const auto& id : removed) sync::item_list_tombstone(id, list_store().spec().tombstone_kind);
  return {};
}

core::Result<nlohmann::ordered_json> cmd_mouse_menu_add_item(const std::string& snippet_id,
                                                             const std::optional<std::string>& label) {
  if (auto st = item_names_check("", snippet_id, label); !st) return core::err(st.error());
  // An item for a snippet that does not exist would be an entry the menu can
  // never show or expand: refuse it.
  auto known = snippets::snippet_by_id(snippet_id);
  if (!known) return core::err(known.error());
  if (!*known) return core::err("Snippet not found: " + snippet_id);
  auto item = list_store().create([&](MouseMenuItem& n) {
    n.snippetId = snippet_id;
    n.label = label;
  });
  if (!item) return core::err(item.error());
  return menu_item_to_value(*item);
}

core::Status cmd_mouse_menu_remove_item(const std::string& id) { return list_store().remove(id); }

core::Status cmd_mouse_menu_reorder(const std::vector<std::string>& item_ids) {
  auto w = store().write();
  const std::string now = sync::utc_stamp_now();
  std::vector<MouseMenuItem> next;
  for (const auto& id : item_ids) {
    auto it = std::find_if(w->items.begin(), w->items.end(), [&](const MouseMenuItem& i) { return i.id == id; });
    if (it == w->items.end()) continue;
    next.push_back(*it);
    next.back().updatedAt = now;
  }
  w->items = std::move(next);
  return store().save(std::move(w));
}

}  // namespace quillon::mouse_menu
