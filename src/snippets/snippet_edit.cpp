#include "snippets/snippet_edit.h"

#include <algorithm>

#include "snippets/item_ops.h"
#include "snippets/snippet_tombstones.h"

namespace quillon::snippets {

namespace {

core::Status save(SnippetsWriteGuard g) {
  if (auto r = snippets_save(std::move(g)); !r) return core::err("Save error: " + r.error());
  return {};
}

// A bulk change under the lock; saves only when something changed.
template <class F>
core::Result<uint32_t> bulk(F change) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  uint32_t n = change(g->data().snippets);
  if (n == 0) return n;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return n;
}

// One clock reading for the whole command.
NowFn once() {
  return [now = timestamp_now()] { return now; };
}

}  // namespace

core::Result<Snippet> snippet_create(const SnippetCreate& req) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  SnippetData& d = g->data();
  std::string now = timestamp_now();
  std::optional<int32_t> top;
  for (const auto& s : d.snippets)
    if (s.folderId == req.folderId) top = std::max(top.value_or(s.sortOrder), s.sortOrder);
  Snippet s;
  s.id = new_snippet_id();
  s.name = req.name;
  s.abbreviation = req.abbreviation;
  s.aliases = normalize_aliases(req.aliases, req.abbreviation);
  s.title = req.title;
  s.content = req.content;
  s.tags = req.tags;
  s.folderId = req.folderId;
  s.isRichText = req.isRichText;
  s.sortOrder = top ? *top + 1 : 0;
  s.createdAt = now;
  s.updatedAt = now;
  if (snippet_stash_refile(s)) stash_folder_ensure(d, timestamp_now());
  d.snippets.push_back(s);
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return s;
}

core::Result<Snippet> snippet_update(const std::string& id, const SnippetUpdate& req) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  SnippetData& d = g->data();
  auto it = std::find_if(d.snippets.begin(), d.snippets.end(), [&](const Snippet& s) { return s.id == id; });
  if (it == d.snippets.end()) return core::err("Snippet not found: " + id);
  Snippet& s = *it;
  if (req.name) s.name = *req.name;
  if (req.abbreviation) s.abbreviation = *req.abbreviation;
  if (req.content) s.content = *req.content;
  if (req.aliases) s.aliases = normalize_aliases(*req.aliases, s.abbreviation);
  if (req.title) s.title = *req.title;
  if (req.tags) s.tags = *req.tags;
  if (req.folderId) s.folderId = *req.folderId;
  if (req.disabled) s.disabled = *req.disabled;
  if (req.isRichText) s.isRichText = *req.isRichText;
  std::string now = timestamp_now();
  s.updatedAt = now;
  if (snippet_stash_refile(s)) stash_folder_ensure(d, now);
  Snippet copy = *it;  // before the save: another writer may move the list
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return copy;
}

core::Status snippet_delete(const std::string& id) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto& list = g->data().snippets;
  auto n = std::erase_if(list, [&](const Snippet& s) { return s.id == id; });
  if (n == 0) return core::err("Snippet not found: " + id);
  if (auto r = save(std::move(*g)); !r) return r;
  snippets_tombstone(id);
  return {};
}

core::Result<SnippetFolder> snippet_folder_create(const SnippetFolderCreate& req) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto f = folder_append(g->data().folders, req, timestamp_now());
  if (!f) return f;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return f;
}

core::Result<SnippetFolder> snippet_folder_update(const std::string& id, const SnippetFolderUpdate& req) {
  if (id == kStashFolderId) return core::err("Cannot modify the Stashed system folder");
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto f = folder_apply_update(g->data().folders, id, req, timestamp_now());
  if (!f) return f;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return f;
}

core::Status snippet_folder_delete(const std::string& id) {
  if (id == kStashFolderId) return core::err("Cannot delete the Stashed system folder");
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  SnippetData& d = g->data();
  auto ids = folder_remove_subtree(d.folders, d.snippets, id, timestamp_now());
  if (auto r = save(std::move(*g)); !r) return r;
  for (const auto& x : ids) snippets_tombstone(x);
  return {};
}

core::Status snippets_move_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& folder_id) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  items_move_to_folder(g->data().snippets, ids, folder_id, timestamp_now());
  return save(std::move(*g));
}

core::Status snippets_reorder(const std::optional<std::string>& parent_id, const std::vector<ReorderItem>& items) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  SnippetData& d = g->data();
  if (auto st = items_reorder(d.folders, d.snippets, parent_id, items, "Snippet not found: ", timestamp_now()); !st)
    return st;
  return save(std::move(*g));
}

core::Result<uint32_t> bulk_set_snippets_disabled_by_tag(const std::string& tag, bool disabled) {
  return bulk([&](std::vector<Snippet>& l) { return items_set_disabled_by_tag(l, tag, disabled, once()); });
}

core::Result<uint32_t> bulk_enable_only_snippets_with_tag(const std::string& tag) {
  return bulk([&](std::vector<Snippet>& l) { return items_enable_only_with_tag(l, tag, once()); });
}

core::Result<uint32_t> bulk_enable_all_snippets() {
  return bulk([](std::vector<Snippet>& l) { return items_enable_all(l, timestamp_now); });
}

core::Result<uint32_t> bulk_toggle_disabled_snippets(const std::vector<std::string>& ids) {
  return bulk([&](std::vector<Snippet>& l) { return items_toggle_disabled(l, ids, timestamp_now); });
}

core::Result<uint32_t> bulk_add_tags_snippets(const std::vector<std::string>& ids, const std::vector<std::string>& tags) {
  return bulk([&](std::vector<Snippet>& l) { return items_add_tags(l, ids, tags, timestamp_now); });
}

core::Result<uint32_t> bulk_remove_tags_snippets(const std::vector<std::string>& ids, const std::vector<std::string>& tags) {
  return bulk([&](std::vector<Snippet>& l) { return items_remove_tags(l, ids, tags, timestamp_now); });
}

core::Result<uint32_t> bulk_delete_snippets(const std::vector<std::string>& ids) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto removed = items_delete(g->data().snippets, ids);
  if (removed.empty()) return 0u;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  for (const auto& id : removed) snippets_tombstone(id);
  return static_cast<uint32_t>(removed.size());
}

core::Result<uint32_t> bulk_restore_snippets(const std::vector<Snippet>& snippets) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto ids = items_restore(g->data().snippets, snippets);
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  snippets_tombstones_forget(ids);
  return static_cast<uint32_t>(snippets.size());
}

}  // namespace quillon::snippets
