// The editing operations behind the snippet and folder commands. Each takes
// the store's write lock, changes the value, saves with snippets_save
// ("Save error: <text>" on failure; the change stays in memory) and, for
// deletions, records tombstones (file type "Snippets") only after a
// successful save. The sign-in gate is applied by the command table.
//
// The folder walks and list rules are shared with the genius store
// (folder_tree.h, item_ops.h). Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "snippets/folder_tree.h"
#include "snippets/snippet_records.h"
#include "snippets/snippet_store.h"

namespace quillon::snippets {

core::Result<Snippet> snippet_create(const SnippetCreate& req);
core::Result<Snippet> snippet_update(const std::string& id, const SnippetUpdate& req);
core::Status snippet_delete(const std::string& id);

core::Result<SnippetFolder> snippet_folder_create(const SnippetFolderCreate& req);
core::Result<SnippetFolder> snippet_folder_update(const std::string& id, const SnippetFolderUpdate& req);
core::Status snippet_folder_delete(const std::string& id);

core::Status snippets_move_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& folder_id);
core::Status snippets_reorder(const std::optional<std::string>& parent_id, const std::vector<ReorderItem>& items);

core::Result<uint32_t> bulk_set_snippets_disabled_by_tag(const std::string& tag, bool disabled);
core::Result<uint32_t> bulk_enable_only_snippets_with_tag(const std::string& tag);
core::Result<uint32_t> bulk_enable_all_snippets();
core::Result<uint32_t> bulk_toggle_disabled_snippets(const std::vector<std::string>& ids);
core::Result<uint32_t> bulk_add_tags_snippets(const std::vector<std::string>& ids, const std::vector<std::string>& tags);
core::Result<uint32_t> bulk_remove_tags_snippets(const std::vector<std::string>& ids, const std::vector<std::string>& tags);
core::Result<uint32_t> bulk_delete_snippets(const std::vector<std::string>& ids);
core::Result<uint32_t> bulk_restore_snippets(const std::vector<Snippet>& snippets);

}  // namespace quillon::snippets
