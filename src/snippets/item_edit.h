// The editing operations the snippet store and the genius store share, over
// either store (snippets/item_store.h): each takes the store's write lock,
// changes the value with the list rules of item_ops.h and the folder rules of
// folder_tree.h, and saves ("Save error: <text>" on failure; the change stays
// in memory). Deletions record tombstones only after a successful save; a
// restore forgets them. A bulk change saves only when it changed something.
//
// What differs between the two stores (a snippet's stash folder and aliases,
// a genius snippet's trigger rule) stays in snippet_edit.cpp and
// genius_edit.cpp, which build on ItemEditor. Any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/json_file_store.h"
#include "core/input_text.h"
#include "core/result.h"
#include "snippets/folder_tree.h"
#include "snippets/item_ops.h"

namespace quillon::snippets {

template <class Data>
class ItemEditor {
 public:
  using Store = app::JsonFileStore<Data>;
  using Item = typename decltype(Data::snippets)::value_type;
  using Writer = typename Store::Writer;

  struct Parts {
    Store& (*store)();
    const char* not_found;  // the prefix of an unknown item id: "Snippet not found: "
    void (*tombstone)(const std::string& id);
    void (*tombstones_forget)(const std::vector<std::string>& ids);
    std::string (*now)();  // the stored timestamp form of the current time
  };

  explicit ItemEditor(Parts parts) : p_(parts) {}

  Writer write() const { return p_.store().write(); }

  core::Status save(Writer w) const {
    if (auto r = p_.store().save(std::move(w)); !r) return core::err("Save error: " + r.error());
    return {};
  }

  // The sort order that files a new item last in its folder.
  static int32_t next_sort_order(const std::vector<Item>& items, const std::optional<std::string>& folder_id) {
    std::optional<int32_t> top;
    for (const auto& s : items)
      if (s.folderId == folder_id) top = std::max(top.value_or(s.sortOrder), s.sortOrder);
    return top ? *top + 1 : 0;
  }

  core::Status remove(const std::string& id) const {
    auto w = write();
    auto& items = w.data().snippets;
    auto is_it = [&](const Item& s) { return s.id == id; };
    const auto first = std::find_if(items.begin(), items.end(), is_it);
    if (first == items.end()) return core::err(p_.not_found + id);
    const auto last = std::find_if(items.rbegin(), items.rend(), is_it).base();
    const auto at = static_cast<size_t>(first - items.begin()), span = static_cast<size_t>(last - first);
    const size_t removed = std::erase_if(items, is_it);
    w.name_stretch({at, span, span - removed});
    if (auto r = save(std::move(w)); !r) return r;
    p_.tombstone(id);
    return {};
  }

  // A folder's name passes the one length check before the store changes.
  core::Result<SnippetFolder> folder_create(const SnippetFolderCreate& req) const {
    if (auto st = core::check_name_length("name", req.name); !st) return core::err(st.error());
    auto w = write();
    auto f = folder_append(w.data().folders, req, p_.now());
    if (!f) return f;
    if (auto r = save(std::move(w)); !r) return core::err(r.error());
    return f;
  }

  core::Result<SnippetFolder> folder_update(const std::string& id, const SnippetFolderUpdate& req) const {
    if (req.name)
      if (auto st = core::check_name_length("name", *req.name); !st) return core::err(st.error());
    auto w = write();
    auto f = folder_apply_update(w.data().folders, id, req, p_.now());
    if (!f) return f;
    if (auto r = save(std::move(w)); !r) return core::err(r.error());
    return f;
  }

  core::Status folder_delete(const std::string& id) const {
    auto w = write();
    auto& d = w.data();
    auto ids = folder_remove_subtree(d.folders, d.snippets, id, p_.now());
    if (auto r = save(std::move(w)); !r) return r;
    for (const auto& x : ids) p_.tombstone(x);
    return {};
  }

  core::Status move_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& folder_id) const {
    auto w = write();
    items_move_to_folder(w.data().snippets, ids, folder_id, p_.now());
    return save(std::move(w));
  }

  core::Status reorder(const std::optional<std::string>& parent_id, const std::vector<ReorderItem>& order) const {
    auto w = write();
    auto& d = w.data();
    if (auto st = items_reorder(d.folders, d.snippets, parent_id, order, p_.not_found, p_.now()); !st) return st;
    return save(std::move(w));
  }

  // The bulk changes read the clock once per command; only the toggle reads
  // it again for each item it changes.
  core::Result<uint32_t> set_disabled_by_tag(const std::string& tag, bool disabled) const {
    return bulk([&](std::vector<Item>& l) { return items_set_disabled_by_tag(l, tag, disabled, once()); });
  }
  core::Result<uint32_t> enable_only_with_tag(const std::string& tag) const {
    return bulk([&](std::vector<Item>& l) { return items_enable_only_with_tag(l, tag, once()); });
  }
  core::Result<uint32_t> enable_all() const {
    return bulk([&](std::vector<Item>& l) { return items_enable_all(l, once()); });
  }
  core::Result<uint32_t> toggle_disabled(const std::vector<std::string>& ids) const {
    return bulk([&](std::vector<Item>& l) { return items_toggle_disabled(l, ids, p_.now); });
  }
  core::Result<uint32_t> add_tags(const std::vector<std::string>& ids, const std::vector<std::string>& tags) const {
    return bulk([&](std::vector<Item>& l) { return items_add_tags(l, ids, tags, once()); });
  }
  core::Result<uint32_t> remove_tags(const std::vector<std::string>& ids, const std::vector<std::string>& tags) const {
    return bulk([&](std::vector<Item>& l) { return items_remove_tags(l, ids, tags, once()); });
  }

  core::Result<uint32_t> remove_all(const std::vector<std::string>& ids) const {
    auto w = write();
    auto removed = items_delete(w.data().snippets, ids);
    if (removed.empty()) return 0u;
    if (auto r = save(std::move(w)); !r) return core::err(r.error());
    for (const auto& id : removed) p_.tombstone(id);
    return static_cast<uint32_t>(removed.size());
  }

  core::Result<uint32_t> restore(const std::vector<Item>& items) const {
    auto w = write();
    auto ids = items_restore(w.data().snippets, items);
    if (auto r = save(std::move(w)); !r) return core::err(r.error());
    // The restored ids must not stay deleted for sync.
    p_.tombstones_forget(ids);
    return static_cast<uint32_t>(items.size());
  }

 private:
  template <class F>
  core::Result<uint32_t> bulk(F change) const {
    auto w = write();
    uint32_t n = change(w.data().snippets);
    if (n == 0) return n;
    if (auto r = save(std::move(w)); !r) return core::err(r.error());
    return n;
  }

  // One clock reading for the whole command.
  NowFn once() const {
    return [now = p_.now()] { return now; };
  }

  Parts p_;
};

}  // namespace quillon::snippets
