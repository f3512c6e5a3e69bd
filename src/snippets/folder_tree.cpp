#include "snippets/folder_tree.h"

#include <algorithm>
#include <unordered_set>

#include "crypto/uuid.h"

namespace quillon::snippets {

const SnippetFolder* find_folder(const std::vector<SnippetFolder>& folders, const std::string& id) {
  for (const auto& f : folders)
    if (f.id == id) return &f;
  return nullptr;
}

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

std::vector<std::string> folder_subtree_ids(const std::vector<SnippetFolder>& folders, const std::string& id) {
  std::vector<std::string> ids{id};
  std::unordered_set<std::string> collected{id};
  for (size_t i = 0; i < ids.size(); ++i) {
    for (const auto& f : folders)
      if (f.parentId && *f.parentId == ids[i] && collected.insert(f.id).second) ids.push_back(f.id);
  }
  return ids;
}

core::Status folder_parent_check(const std::vector<SnippetFolder>& folders, const std::string& id,
                                 const std::string& parent) {
  if (parent == id) return core::err("Cannot set a folder as its own parent");
  if (folder_depth(folders, parent) >= kMaxFolderDepth)
    return core::err("Maximum folder nesting depth (3 levels) exceeded");
  std::unordered_set<std::string> seen;
  std::optional<std::string> cur = parent;
  while (cur && seen.insert(*cur).second) {
    if (*cur == id) return core::err("Cannot create circular folder reference");
    const SnippetFolder* f = find_folder(folders, *cur);
    if (!f) break;
    cur = f->parentId;
  }
  return {};
}

core::Result<SnippetFolder> folder_append(std::vector<SnippetFolder>& folders, const SnippetFolderCreate& req,
                                          const std::string& now) {
  if (req.parentId && folder_depth(folders, *req.parentId) >= kMaxFolderDepth)
    return core::err("Maximum folder nesting depth (3 levels) exceeded");
  SnippetFolder f;
  f.id = crypto::new_uuid_v4();
  f.name = req.name;
  f.parentId = req.parentId;
  f.color = req.color;
  f.createdAt = now;
  f.updatedAt = now;
  folders.push_back(f);
  return f;
}

core::Result<SnippetFolder> folder_apply_update(std::vector<SnippetFolder>& folders, const std::string& id,
                                                const SnippetFolderUpdate& req, const std::string& now) {
  if (req.parentId && *req.parentId)
    if (auto st = folder_parent_check(folders, id, **req.parentId); !st) return core::err(st.error());
  auto it = std::find_if(folders.begin(), folders.end(), [&](const SnippetFolder& f) { return f.id == id; });
  if (it == folders.end()) return core::err("Folder not found: " + id);
  if (req.name) it->name = *req.name;
  if (req.parentId) it->parentId = *req.parentId;
  if (req.color) it->color = *req.color;
  if (req.sortOrder) it->sortOrder = *req.sortOrder;
  it->updatedAt = now;
  return *it;
}

}  // namespace quillon::snippets
