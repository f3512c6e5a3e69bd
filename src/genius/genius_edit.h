// The editing operations behind the genius snippet and genius folder
// commands. Each takes the store's write lock, changes the value and saves
// with genius_store_save ("Save error: <text>" on failure; the change stays in
// memory); deletions record tombstones only after a successful save, a
// restore forgets them. The folder rules and list operations are the snippet
// store's (snippets/folder_tree.h, snippets/item_ops.h). The sign-in gate is
// applied by the command table. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "genius/genius_records.h"
#include "genius/genius_store.h"

namespace quillon::genius {

inline constexpr char kNeedsTrigger[] = "A genius snippet needs an abbreviation or a title";

core::Result<GeniusSnippet> genius_create(const GeniusSnippetCreate& req);
core::Result<GeniusSnippet> genius_update(const std::string& id, const GeniusSnippetUpdate& req);
core::Status genius_delete(const std::string& id);

core::Result<SnippetFolder> genius_folder_create(const snippets::SnippetFolderCreate& req);
core::Result<SnippetFolder> genius_folder_update(const std::string& id, const snippets::SnippetFolderUpdate& req);
core::Status genius_folder_delete(const std::string& id);
core::Status genius_move_to_folder(const std::vector<std::string>& ids, const std::optional<std::string>& folder_id);
core::Status genius_reorder(const std::optional<std::string>& parent_id,
                            const std::vector<snippets::ReorderItem>& items);

core::Result<uint32_t> bulk_set_genius_disabled_by_tag(const std::string& tag, bool disabled);
core::Result<uint32_t> bulk_enable_only_genius_with_tag(const std::string& tag);
core::Result<uint32_t> bulk_enable_all_genius();
core::Result<uint32_t> bulk_toggle_disabled_genius(const std::vector<std::string>& ids);
core::Result<uint32_t> bulk_add_tags_genius(const std::vector<std::string>& ids, const std::vector<std::string>& tags);
core::Result<uint32_t> bulk_remove_tags_genius(const std::vector<std::string>& ids,
                                               const std::vector<std::string>& tags);
core::Result<uint32_t> bulk_delete_genius(const std::vector<std::string>& ids);
core::Result<uint32_t> bulk_restore_genius(const std::vector<GeniusSnippet>& snippets);

}  // namespace quillon::genius
