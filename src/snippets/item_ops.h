// List operations shared by the snippet store and the genius store: moving
// items into a folder, ordering one container, the bulk changes and the
// delete and restore of a selection. An item type has the members `id`,
// `tags`, `disabled`, `folderId`, `sortOrder` and `updatedAt` (Snippet and
// GeniusSnippet do).
//
// Each operation changes only the caller's (locked) lists and reports what it
// changed; saving, tombstones and the lock are the store's. Tag membership is
// exact text equality. `now` gives the timestamp of a change: the bulk rules
// that read the clock once per command pass a function that answers one
// value. Any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "snippets/folder_tree.h"
#include "snippets/snippet_records.h"

namespace quillon::snippets {

using NowFn = std::function<std::string()>;

inline bool list_contains(const std::vector<std::string>& list, std::string_view x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

// Files the listed items (in the given order, ids that name nothing skipped,
// a repeated id moved again) at the end of the target container.
template <class Item>
void items_move_to_folder(std::vector<Item>& items, const std::vector<std::string>& ids,
                          const std::optional<std::string>& folder_id, const std::string& now) {
  std::optional<int32_t> top;
  for (const auto& s : items)
    if (s.folderId == folder_id && !list_contains(ids, s.id)) top = std::max(top.value_or(s.sortOrder), s.sortOrder);
  int32_t pos = top ? *top + 1 : 0;
  for (const auto& id : ids) {
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& s) { return s.id == id; });
    if (it == items.end()) continue;
    it->folderId = folder_id;
    it->sortOrder = pos++;
    it->updatedAt = now;
  }
}

// Gives the listed folders and items of one container the order of the list
// (one sequence for both kinds). Every entry is checked first; the first
// wrong one answers its error and nothing changes. `not_found` prefixes an
// item id that names nothing ("Snippet not found: ").
template <class Item>
core::Status items_reorder(std::vector<SnippetFolder>& folders, std::vector<Item>& items,
                           const std::optional<std::string>& parent_id, const std::vector<ReorderItem>& order,
                           const std::string& not_found, const std::string& now) {
  for (const auto& entry : order) {
    if (entry.kind == ReorderItem::Kind::Folder) {
      const SnippetFolder* f = find_folder(folders, entry.id);
      if (!f) return core::err("Folder not found: " + entry.id);
      if (f->parentId != parent_id) return core::err("Folder " + entry.id + " is not in target container");
    } else {
      auto it = std::find_if(items.begin(), items.end(), [&](const Item& s) { return s.id == entry.id; });
      if (it == items.end()) return core::err(not_found + entry.id);
      if (it->folderId != parent_id) return core::err("Snippet " + entry.id + " is not in target container");
    }
  }
  int32_t pos = 0;
  for (const auto& entry : order) {
    auto apply = [&](auto& rec) {
      if (rec.sortOrder == pos) return;
      rec.sortOrder = pos;
      rec.updatedAt = now;
    };
    if (entry.kind == ReorderItem::Kind::Folder) {
      for (auto& f : folders)
        if (f.id == entry.id) { apply(f); break; }
    } else {
      for (auto& s : items)
        if (s.id == entry.id) { apply(s); break; }
    }
    ++pos;
  }
  return {};
}

// Removes the folder `id` and its subtree; items filed in one of them move to
// the top level with a new updatedAt. Answers the removed ids (the given one
// first, breadth first), also when `id` names no folder.
template <class Item>
std::vector<std::string> folder_remove_subtree(std::vector<SnippetFolder>& folders, std::vector<Item>& items,
                                               const std::string& id, const std::string& now) {
  std::vector<std::string> ids = folder_subtree_ids(folders, id);
  for (auto& s : items) {
    if (s.folderId && list_contains(ids, *s.folderId)) {
      s.folderId.reset();
      s.updatedAt = now;
    }
  }
  std::erase_if(folders, [&](const SnippetFolder& f) { return list_contains(ids, f.id); });
  return ids;
}

// Applies `change` to every item in stored order; a changed item gets
// updatedAt = now(). Answers the number changed.
template <class Item, class F>
uint32_t items_change(std::vector<Item>& items, const NowFn& now, F change) {
  uint32_t n = 0;
  for (auto& s : items) {
    if (!change(s)) continue;
    s.updatedAt = now();
    ++n;
  }
  return n;
}

template <class Item>
uint32_t items_set_disabled_by_tag(std::vector<Item>& items, const std::string& tag, bool disabled, const NowFn& now) {
  return items_change(items, now, [&](Item& s) {
    if (!list_contains(s.tags, tag) || s.disabled == disabled) return false;
    s.disabled = disabled;
    return true;
  });
}

template <class Item>
uint32_t items_enable_only_with_tag(std::vector<Item>& items, const std::string& tag, const NowFn& now) {
  return items_change(items, now, [&](Item& s) {
    bool want = !list_contains(s.tags, tag);
    if (s.disabled == want) return false;
    s.disabled = want;
    return true;
  });
}

template <class Item>
uint32_t items_enable_all(std::vector<Item>& items, const NowFn& now) {
  return items_change(items, now, [](Item& s) {
    if (!s.disabled) return false;
    s.disabled = false;
    return true;
  });
}

template <class Item>
uint32_t items_toggle_disabled(std::vector<Item>& items, const std::vector<std::string>& ids, const NowFn& now) {
  return items_change(items, now, [&](Item& s) {
    if (!list_contains(ids, s.id)) return false;
    s.disabled = !s.disabled;
    return true;
  });
}

// Appends each missing tag in the given order (a tag given twice once).
template <class Item>
uint32_t items_add_tags(std::vector<Item>& items, const std::vector<std::string>& ids,
                        const std::vector<std::string>& tags, const NowFn& now) {
  return items_change(items, now, [&](Item& s) {
    if (!list_contains(ids, s.id)) return false;
    bool changed = false;
    for (const auto& t : tags) {
      if (list_contains(s.tags, t)) continue;
      s.tags.push_back(t);
      changed = true;
    }
    return changed;
  });
}

template <class Item>
uint32_t items_remove_tags(std::vector<Item>& items, const std::vector<std::string>& ids,
                           const std::vector<std::string>& tags, const NowFn& now) {
  return items_change(items, now, [&](Item& s) {
    if (!list_contains(ids, s.id)) return false;
    return std::erase_if(s.tags, [&](const std::string& t) { return list_contains(tags, t); }) > 0;
  });
}

// Removes the listed items; answers the removed ids in stored order.
template <class Item>
std::vector<std::string> items_delete(std::vector<Item>& items, const std::vector<std::string>& ids) {
  std::vector<std::string> removed;
  for (const auto& s : items)
    if (list_contains(ids, s.id)) removed.emplace_back(s.id);
  std::erase_if(items, [&](const Item& s) { return list_contains(ids, s.id); });
  return removed;
}

// Puts each given record back unchanged at the end, replacing stored items of
// the same id (a repeated id: its last record stays). Answers the ids.
template <class Item>
std::vector<std::string> items_restore(std::vector<Item>& items, const std::vector<Item>& given) {
  std::vector<std::string> ids;
  for (const auto& s : given) {
    std::erase_if(items, [&](const Item& x) { return x.id == s.id; });
    items.push_back(s);
    ids.emplace_back(s.id);
  }
  return ids;
}

}  // namespace quillon::snippets
