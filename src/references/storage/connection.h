// The one connection to references.db, opened on first use and kept behind
// one lock for the life of the process: every operation of the library holds
// the lock while it runs its statements, so they run one at a time.
//
// Opening: the file is opened read-write (created when missing) with a busy
// timeout of 5000 ms, WAL journal mode and foreign keys are switched on
// (failures ignored), the schema batch is applied (tables, indexes, the FTS5
// index `papers_fts` with its three triggers), the `kind` column is added to
// databases made before it existed, and an index of an earlier layout (one
// without `authors_json`) is rebuilt. When the file cannot be opened or the
// schema cannot be applied, the file stays as it is and every operation in
// this process answers "Failed to open references.db: <SQLite text>" or
// "Failed to apply references schema: <SQLite text>".
//
// The lock is a scope guard: it is released however an operation ends, so a
// failure inside it never leaves the library unusable.
//
// Lock order: take this lock after any lock of the caller's own and hold no
// other lock inside it; never hold it across a network request or a sync
// call. Any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "core/result.h"
#include "references/storage/sqlite_db.h"

namespace quillon::references {

inline constexpr int kReferencesBusyTimeoutMs = 5000;

// The rows of `papers` that read as papers, as an SQL condition: the column
// types papers_row_to_paper accepts (required texts and integers, optional
// texts, a year that fits 32 bits), tested without copying any text. A
// partial index of (id, updated_at) holds exactly these rows, so a sync
// import reads the local papers' times from it rather than from every row.
inline constexpr std::string_view kPaperReadsWhere =
    "typeof(id) = 'text' AND typeof(authors_json) = 'text' "
    "AND typeof(ocr_status) = 'text' AND typeof(crossref_status) = 'text' AND typeof(title) = 'text' "
    "AND typeof(added_at) = 'integer' AND typeof(updated_at) = 'integer' "
    "AND (typeof(year) = 'null' OR (typeof(year) = 'integer' AND year BETWEEN -2147483648 AND 2147483647)) "
    "AND typeof(kind) IN ('text', 'null') AND typeof(sha256) IN ('text', 'null') "
    "AND typeof(file_path) IN ('text', 'null') AND typeof(journal) IN ('text', 'null') "
    "AND typeof(volume) IN ('text', 'null') AND typeof(issue) IN ('text', 'null') "
    "AND typeof(pages) IN ('text', 'null') AND typeof(doi) IN ('text', 'null') "
    "AND typeof(abstract) IN ('text', 'null') AND typeof(body_markdown) IN ('text', 'null') "
    "AND typeof(folder_id) IN ('text', 'null')";

// The locked connection; the lock is held while this value lives.
class DbLock {
 public:
  DbLock(std::unique_lock<std::mutex> lock, Db& db) : lock_(std::move(lock)), db_(&db) {}
  Db& db() { return *db_; }

 private:
  std::unique_lock<std::mutex> lock_;
  Db* db_;
};

// Takes the lock and opens the connection on first use.
core::Result<DbLock> references_db_lock();

// Opens references.db with its schema (the first step of references_db_lock;
// exposed for tests of the schema and migrations).
core::Result<std::unique_ptr<Db>> references_db_open();

// True once the connection exists in this process.
bool references_db_is_open();

// Gives back the connection's page cache (SQLite reads the pages again as
// they are needed): for the end of work that read the whole library, so an
// idle program does not keep it.
void references_db_release_memory();

// Closes the connection and forgets an opening failure, so the next use
// opens references.db of the data folder of the moment afresh, and forgets
// what the imports keep below: the library's reset at sign-out and user
// switch (it caches nothing else).
void references_db_close();

// The digests of the papers of the last synced papers document imported
// (paper_digests.h), kept with the connection: none before the first import
// and after a close. Takes a lock of its own, never the connection's, so it
// may be called with or without that one held.
class PaperDigests;
std::shared_ptr<const PaperDigests> references_paper_digests();
void references_paper_digests_keep(std::shared_ptr<const PaperDigests> digests);

// The local papers' times as the last import left them
// (local_paper_times.h), kept the same way: taken out by the next import,
// which keeps them again once it has committed.
class LocalPaperTimes;
std::unique_ptr<LocalPaperTimes> references_paper_times_take();
void references_paper_times_keep(std::unique_ptr<LocalPaperTimes> times);

}  // namespace quillon::references
