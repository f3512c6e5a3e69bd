// The genius store: genius_snippets.json as a JSON file store
// (app/json_file_store.h tells how it loads, sets an unreadable file aside,
// publishes and saves), holding one GeniusSnippetData, per user; it is the
// snippet store's kind of store (snippets/item_store.h).
//
// Readers take copies (`genius_snippets_snapshot`, `genius_snippet_get`) or
// the shared read-only value (`genius_shared`, for the expansion check).
// Writers take the write guard (`genius_store_write`), change `data()` and
// hand it to `genius_store_save`, which publishes the change, writes the
// file (stamping "ownerId" with the signed-in user) and records a pending
// sync change of GeniusSnippets only after a successful write. Loading files
// genius snippets and folders whose folder or parent is missing at the top
// level (in memory only).
//
// Any thread; a thread holds at most one write guard.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/json_file_store.h"
#include "core/result.h"
#include "genius/genius_data.h"

namespace quillon::genius {

using GeniusStore = app::JsonFileStore<GeniusSnippetData>;

GeniusStore& genius_store();

// The write lock on the store's value (released by genius_store_save, or
// when dropped: the change is then kept in memory, unsaved).
using GeniusWriteGuard = GeniusStore::Writer;

// Loads the store now if it is not loaded yet (start-up).
void genius_store_init();
// Forgets the value; the next use loads the file again (sign-out, user
// switch, tests).
void genius_store_reset();
// Replaces the value with the file's after sync replaced it; on an error
// keeps the value and answers "Failed to reload data: <error>".
core::Status genius_snippets_reload();

core::Result<GeniusWriteGuard> genius_store_write();
// The error is the save's own text (callers prefix "Save error: ").
core::Status genius_store_save(GeniusWriteGuard guard);

core::Result<std::vector<GeniusSnippet>> genius_snippets_snapshot();
core::Result<std::vector<SnippetFolder>> genius_folders_snapshot();
// A copy of the first genius snippet with exactly this id, none when absent.
core::Result<std::optional<GeniusSnippet>> genius_snippet_get(std::string_view id);
std::shared_ptr<const GeniusSnippetData> genius_shared();

// Adds one to the use count of the genius snippet with this id and saves
// (updatedAt stays); an unknown id writes nothing.
core::Status genius_use_count_increment(std::string_view id);

}  // namespace quillon::genius
