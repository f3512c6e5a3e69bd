#include "genius/genius_edit.h"

#include <algorithm>

#include "crypto/uuid.h"
#include "genius/genius_parts.h"
#include "snippets/item_edit.h"
#include "snippets/snippet_store.h"

namespace quillon::genius {

namespace {

using Editor = snippets::ItemEditor<GeniusSnippetData>;
using snippets::timestamp_now;
using snippets::trim;

const Editor& editor() {
  static const Editor e(
      {genius_store, "Genius snippet not found: ", genius_tombstone, genius_tombstones_forget, timestamp_now});
  return e;
}

bool has_text(const std::optional<std::string>& s) { return s && !trim(*s).empty(); }

}  // namespace

core::Result<GeniusSnippet> genius_create(const GeniusSnippetCreate& req) {
  if (trim(req.abbreviation).empty() && !has_text(req.title)) return core::err(kNeedsTrigger);
  auto w = editor().write();
  auto& list = w.data().snippets;
  std::string now = timestamp_now();
  GeniusSnippet s;
  s.id = crypto::new_uuid_v4();
  s.abbreviation = req.abbreviation;
  s.title = req.title;
  s.template_text = req.template_text;
  s.tags = req.tags;
  s.folderId = req.folderId;
  s.createdAt = now;
  s.updatedAt = now;
  s.sortOrder = Editor::next_sort_order(list, req.folderId);
  list.push_back(s);
  if (auto r = editor().save(std::move(w)); !r) return core::err(r.error());
  return s;
}

core::Result<GeniusSnippet> genius_update(const std::string& id, const GeniusSnippetUpdate& req) {
  auto w = editor().write();
  auto& list = w.data().snippets;
  auto it = std::find_if(list.begin(), list.end(), [&](const GeniusSnippet& s) { return s.id == id; });
  if (it == list.end()) return core::err("Genius snippet not found: " + id);
  // The record it would become must keep a trigger or a title.
  const std::string& abbreviation = req.abbreviation ? *req.abbreviation : it->abbreviation;
  const std::optional<std::string>& title = req.title ? *req.title : it->title;
  if (trim(abbreviation).empty() && !has_text(title)) {
    w.release();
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
  if (auto r = editor().save(std::move(w)); !r) return core::err(r.error());
  return copy;
}

core::Status genius_delete(const std::string& id) { return editor().remove(id); }

core::Result<SnippetFolder> genius_folder_create(const snippets::SnippetFolderCreate& req) {
  return editor().folder_create(req);
}

core::Result<SnippetFolder> genius_folder_update(const std::string& id, const snippets::SnippetFolderUpdate& req) {
  return editor().folder_update(id, req);
}

core::Status genius_folder_delete(const std::string& id) { return editor().folder_delete(id); }

core::Status genius_move_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& folder_id) {
  return editor().move_to_folder(ids, folder_id);
}

core::Status genius_reorder(const std::optional<std::string>& parent_id,
                            const std::vector<snippets::ReorderItem>& items) {
  return editor().reorder(parent_id, items);
}

core::Result<uint32_t> bulk_set_genius_disabled_by_tag(const std::string& tag, bool disabled) {
  return editor().set_disabled_by_tag(tag, disabled);
}

core::Result<uint32_t> bulk_enable_only_genius_with_tag(const std::string& tag) {
  return editor().enable_only_with_tag(tag);
}

core::Result<uint32_t> bulk_enable_all_genius() { return editor().enable_all(); }

core::Result<uint32_t> bulk_toggle_disabled_genius(const std::vector<std::string>& ids) {
  return editor().toggle_disabled(ids);
}

core::Result<uint32_t> bulk_add_tags_genius(const std::vector<std::string>& ids, const std::vector<std::string>& tags) {
  return editor().add_tags(ids, tags);
}

core::Result<uint32_t> bulk_remove_tags_genius(const std::vector<std::string>& ids,
                                               const std::vector<std::string>& tags) {
  return editor().remove_tags(ids, tags);
}

core::Result<uint32_t> bulk_delete_genius(const std::vector<std::string>& ids) { return editor().remove_all(ids); }

core::Result<uint32_t> bulk_restore_genius(const std::vector<GeniusSnippet>& snippets) {
  if (snippets.empty()) return 0u;
  return editor().restore(snippets);
}

}  // namespace quillon::genius
