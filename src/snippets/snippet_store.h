// The snippet store: snippets.json as a JSON file store (app/json_file_store.h
// tells how it loads, sets an unreadable file aside, publishes and saves),
// holding one SnippetData, per user; snippets/item_store.h has what it shares
// with the genius store.
//
// Readers take copies (`snippets_snapshot`, `snippet_by_id`, ...) or, on hot
// paths such as the keyboard hook's expansion check, the shared read-only
// list `snippets_shared` (republished after every change, no copying).
// Writers take the write guard (`snippets_write`), change `guard.data()` and
// hand the guard to `snippets_save`, which publishes the change, writes the
// file (stamping "ownerId" with the signed-in user) and records a pending
// sync change only after a successful write.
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
#include "core/list_stretch.h"
#include "core/result.h"
#include "snippets/snippet_data.h"

namespace quillon::snippets {

inline constexpr std::string_view kStashFolderId = "__system_stashed__";
inline constexpr std::string_view kStashFolderName = "Stashed";
inline constexpr std::string_view kStashFolderColor = "#f59e0b";

using SnippetStore = app::JsonFileStore<SnippetData>;

// The store itself (created on first use; loads nothing until asked).
SnippetStore& snippet_store();

// The write lock on the store's value. Move-only; released by snippets_save
// or when dropped (the change is then kept in memory, unsaved).
using SnippetsWriteGuard = SnippetStore::Writer;

// Creates the store if it does not exist yet (see above for a bad file).
void snippets_store_init();
// Forgets the store's value so the next call loads the file again
// (sign-out, user switch, tests).
void snippets_store_reset();

core::Result<SnippetsWriteGuard> snippets_write();
// Saves the store (see above) and releases the guard. The error is the save
// error's own text (callers prefix "Save error: ").
core::Status snippets_save(SnippetsWriteGuard guard);
// Replaces the store's value with the file's; on an error keeps the value and
// answers "Failed to reload data: <error>".
core::Status snippets_reload();

core::Result<std::vector<Snippet>> snippets_snapshot();
core::Result<std::vector<SnippetFolder>> snippet_folders_snapshot();
core::Result<std::optional<Snippet>> snippet_by_id(std::string_view id);
// The current list, shared and read-only; never null.
std::shared_ptr<const std::vector<Snippet>> snippets_shared();
// The stretch of the list that changed from `older` to `newer` (two lists
// snippets_shared handed out), when the store's edits between them named it
// (adding, changing, counting the use of and deleting one snippet do); none
// when the lists must be compared to tell.
std::optional<core::ListStretch> snippets_stretch_between(const std::weak_ptr<const std::vector<Snippet>>& older,
                                                          const std::shared_ptr<const std::vector<Snippet>>& newer);

// Adds one to the use count of the first snippet with this id; an unknown id
// succeeds without writing. The count is in the store at once and reaches
// the file with the others of its second (JsonFileStore::save_soon), so an
// expansion writes nothing itself; a crash loses at most that second.
core::Status snippet_use_count_increment(std::string_view id);
// Writes the counts not yet in the file, now (the account's end, exit).
core::Status snippet_counts_flush();

// --- Rules shared by the operations ---------------------------------------------

// The abbreviation followed by the aliases, trimmed, empty and repeated
// entries dropped.
std::vector<std::string> snippet_triggers(const Snippet& s);
// No trigger and no (non-blank) title.
bool snippet_is_stashed(const Snippet& s);
// Files a stash candidate in the system folder and takes any other snippet
// out of it. Returns whether the snippet is a candidate.
bool snippet_stash_refile(Snippet& s);
// Appends the system folder when missing; returns true when it was created.
bool stash_folder_ensure(SnippetData& d, const std::string& now);
// Aliases trimmed, empty ones, ones equal to the trimmed abbreviation and
// repeats dropped, order kept.
std::vector<std::string> normalize_aliases(const std::vector<std::string>& aliases,
                                           std::string_view abbreviation);
std::string trim(std::string_view s);
// The current time in the stored timestamp form.
std::string timestamp_now();
// A new random version-4 UUID, lower-case.
std::string new_snippet_id();

}  // namespace quillon::snippets
