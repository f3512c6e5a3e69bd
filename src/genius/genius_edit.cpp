#include "genius/genius_edit.h"

#include <algorithm>

#include "genius/genius_parts.h"
#include "settings/store/new_id.h"
#include "snippets/item_ops.h"
#include "snippets/snippet_store.h"

namespace quillon::genius {

namespace {

using snippets::NowFn;
using snippets::timestamp_now;
using snippets::trim;

core::Status save(GeniusWriteGuard g) {
  if (auto r = genius_store_save(std::move(g)); !r) return core::err("Save error: " + r.error());
  return {};
}

template <class F>
core::Result<uint32_t> bulk(F change) {
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  uint32_t n = change(g->data().snippets);
  if (n == 0) return n;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return n;
}

NowFn once() {
  return [now = timestamp_now()] { return now; };
}

bool has_text(const std::optional<std::string>& s) { return s && !trim(*s).empty(); }

}  // namespace

core::Result<GeniusSnippet> genius_create(const GeniusSnippetCreate& req) {
  if (trim(req.abbreviation).empty() && !has_text(req.title)) return core::err(kNeedsTrigger);
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto& list = g->data().snippets;
  std::optional<int32_t> top;
  for (const auto& s : list)
    if (s.folderId == req.folderId) top = std::max(top.value_or(s.sortOrder), s.sortOrder);
  std::string now = timestamp_now();
  GeniusSnippet s;
  s.id = settings::new_record_id();
  s.abbreviation = req.abbreviation;
  s.title = req.title;
  s.template_text = req.template_text;
  s.tags = req.tags;
  s.folderId = req.folderId;
  s.createdAt = now;
  s.updatedAt = now;
  s.sortOrder = top ? *top + 1 : 0;
  list.push_back(s);
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return s;
}

core::Result<GeniusSnippet> genius_update(const std::string& id, const GeniusSnippetUpdate& req) {
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto& list = g->data().snippets;
  auto it = std::find_if(list.begin(), list.end(), [&](const GeniusSnippet& s) { return s.id == id; });
  if (it == list.end()) return core::err("Genius snippet not found: " + id);
  // The record it would become must keep a trigger or a title.
  const std::string& abbreviation = req.abbreviation ? *req.abbreviation : it->abbreviation;
  const std::optional<std::string>& title = req.title ? *req.title : it->title;
  if (trim(abbreviation).empty() && !has_text(title)) {
    g->release();
    return core::err(kNeedsTrigger);
  }
  if (req.abbreviation) it->abbreviation = *req.abbreviation;
  if (req.title) it->title = *req.title;
  if (req.template_text) it->template_text = *req.template_text;
  if (req.tags) it->tags = *req.tags;
  if (req.folderId) it->folderId = *req.folderId;
  if (req.disabled) it->disabled = *req.disabled;
  it->updatedAt = timestamp_now();
  GeniusSnippet copy = *it;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return copy;
}

core::Status genius_delete(const std::string& id) {
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto n = std::erase_if(g->data().snippets, [&](const GeniusSnippet& s) { return s.id == id; });
  if (n == 0) return core::err("Genius snippet not found: " + id);
  if (auto r = save(std::move(*g)); !r) return r;
  genius_tombstone(id);
  return {};
}

core::Result<SnippetFolder> genius_folder_create(const snippets::SnippetFolderCreate& req) {
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto f = snippets::folder_append(g->data().folders, req, timestamp_now());
  if (!f) return f;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return f;
}

core::Result<SnippetFolder> genius_folder_update(const std::string& id, const snippets::SnippetFolderUpdate& req) {
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto f = snippets::folder_apply_update(g->data().folders, id, req, timestamp_now());
  if (!f) return f;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return f;
}

core::Status genius_folder_delete(const std::string& id) {
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto& d = g->data();
  auto ids = snippets::folder_remove_subtree(d.folders, d.snippets, id, timestamp_now());
  if (auto r = save(std::move(*g)); !r) return r;
  for (const auto& x : ids) genius_tombstone(x);
  return {};
}

core::Status genius_move_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& folder_id) {
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  snippets::items_move_to_folder(g->data().snippets, ids, folder_id, timestamp_now());
  return save(std::move(*g));
}

core::Status genius_reorder(const std::optional<std::string>& parent_id,
                            const std::vector<snippets::ReorderItem>& items) {
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto& d = g->data();
  if (auto st = snippets::items_reorder(d.folders, d.snippets, parent_id, items, "Genius snippet not found: ",
                                        timestamp_now());
      !st)
    return st;
  return save(std::move(*g));
}

core::Result<uint32_t> bulk_set_genius_disabled_by_tag(const std::string& tag, bool disabled) {
  return bulk([&](std::vector<GeniusSnippet>& l) { return snippets::items_set_disabled_by_tag(l, tag, disabled, once()); });
}

core::Result<uint32_t> bulk_enable_only_genius_with_tag(const std::string& tag) {
  return bulk([&](std::vector<GeniusSnippet>& l) { return snippets::items_enable_only_with_tag(l, tag, once()); });
}

core::Result<uint32_t> bulk_enable_all_genius() {
  return bulk([](std::vector<GeniusSnippet>& l) { return snippets::items_enable_all(l, timestamp_now); });
}

core::Result<uint32_t> bulk_toggle_disabled_genius(const std::vector<std::string>& ids) {
  return bulk([&](std::vector<GeniusSnippet>& l) { return snippets::items_toggle_disabled(l, ids, timestamp_now); });
}

core::Result<uint32_t> bulk_add_tags_genius(const std::vector<std::string>& ids, const std::vector<std::string>& tags) {
  return bulk([&](std::vector<GeniusSnippet>& l) { return snippets::items_add_tags(l, ids, tags, timestamp_now); });
}

core::Result<uint32_t> bulk_remove_tags_genius(const std::vector<std::string>& ids,
                                               const std::vector<std::string>& tags) {
  return bulk([&](std::vector<GeniusSnippet>& l) { return snippets::items_remove_tags(l, ids, tags, timestamp_now); });
}

core::Result<uint32_t> bulk_delete_genius(const std::vector<std::string>& ids) {
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto removed = snippets::items_delete(g->data().snippets, ids);
  if (removed.empty()) return 0u;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  for (const auto& id : removed) genius_tombstone(id);
  return static_cast<uint32_t>(removed.size());
}

core::Result<uint32_t> bulk_restore_genius(const std::vector<GeniusSnippet>& snippets) {
  if (snippets.empty()) return 0u;
  auto g = genius_store_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto ids = snippets::items_restore(g->data().snippets, snippets);
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  // The restored ids must not stay deleted for sync.
  genius_tombstones_forget(ids);
  return static_cast<uint32_t>(snippets.size());
}

}  // namespace quillon::genius
