#include "snippets/snippet_edit.h"

#include <algorithm>
#include <unordered_set>

#include "snippets/snippet_tombstones.h"

namespace quillon::snippets {

namespace {


const SnippetFolder* find_folder(const std::vector<SnippetFolder>& folders, const std::string& id) {
  for (const auto& f : folders)
    if (f.id == id) return &f;
  return nullptr;
}

core::Status save(SnippetsWriteGuard g) {
  if (auto r = snippets_save(std::move(g)); !r) return core::err("Save error: " + r.error());
  return {};
}

template <class F>
core::Result<uint32_t> bulk(F change) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  uint32_t n = 0;
  for (auto& s : g->data().snippets) {
    if (change(s)) {
      s.updatedAt = timestamp_now();
      ++n;
    }
  }
  if (n == 0) return n;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return n;
}

bool contains(const std::vector<std::string>& list, const std::string& x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

}  // namespace

int folder_depth(const std::vector<SnippetFolder>& folders, const std::string& id) {
  int depth = 0;
  std::unordered_set<std::string> seen;
  std::optional<std::string> cur = id;
  while (cur && seen.insert(*cur).second) {
    ++depth;
    const SnippetFolder* f = find_folder(folders, *cur);
    if (!f) break;
    cur = f->parentId;
  }
  return std::max(depth, 1);
}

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
  SnippetData& d = g->data();
  if (req.parentId && folder_depth(d.folders, *req.parentId) >= kMaxFolderDepth)
    return core::err("Maximum folder nesting depth (3 levels) exceeded");
  std::string now = timestamp_now();
  SnippetFolder f;
  f.id = new_snippet_id();
  f.name = req.name;
  f.parentId = req.parentId;
  f.color = req.color;
  f.createdAt = now;
  f.updatedAt = now;
  d.folders.push_back(f);
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return f;
}

core::Result<SnippetFolder> snippet_folder_update(const std::string& id, const SnippetFolderUpdate& req) {
  if (id == kStashFolderId) return core::err("Cannot modify the Stashed system folder");
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  SnippetData& d = g->data();
  if (req.parentId && *req.parentId) {
    const std::string& parent = **req.parentId;
    if (parent == id) return core::err("Cannot set a folder as its own parent");
    if (folder_depth(d.folders, parent) >= kMaxFolderDepth)
      return core::err("Maximum folder nesting depth (3 levels) exceeded");
    std::unordered_set<std::string> seen;
    std::optional<std::string> cur = parent;
    while (cur && seen.insert(*cur).second) {
      if (*cur == id) return core::err("Cannot create circular folder reference");
      const SnippetFolder* f = find_folder(d.folders, *cur);
      if (!f) break;
      cur = f->parentId;
    }
  }
  auto it = std::find_if(d.folders.begin(), d.folders.end(), [&](const SnippetFolder& f) { return f.id == id; });
  if (it == d.folders.end()) return core::err("Folder not found: " + id);
  if (req.name) it->name = *req.name;
  if (req.parentId) it->parentId = *req.parentId;
  if (req.color) it->color = *req.color;
  if (req.sortOrder) it->sortOrder = *req.sortOrder;
  it->updatedAt = timestamp_now();
  SnippetFolder copy = *it;
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  return copy;
}

core::Status snippet_folder_delete(const std::string& id) {
  if (id == kStashFolderId) return core::err("Cannot delete the Stashed system folder");
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  SnippetData& d = g->data();
  std::vector<std::string> ids{id};
  std::unordered_set<std::string> collected{id};
  for (size_t i = 0; i < ids.size(); ++i) {
    for (const auto& f : d.folders) {
      if (f.parentId && *f.parentId == ids[i] && collected.insert(f.id).second) ids.push_back(f.id);
    }
  }
  std::string now = timestamp_now();
  for (auto& s : d.snippets) {
    if (s.folderId && collected.count(*s.folderId)) {
      s.folderId.reset();
      s.updatedAt = now;
    }
  }
  std::erase_if(d.folders, [&](const SnippetFolder& f) { return collected.count(f.id) > 0; });
  if (auto r = save(std::move(*g)); !r) return r;
  for (const auto& x : ids) snippets_tombstone(x);
  return {};
}

core::Status snippets_move_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& folder_id) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto& list = g->data().snippets;
  std::optional<int32_t> top;
  for (const auto& s : list)
    if (s.folderId == folder_id && !contains(ids, s.id)) top = std::max(top.value_or(s.sortOrder), s.sortOrder);
  int32_t pos = top ? *top + 1 : 0;
  std::string now = timestamp_now();
  for (const auto& id : ids) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Snippet& s) { return s.id == id; });
    if (it == list.end()) continue;
    it->folderId = folder_id;
    it->sortOrder = pos++;
    it->updatedAt = now;
  }
  return save(std::move(*g));
}

core::Status snippets_reorder(const std::optional<std::string>& parent_id, const std::vector<ReorderItem>& items) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  SnippetData& d = g->data();
  for (const auto& item : items) {
    if (item.kind == ReorderItem::Kind::Folder) {
      const SnippetFolder* f = find_folder(d.folders, item.id);
      if (!f) return core::err("Folder not found: " + item.id);
      if (f->parentId != parent_id) return core::err("Folder " + item.id + " is not in target container");
    } else {
      auto it = std::find_if(d.snippets.begin(), d.snippets.end(), [&](const Snippet& s) { return s.id == item.id; });
      if (it == d.snippets.end()) return core::err("Snippet not found: " + item.id);
      if (it->folderId != parent_id) return core::err("Snippet " + item.id + " is not in target container");
    }
  }
  std::string now = timestamp_now();
  int32_t pos = 0;
  for (const auto& item : items) {
    auto apply = [&](auto& rec) {
      if (rec.sortOrder == pos) return;
      rec.sortOrder = pos;
      rec.updatedAt = now;
    };
    if (item.kind == ReorderItem::Kind::Folder) {
      for (auto& f : d.folders)
        if (f.id == item.id) { apply(f); break; }
    } else {
      for (auto& s : d.snippets)
        if (s.id == item.id) { apply(s); break; }
    }
    ++pos;
  }
  return save(std::move(*g));
}

core::Result<uint32_t> bulk_set_snippets_disabled_by_tag(const std::string& tag, bool disabled) {
  return bulk([&](Snippet& s) {
    if (!contains(s.tags, tag) || s.disabled == disabled) return false;
    s.disabled = disabled;
    return true;
  });
}

core::Result<uint32_t> bulk_enable_only_snippets_with_tag(const std::string& tag) {
  return bulk([&](Snippet& s) {
    bool want = !contains(s.tags, tag);
    if (s.disabled == want) return false;
    s.disabled = want;
    return true;
  });
}

core::Result<uint32_t> bulk_enable_all_snippets() {
  return bulk([](Snippet& s) {
    if (!s.disabled) return false;
    s.disabled = false;
    return true;
  });
}

core::Result<uint32_t> bulk_toggle_disabled_snippets(const std::vector<std::string>& ids) {
  return bulk([&](Snippet& s) {
    if (!contains(ids, s.id)) return false;
    s.disabled = !s.disabled;
    return true;
  });
}

core::Result<uint32_t> bulk_add_tags_snippets(const std::vector<std::string>& ids, const std::vector<std::string>& tags) {
  return bulk([&](Snippet& s) {
    if (!contains(ids, s.id)) return false;
    bool changed = false;
    for (const auto& t : tags) {
      if (contains(s.tags, t)) continue;
      s.tags.push_back(t);
      changed = true;
    }
    return changed;
  });
}

core::Result<uint32_t> bulk_remove_tags_snippets(const std::vector<std::string>& ids, const std::vector<std::string>& tags) {
  return bulk([&](Snippet& s) {
    if (!contains(ids, s.id)) return false;
    return std::erase_if(s.tags, [&](const std::string& t) { return contains(tags, t); }) > 0;
  });
}

core::Result<uint32_t> bulk_delete_snippets(const std::vector<std::string>& ids) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto& list = g->data().snippets;
  std::vector<std::string> removed;
  for (const auto& s : list)
    if (contains(ids, s.id)) removed.push_back(s.id);
  if (removed.empty()) return 0u;
  std::erase_if(list, [&](const Snippet& s) { return contains(ids, s.id); });
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  for (const auto& id : removed) snippets_tombstone(id);
  return static_cast<uint32_t>(removed.size());
}

core::Result<uint32_t> bulk_restore_snippets(const std::vector<Snippet>& snippets) {
  auto g = snippets_write();
  if (!g) return core::err("Lock error: " + g.error());
  auto& list = g->data().snippets;
  std::vector<std::string> ids;
  for (const auto& s : snippets) {
    std::erase_if(list, [&](const Snippet& x) { return x.id == s.id; });
    list.push_back(s);
    ids.push_back(s.id);
  }
  if (auto r = save(std::move(*g)); !r) return core::err(r.error());
  snippets_tombstones_forget(ids);
  return static_cast<uint32_t>(snippets.size());
}

}  // namespace quillon::snippets
