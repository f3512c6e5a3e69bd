#include "references/storage/connection.h"

#include <cstring>
#include <optional>
#include <string>

#include "references/storage/local_paper_times.h"
#include "references/storage/paper_digests.h"
#include "references/storage/search_lists.h"
#include "references/storage/search_rank.h"
#include "references/storage/storage_dir.h"
#include "app/logger.h"
#include "app/user_store_registry.h"
#include "core/env.h"

namespace quillon::references {

namespace {


constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS papers (
  id TEXT PRIMARY KEY,
  sha256 TEXT UNIQUE,
  file_path TEXT,
  title TEXT NOT NULL,
  authors_json TEXT NOT NULL DEFAULT '[]',
  journal TEXT,
  year INTEGER,
  volume TEXT,
  issue TEXT,
  pages TEXT,
  doi TEXT,
  abstract TEXT,
  body_markdown TEXT,
  folder_id TEXT,
  ocr_status TEXT NOT NULL DEFAULT 'not_needed',
  crossref_status TEXT NOT NULL DEFAULT 'not_attempted',
  kind TEXT NOT NULL DEFAULT 'paper',
  added_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_papers_doi ON papers(doi);
CREATE INDEX IF NOT EXISTS idx_papers_folder ON papers(folder_id);
CREATE INDEX IF NOT EXISTS idx_papers_sha256 ON papers(sha256);
CREATE TABLE IF NOT EXISTS reference_folders (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  parent_id TEXT,
  color TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tags (
  id TEXT PRIMARY KEY,
  name TEXT UNIQUE NOT NULL,
  source TEXT NOT NULL DEFAULT 'user'
);
CREATE TABLE IF NOT EXISTS paper_tags (
  paper_id TEXT NOT NULL,
  tag_id TEXT NOT NULL,
  PRIMARY KEY (paper_id, tag_id),
  FOREIGN KEY (paper_id) REFERENCES papers(id) ON DELETE CASCADE,
  FOREIGN KEY (tag_id) REFERENCES tags(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS paper_references (
  paper_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  cited_doi TEXT,
  cited_raw TEXT,
  PRIMARY KEY (paper_id, seq),
  FOREIGN KEY (paper_id) REFERENCES papers(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_paper_refs_doi ON paper_references(cited_doi);
CREATE TABLE IF NOT EXISTS papers_write_count (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  library INTEGER NOT NULL,
  count INTEGER NOT NULL
);
CREATE TRIGGER IF NOT EXISTS papers_write_count_ai AFTER INSERT ON papers BEGIN
  UPDATE papers_write_count SET count = count + 1 WHERE id = 1;
END;
CREATE TRIGGER IF NOT EXISTS papers_write_count_ad AFTER DELETE ON papers BEGIN
  UPDATE papers_write_count SET count = count + 1 WHERE id = 1;
END;
CREATE TRIGGER IF NOT EXISTS papers_write_count_au AFTER UPDATE ON papers BEGIN
  UPDATE papers_write_count SET count = count + 1 WHERE id = 1;
END;
)sql";

// The write count's row (local_paper_times.h), made once: a library that
// has it is never written at an opening.
void count_papers_writes(Db& db) {
  {
    auto st = db.prepare("SELECT 1 FROM papers_write_count WHERE id = 1");
    if (!st) return;
    auto row = st->step();
    if (!row || *row) return;
  }
  (void)db.exec("INSERT OR IGNORE INTO papers_write_count (id, library, count) VALUES (1, random(), 0)");
}

// The index's prefix indexes, by length in characters: a prefix term of
// such a length reads one list of postings instead of uniting those of every
// word it begins, which for a word being typed (its first letters or the
// whole word) is most of a search's cost.
constexpr std::string_view kPrefixIndexes = "prefix='2 3 4 5 6'";

// The full-text index and its triggers; `IF NOT EXISTS ` goes into the
// placeholders for the schema batch and nothing for the rebuild.
std::string fts_batch(std::string_view if_not_exists) {
  std::string g(if_not_exists);
  return "CREATE VIRTUAL TABLE " + g +
         "papers_fts USING fts5(title, authors_json, journal, abstract, body_markdown, "
         "content='papers', content_rowid='rowid', tokenize='" + std::string(kSearchTokenizer) + "', " +
         std::string(kPrefixIndexes) + ");\n"
         "CREATE TRIGGER " + g +
         "papers_ai AFTER INSERT ON papers BEGIN\n"
         "  INSERT INTO papers_fts(rowid, title, authors_json, journal, abstract, body_markdown)\n"
         "  VALUES (new.rowid, new.title, new.authors_json, COALESCE(new.journal,''), COALESCE(new.abstract,''), "
         "COALESCE(new.body_markdown,''));\n"
         "END;\n"
         "CREATE TRIGGER " + g +
         "papers_ad AFTER DELETE ON papers BEGIN\n"
         "  INSERT INTO papers_fts(papers_fts, rowid, title, authors_json, journal, abstract, body_markdown)\n"
         "  VALUES ('delete', old.rowid, old.title, old.authors_json, COALESCE(old.journal,''), "
         "COALESCE(old.abstract,''), COALESCE(old.body_markdown,''));\n"
         "END;\n"
         "CREATE TRIGGER " + g +
         "papers_au AFTER UPDATE ON papers BEGIN\n"
         "  INSERT INTO papers_fts(papers_fts, rowid, title, authors_json, journal, abstract, body_markdown)\n"
         "  VALUES ('delete', old.rowid, old.title, old.authors_json, COALESCE(old.journal,''), "
         "COALESCE(old.abstract,''), COALESCE(old.body_markdown,''));\n"
         "  INSERT INTO papers_fts(rowid, title, authors_json, journal, abstract, body_markdown)\n"
         "  VALUES (new.rowid, new.title, new.authors_json, COALESCE(new.journal,''), COALESCE(new.abstract,''), "
         "COALESCE(new.body_markdown,''));\n"
         "END;\n";
}

// An index whose stored definition lacks "authors_json" or these prefix
// indexes was made by an earlier layout: drop it and its triggers, make them anew and re-read every
// paper into it, in one transaction: a rebuild cut short (a crash, a full
// disk) leaves the old index whole, never an empty one that the schema's
// "IF NOT EXISTS" would then take for the current layout. A failure is
// logged and the old index serves until the next opening.
void rebuild_old_index(Db& db) {
  std::string definition;
  {
    // Finished before the drops below, which an open read would block.
    auto read = db.prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name='papers_fts'");
    if (!read) return;
    auto row = read->step();
    if (!row || !*row) return;
    definition = read->column_text(0);
  }
  if (definition.find("authors_json") != std::string::npos && definition.find(kPrefixIndexes) != std::string::npos)
    return;
  auto tx = Transaction::begin(db);
  core::Status st = tx ? core::Status{} : core::Status(std::move(tx).take_error());
  for (std::string_view sql : {"DROP TRIGGER IF EXISTS papers_ai", "DROP TRIGGER IF EXISTS papers_ad",
                               "DROP TRIGGER IF EXISTS papers_au", "DROP TABLE IF EXISTS papers_fts"})
    if (st) st = db.exec(sql);
  if (st) st = db.exec(fts_batch(""));
  if (st) st = db.exec("INSERT INTO papers_fts(papers_fts) VALUES('rebuild')");
  if (st) st = tx->commit();
  if (!st)
    app::session_log_line(app::LogLevel::Error, "references",
                          "references.db: the search index was not rebuilt (" + st.error() + "); the old one stays");
}

struct Connection {
  std::mutex mu;
  std::unique_ptr<Db> db;           // guarded by mu
  std::optional<std::string> fail;  // the opening failure, answered from then on
  std::mutex kept_mu;               // taken after mu when both are
  std::shared_ptr<const PaperDigests> digests;  // guarded by kept_mu
  std::unique_ptr<LocalPaperTimes> times;       // guarded by kept_mu
};

Connection& connection() {
  static Connection* c = new Connection();
  return *c;
}

}  // namespace

namespace {

core::Result<std::unique_ptr<Db>> open_with_schema(const std::filesystem::path& path) {
  // Made private before SQLite creates it; its journal files take its mode.
  if (!core::env().exists(path))
    if (auto file = core::env().open_writable(path, core::OpenMode::CreateNew, core::kPrivateFileMode); file)
      (void)(*file)->close();
  auto db = Db::open(path, kReferencesBusyTimeoutMs);
  if (!db) return core::err("Failed to open references.db: " + db.error());
  // Each on its own, so a journal mode that cannot change still leaves the
  // foreign keys on.
  (void)(*db)->exec("PRAGMA journal_mode=WAL");
  (void)(*db)->exec("PRAGMA foreign_keys=ON");
  std::string schema = std::string(kSchema) + fts_batch("IF NOT EXISTS ") + std::string(search_lists_schema());
  if (auto st = (*db)->exec(schema); !st) return core::err("Failed to apply references schema: " + st.error());
  (void)(*db)->exec("ALTER TABLE papers ADD COLUMN kind TEXT NOT NULL DEFAULT 'paper'");
  // After the column it names; without it a sync import reads every row.
  (void)(*db)->exec("CREATE INDEX IF NOT EXISTS idx_papers_readable_times ON papers(id, updated_at) WHERE " +
                    std::string(kPaperReadsWhere));
  count_papers_writes(**db);
  rebuild_old_index(**db);
  // Without it the search answers SQLite's error; the library still opens.
  if (auto st = search_rank_register(**db, "papers_fts"); !st)
    app::session_log_line(app::LogLevel::Error, "references", "references.db: " + st.error());
  return db;
}

// Another connection holding the file is no sign of damage.
bool is_busy(const std::string& error) {
  return error.find("locked") != std::string::npos || error.find("busy") != std::string::npos;
}

// The first 16 bytes of every SQLite database file.
constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// What keeps a file that is there from being a database, found before SQLite
// opens it: SQLite deletes a journal it cannot use when that connection
// closes, and the journal must go aside with the file it belongs to.
std::optional<std::string> not_a_database(const std::filesystem::path& path) {
  auto info = core::env().stat(path);
  if (!info || !info->exists) return std::nullopt;
  if (info->is_dir) return "a folder in its place";
  if (!info->is_regular || info->size == 0) return std::nullopt;
  auto file = core::env().open_readable(path);
  if (!file) return std::nullopt;  // SQLite reports it
  char header[sizeof kSqliteHeader] = {};
  size_t got = 0;
  while (got < sizeof header) {
    auto n = (*file)->read(header + got, sizeof header - got);
    if (!n || *n == 0) break;
    got += *n;
  }
  if (got == sizeof header && std::memcmp(header, kSqliteHeader, sizeof header) == 0) return std::nullopt;
  return "file is not a database";
}

}  // namespace

core::Result<std::unique_ptr<Db>> references_db_open() {
  app::user_store_declare("references.db");
  std::filesystem::path path = references_db_path();
  core::Result<std::unique_ptr<Db>> db = core::err("");
  if (auto why = not_a_database(path)) db = core::err("Failed to open references.db: " + *why);
  else db = open_with_schema(path);
  if (db || is_busy(db.error())) return db;
  // A file that is there but does not open as the library (random bytes, a
  // folder in its place, no permission) goes aside with its journal files,
  // and the library starts empty, like every other store.
  auto aside = core::env().set_aside(path);
  if (!aside) {
    app::session_log_line(app::LogLevel::Error, "references",
                          "references.db could not be opened (" + db.error() + ") and could not be set aside: " +
                              aside.error());
    return db;
  }
  for (const char* companion : {"-wal", "-shm"}) {
    std::filesystem::path from = path;
    from += companion;
    std::filesystem::path to = *aside;
    to += companion;
    if (core::env().exists(from)) (void)core::env().rename(from, to);
  }
  app::session_log_line(app::LogLevel::Error, "references",
                        "references.db could not be read (" + db.error() + "); kept as " +
                            aside->filename().string() + " and the library starts empty");
  return open_with_schema(path);
}

core::Result<DbLock> references_db_lock() {
  Connection& c = connection();
  std::unique_lock lock(c.mu);
  if (!c.db) {
    if (c.fail) return core::err(*c.fail);
    auto db = references_db_open();
    if (!db) {
      c.fail = db.error();
      return core::err(db.error());
    }
    c.db = std::move(*db);
  }
  Db& db = *c.db;
  return DbLock(std::move(lock), db);
}

bool references_db_is_open() {
  Connection& c = connection();
  std::lock_guard g(c.mu);
  return c.db != nullptr;
}

void references_db_release_memory() {
  Connection& c = connection();
  std::lock_guard g(c.mu);
  if (c.db) c.db->release_memory();
}

void references_db_close() {
  Connection& c = connection();
  std::lock_guard g(c.mu);
  c.db.reset();
  c.fail.reset();
  std::lock_guard d(c.kept_mu);
  c.digests.reset();
  c.times.reset();
}

std::shared_ptr<const PaperDigests> references_paper_digests() {
  Connection& c = connection();
  std::lock_guard d(c.kept_mu);
  return c.digests;
}

void references_paper_digests_keep(std::shared_ptr<const PaperDigests> digests) {
  Connection& c = connection();
  std::lock_guard d(c.kept_mu);
  c.digests = std::move(digests);
}

std::unique_ptr<LocalPaperTimes> references_paper_times_take() {
  Connection& c = connection();
  std::lock_guard d(c.kept_mu);
  return std::move(c.times);
}

void references_paper_times_keep(std::unique_ptr<LocalPaperTimes> times) {
  Connection& c = connection();
  std::lock_guard d(c.kept_mu);
  c.times = std::move(times);
}

}  // namespace quillon::references
