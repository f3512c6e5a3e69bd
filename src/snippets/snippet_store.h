// The snippet store: one process-wide SnippetData, loaded from snippets.json
// on first use and written back whole after every change.
//
// Readers take copies (`snippets_snapshot`, `snippet_by_id`, ...) or, on hot
// paths such as the keyboard hook's expansion check, the shared read-only
// list `snippets_shared` (republished after every change, no copying).
// Writers take the write guard (`snippets_write`), change `guard.data()` and
// hand the guard to `snippets_save`, which releases the write lock, then
// writes a copy under the save lock (stamping "ownerId" with the signed-in
// user), and records a pending sync change only after a successful write.
//
// A snippets.json that exists but cannot be read is set aside
// ("snippets.json.invalid-<time>", logged at ERROR) when the store first
// loads, and the store starts empty; should the set-aside fail, saves are
// refused so the user's file is never replaced.
//
// Lock order: the save lock before the read lock, never while the write lock
// is held. Any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "snippets/snippet_data.h"

namespace quillon::snippets {

inline constexpr std::string_view kStashFolderId = "__system_stashed__";
inline constexpr std::string_view kStashFolderName = "Stashed";
inline constexpr std::string_view kStashFolderColor = "#f59e0b";

// The write lock on the store's value. Move-only; released by snippets_save
// or when dropped (the change is then kept in memory, unsaved).
class SnippetsWriteGuard {
 public:
  SnippetsWriteGuard(SnippetsWriteGuard&&) noexcept = default;
  SnippetsWriteGuard& operator=(SnippetsWriteGuard&&) noexcept = default;
  ~SnippetsWriteGuard();
  SnippetData& data() { return *data_; }
  // Releases the lock without saving.
  void release();

 private:
  friend core::Result<SnippetsWriteGuard> snippets_write();
  SnippetsWriteGuard(std::unique_lock<std::shared_mutex> lock, SnippetData* data)
      : lock_(std::move(lock)), data_(data) {}
  std::unique_lock<std::shared_mutex> lock_;
  SnippetData* data_;
};

// The file's path (creating the data folder when missing).
std::filesystem::path snippets_file_path();
// Reads snippets.json: a missing file gives the default; a read or parse
// error is returned. Asks the ownership check, then files snippets whose
// folder is missing at the top level and makes folders whose parent is
// missing top-level (in memory only).
core::Result<SnippetData> snippets_file_load();
// Creates the store if it does not exist yet (see above for a bad file).
void snippets_store_init();
// Drops the store so the next call loads the file again (tests; a data
// folder switch).
void snippets_store_reset();

core::Result<SnippetsWriteGuard> snippets_write();
// Saves the store (see above); releases the guard first. The error is the
// save error's own text (callers prefix "Save error: ").
core::Status snippets_save(SnippetsWriteGuard guard);
// Replaces the store's value with the file's; on an error keeps the value and
// answers "Failed to reload data: <error>".
core::Status snippets_reload();

core::Result<std::vector<Snippet>> snippets_snapshot();
core::Result<std::vector<SnippetFolder>> snippet_folders_snapshot();
core::Result<std::optional<Snippet>> snippet_by_id(std::string_view id);
// The settings copy the file carries (read by the settings store only as a
// fallback).
core::Result<settings::Settings> snippets_settings_copy();
// The current list, shared and read-only; never null.
std::shared_ptr<const std::vector<Snippet>> snippets_shared();

// Adds one to the use count of the first snippet with this id and saves; an
// unknown id succeeds without writing.
core::Status snippet_use_count_increment(std::string_view id);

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
