// The folder trees of the snippet store and the genius store: both keep
// SnippetFolder records (a "parentId" link, none at the top level) and file
// their items by "folderId". Depth, subtree collection and the checks of a
// new parent live here once, for both stores.
//
// The stored links may form a cycle (two devices' changes merged); every walk
// visits a folder at most once, so it ends whatever the file holds. Pure
// functions over the caller's (locked) lists; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "snippets/snippet_data.h"
#include "snippets/snippet_records.h"

namespace quillon::snippets {

inline constexpr int kMaxFolderDepth = 3;

const SnippetFolder* find_folder(const std::vector<SnippetFolder>& folders, const std::string& id);

// The number of folders from `id` up to the top, itself included; a parent
// id that names no folder ends the count, and an id naming no folder has
// depth 1.
int folder_depth(const std::vector<SnippetFolder>& folders, const std::string& id);

// `id` and every folder below it, breadth first, each once.
std::vector<std::string> folder_subtree_ids(const std::vector<SnippetFolder>& folders, const std::string& id);

// Whether folder `id` may move under `parent`: "Cannot set a folder as its own
// parent", "Maximum folder nesting depth (3 levels) exceeded" (only the new
// parent's depth counts), "Cannot create circular folder reference".
core::Status folder_parent_check(const std::vector<SnippetFolder>& folders, const std::string& id,
                                 const std::string& parent);

// Appends a new folder built from the request (new id, sortOrder 0, both
// timestamps `now`) after the depth check of its parent; answers a copy.
core::Result<SnippetFolder> folder_append(std::vector<SnippetFolder>& folders, const SnippetFolderCreate& req,
                                          const std::string& now);

// Applies an update to folder `id` after the parent checks; answers a copy.
// "Folder not found: <id>" when there is none. Nothing changes on an error.
core::Result<SnippetFolder> folder_apply_update(std::vector<SnippetFolder>& folders, const std::string& id,
                                                const SnippetFolderUpdate& req, const std::string& now);

}  // namespace quillon::snippets
