// Papers in references.db: reading rows into `Paper` records, the queries the
// commands and sync use, and the writes (an edit from the front end, a
// deletion, an upsert that came from sync).
//
// Functions that take a Db run inside a lock the caller holds; the others take
// the connection's lock themselves and release it before they record sync
// changes or tombstones. Errors are SQLite's texts or the texts named below.
// Any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "references/storage/paper.h"
#include "references/storage/sqlite_db.h"
#include "references/storage/update_records.h"

namespace quillon::references {

// A result row with all nineteen `papers` columns (found by name) as a paper
// without tags and cited works. A NULL in a required column, a value of the
// wrong type or a year outside 32 bits fails the row; a bad `authors_json`
// reads as no authors, an unknown status or kind text as the first value.
core::Result<Paper> papers_row_to_paper(const Statement& row);
// Fills `tags` (by name) and `references` (by position) of the paper.
core::Status papers_load_tags_and_refs(Db& db, Paper& paper);
// Ensures a user tag of that name exists.
core::Status tags_insert_user(Db& db, std::string_view name);

// papers_get_by_id inside a lock the caller holds.
core::Result<std::optional<Paper>> papers_get_by_id_locked(Db& db, std::string_view id);

// None when no paper has the id; tags and references are filled as far as
// they could be read.
core::Result<std::optional<Paper>> papers_get_by_id(std::string_view id);
// Every paper, newest `addedAt` first; unreadable rows are skipped.
core::Result<std::vector<Paper>> papers_list_all();
// Every tag name, sorted, also of tags no paper uses any more.
core::Result<std::vector<std::string>> tags_list_all();

// Applies an edit in one transaction (all or nothing), stamps `updatedAt`,
// records a pending change of Papers and answers the paper read back, or
// "Paper not found after update: <id>".
core::Result<Paper> papers_update_fields(std::string_view id, const PaperUpdate& update);

// Deletes the row (its tag links and cited works go with it), then records a
// tombstone and a pending change of Papers, also when no row existed.
// Answers the stored file path (none when there was none).
core::Result<std::optional<std::string>> papers_delete(std::string_view id);
// Only the row's deletion, inside a lock the caller holds: no tombstone, no
// pending change.
core::Result<std::optional<std::string>> papers_delete_locked(Db& db, std::string_view id);

// Writes a paper that came from sync as it is (a newer creation time never
// replaces an older one), with its cited works and tags, in one transaction.
// Records no sync change.
core::Status papers_upsert(const Paper& paper);
// The same inside a lock and a transaction the caller holds.
core::Status papers_upsert_locked(Db& db, const Paper& paper);
// Several papers written so, in order (a paper whose id came before is
// written over the earlier one), inside the caller's lock and transaction.
// The rows end the same either way; `Always` sets the indexed columns
// (`sha256`, `doi`, `folder_id`) of every existing row written, which
// rewrites its index entries, `WhenChanged` only where a row's value changes
// (the tests compare the two).
enum class UpsertIndexed { WhenChanged, Always };
core::Status papers_upsert_all_locked(Db& db, std::span<const Paper* const> papers,
                                      UpsertIndexed indexed = UpsertIndexed::WhenChanged);

// Re-reads every paper into the full-text index, inside the caller's lock.
core::Status papers_fts_rebuild_locked(Db& db);

}  // namespace quillon::references
