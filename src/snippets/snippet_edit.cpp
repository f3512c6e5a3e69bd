#include "snippets/snippet_edit.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "core/input_text.h"
#include "snippets/item_edit.h"
#include "snippets/snippet_tombstones.h"

namespace quillon::snippets {

namespace {

const ItemEditor<SnippetData>& editor() {
  static const ItemEditor<SnippetData> e(
      {snippet_store, "Snippet not found: ", snippets_tombstone, snippets_tombstones_forget, timestamp_now});
  return e;
}

// The texts that name a snippet pass the one length check before
// the store changes.
core::Status names_check(std::initializer_list<std::pair<const char*, const std::string*>> texts,
                         const std::vector<std::string>* aliases = nullptr,
                         const std::vector<std::string>* tags = nullptr) {
  for (auto [what, text] : texts)
    if (text)
      if (auto st = core::check_name_length(what, *text); !st) return st;
  for (auto [what, list] : {std::pair{"alias", aliases}, std::pair{"tag", tags}})
    if (list)
      for (const auto& t : *list)
        if (auto st = core::check_name_length(what, t); !st) return st;
  return {};
}

template <class T>
const T* present(const std::optional<T>& v) {
  return v ? &*v : nullptr;
}
const std::string* present(const Patch& v) { return v && *v ? &**v : nullptr; }

}  // namespace

core::Result<Snippet> snippet_create(const SnippetCreate& req) {
  if (auto st = names_check({{"name", &req.name}, {"abbreviation", &req.abbreviation}, {"title", present(req.title)}},
                            &req.aliases, &req.tags);
      !st)
    return core::err(st.error());
  auto w = editor().write();
  SnippetData& d = w.data();
  std::string now = timestamp_now();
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
  s.sortOrder = ItemEditor<SnippetData>::next_sort_order(d.snippets, req.folderId);
  s.createdAt = now;
  s.updatedAt = now;
  if (snippet_stash_refile(s)) stash_folder_ensure(d, timestamp_now());
  w.name_stretch({d.snippets.size(), 0, 1});
  d.snippets.push_back(s);
  if (auto r = editor().save(std::move(w)); !r) return core::err(r.error());
  return s;
}

core::Result<Snippet> snippet_update(const std::string& id, const SnippetUpdate& req) {
  if (auto st = names_check({{"name", present(req.name)}, {"abbreviation", present(req.abbreviation)},
                             {"title", present(req.title)}},
                            present(req.aliases), present(req.tags));
      !st)
    return core::err(st.error());
  auto w = editor().write();
  SnippetData& d = w.data();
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
  w.name_stretch({static_cast<size_t>(it - d.snippets.begin()), 1, 1});
  Snippet copy = *it;  // before the save: another writer may move the list
  if (auto r = editor().save(std::move(w)); !r) return core::err(r.error());
  return copy;
}

core::Status snippet_delete(const std::string& id) { return editor().remove(id); }

core::Result<SnippetFolder> snippet_folder_create(const SnippetFolderCreate& req) { return editor().folder_create(req); }

core::Result<SnippetFolder> snippet_folder_update(const std::string& id, const SnippetFolderUpdate& req) {
  if (id == kStashFolderId) return core::err("Cannot modify the Stashed system folder");
  return editor().folder_update(id, req);
}

core::Status snippet_folder_delete(const std::string& id) {
  if (id == kStashFolderId) return core::err("Cannot delete the Stashed system folder");
  return editor().folder_delete(id);
}

core::Status snippets_move_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& folder_id) {
  return editor().move_to_folder(ids, folder_id);
}

core::Status snippets_reorder(const std::optional<std::string>& parent_id, const std::vector<ReorderItem>& items) {
  return editor().reorder(parent_id, items);
}

core::Result<uint32_t> bulk_set_snippets_disabled_by_tag(const std::string& tag, bool disabled) {
  return editor().set_disabled_by_tag(tag, disabled);
}

core::Result<uint32_t> bulk_enable_only_snippets_with_tag(const std::string& tag) {
  return editor().enable_only_with_tag(tag);
}

core::Result<uint32_t> bulk_enable_all_snippets() { return editor().enable_all(); }

core::Result<uint32_t> bulk_toggle_disabled_snippets(const std::vector<std::string>& ids) {
  return editor().toggle_disabled(ids);
}

core::Result<uint32_t> bulk_add_tags_snippets(const std::vector<std::string>& ids, const std::vector<std::string>& tags) {
  return editor().add_tags(ids, tags);
}

core::Result<uint32_t> bulk_remove_tags_snippets(const std::vector<std::string>& ids, const std::vector<std::string>& tags) {
  return editor().remove_tags(ids, tags);
}

core::Result<uint32_t> bulk_delete_snippets(const std::vector<std::string>& ids) { return editor().remove_all(ids); }

core::Result<uint32_t> bulk_restore_snippets(const std::vector<Snippet>& snippets) {
  return editor().restore(snippets);
}

}  // namespace quillon::snippets
