#include "references/storage/papers.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "crypto/uuid.h"
#include "references/storage/connection.h"
#include "references/storage/now_and_ids.h"
#include "references/storage/paper_json.h"
#include "references/storage/row_reader.h"
#include "sync/sync_record_change.h"
#include "sync/tombstones.h"

namespace quillon::references {

namespace {

constexpr std::string_view kInsertUserTagSql = "INSERT OR IGNORE INTO tags (id, name, source) VALUES (?1, ?2, ?3)";

template <class E>
E stored_enum(const std::optional<E>& parsed, E fallback) {
  return parsed ? *parsed : fallback;
}

// One "UPDATE papers SET <column> = ?1 WHERE id = ?2"; `bind_value` binds ?1.
template <class Bind>
core::Status set_column(Db& db, std::string_view column, std::string_view id, Bind bind_value) {
  auto st = db.prepare(fmt::format("UPDATE papers SET {} = ?1 WHERE id = ?2", column));
  if (!st) return std::move(st).take_error();
  bind_value(*st);
  st->bind(2, id);
  return st->run();
}

template <class T>
core::Status set_nullable(Db& db, std::string_view column, std::string_view id, const Nullable<T>& field) {
  if (!field) return {};
  return set_column(db, column, id, [&](Statement& s) { s.bind(1, *field); });
}

// The statement made or reset for another run.
core::Status use(Db& db, std::optional<Statement>& st, std::string_view sql) {
  if (st) {
    st->reset();
    return {};
  }
  auto made = db.prepare(sql);
  if (!made) return std::move(made).take_error();
  st.emplace(std::move(*made));
  return {};
}

// Replaces a paper's tag links by the names given (a name twice links once),
// through statements made at the first use and kept for the next paper.
class TagLinks {
 public:
  core::Status replace(Db& db, std::string_view id, const std::vector<std::string>& names) {
    // Links that already name exactly these tags stay as they are: writing
    // them again would change no row a reader sees (tags are read by name)
    // and would rewrite their pages.
    auto same = links_are(db, id, names);
    if (!same) return std::move(same).take_error();
    if (*same) return {};
    if (auto st = use(db, del_, "DELETE FROM paper_tags WHERE paper_id = ?1"); !st) return st;
    if (auto st = del_->bind(1, id).run(); !st) return st;
    for (const auto& name : names) {
      if (auto st = use(db, tag_, kInsertUserTagSql); !st) return st;
      const std::string tag_id = crypto::new_uuid_v4();
      if (auto st = tag_->bind(1, std::string_view(tag_id)).bind(2, name).bind(3, std::string_view("user")).run(); !st)
        return st;
      if (auto st = use(db, link_,
                        "INSERT OR IGNORE INTO paper_tags (paper_id, tag_id) SELECT ?1, id FROM tags WHERE name = ?2");
          !st)
        return st;
      if (auto st = link_->bind(1, id).bind(2, name).run(); !st) return st;
    }
    return {};
  }

 private:
  // Whether the paper's links are to tags of exactly these names, each a
  // text (a link to no tag, or to a name of another type, is not).
  core::Result<bool> links_are(Db& db, std::string_view id, const std::vector<std::string>& names) {
    if (auto st = use(db, linked_,
                      "SELECT t.name, typeof(t.name) FROM paper_tags pt LEFT JOIN tags t ON t.id = pt.tag_id "
                      "WHERE pt.paper_id = ?1");
        !st)
      return std::move(st).take_error();
    linked_->bind(1, id);
    std::vector<std::string> have;
    for (;;) {
      auto row = linked_->step();
      if (!row) return std::move(row).take_error();
      if (!*row) break;
      if (linked_->column_view(1) != "text") {
        linked_->reset();  // no read left open under the writes
        return false;
      }
      have.push_back(linked_->column_text(0));
    }
    std::vector<std::string> want(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    std::sort(have.begin(), have.end());
    return have == want;
  }

  std::optional<Statement> del_, tag_, link_, linked_;
};

// A paper's cited works, replaced in order (seq 0, 1, ...).
class CitedWorks {
 public:
  core::Status replace(Db& db, std::string_view id, const std::vector<CitationRef>& refs) {
    // Rows that already hold exactly these works stay, as the tags do.
    auto same = rows_are(db, id, refs);
    if (!same) return std::move(same).take_error();
    if (*same) return {};
    if (auto st = use(db, del_, "DELETE FROM paper_references WHERE paper_id = ?1"); !st) return st;
    if (auto st = del_->bind(1, id).run(); !st) return st;
    for (size_t i = 0; i < refs.size(); ++i) {
      if (auto st = use(db, ins_,
                        "INSERT INTO paper_references (paper_id, seq, cited_doi, cited_raw) VALUES (?1, ?2, ?3, ?4)");
          !st)
        return st;
      ins_->bind(1, id).bind(2, static_cast<int64_t>(i));
      ins_->bind(3, refs[i].doi).bind(4, refs[i].rawText);
      if (auto st = ins_->run(); !st) return st;
    }
    return {};
  }

 private:
  // Whether the rows are seq 0 to n - 1 with these values, each a text or
  // null as the work has it or not.
  core::Result<bool> rows_are(Db& db, std::string_view id, const std::vector<CitationRef>& refs) {
    if (auto st = use(db, rows_,
                      "SELECT seq, typeof(seq), cited_doi, typeof(cited_doi), cited_raw, typeof(cited_raw) "
                      "FROM paper_references WHERE paper_id = ?1 ORDER BY seq");
        !st)
      return std::move(st).take_error();
    rows_->bind(1, id);
    auto same_value = [&](int column, const std::optional<std::string>& v) {
      if (!v) return rows_->column_view(column + 1) == "null";
      return rows_->column_view(column + 1) == "text" && rows_->column_view(column) == *v;
    };
    size_t n = 0;
    for (;; ++n) {
      auto row = rows_->step();
      if (!row) return std::move(row).take_error();
      if (!*row) break;
      if (n >= refs.size() || rows_->column_view(1) != "integer" || rows_->column_int(0) != static_cast<int64_t>(n) ||
          !same_value(2, refs[n].doi) || !same_value(4, refs[n].rawText)) {
        rows_->reset();  // no read left open under the writes
        return false;
      }
    }
    return n == refs.size();
  }

  std::optional<Statement> del_, ins_, rows_;
};

core::Status apply_update(Db& db, std::string_view id, const PaperUpdate& u, int64_t now) {
  if (u.title) {
    if (auto st = set_column(db, "title", id, [&](Statement& s) { s.bind(1, std::string_view(*u.title)); }); !st)
      return st;
  }
  if (u.authors) {
    std::string json = authors_to_json(*u.authors);
    if (auto st = set_column(db, "authors_json", id, [&](Statement& s) { s.bind(1, std::string_view(json)); }); !st)
      return st;
  }
  if (auto st = set_nullable(db, "journal", id, u.journal); !st) return st;
  if (auto st = set_nullable(db, "year", id, u.year); !st) return st;
  const std::pair<std::string_view, const Nullable<std::string>*> texts[] = {
      {"volume", &u.volume}, {"issue", &u.issue},       {"pages", &u.pages},
      {"doi", &u.doi},       {"abstract", &u.abstract}, {"folder_id", &u.folderId}};
  for (const auto& [column, field] : texts)
    if (auto st = set_nullable(db, column, id, *field); !st) return st;
  if (u.kind) {
    if (auto st = set_column(db, "kind", id, [&](Statement& s) { s.bind(1, enum_text(*u.kind)); }); !st) return st;
  }
  if (u.tags) {
    if (auto st = TagLinks().replace(db, id, *u.tags); !st) return st;
  }
  return set_column(db, "updated_at", id, [&](Statement& s) { s.bind(1, now); });
}

}  // namespace

core::Result<Paper> papers_row_to_paper(const Statement& row) {
  RowReader r(row);
  Paper p;
  auto id = r.text("id");
  auto authors = r.text("authors_json");
  auto ocr = r.text("ocr_status");
  auto crossref = r.text("crossref_status");
  auto kind = r.opt_text("kind");
  auto sha = r.opt_text("sha256");
  auto file = r.opt_text("file_path");
  auto title = r.text("title");
  auto journal = r.opt_text("journal");
  auto year = r.opt_i32("year");
  auto volume = r.opt_text("volume");
  auto issue = r.opt_text("issue");
  auto pages = r.opt_text("pages");
  auto doi = r.opt_text("doi");
  auto abstract = r.opt_text("abstract");
  auto body = r.opt_text("body_markdown");
  auto folder = r.opt_text("folder_id");
  auto added = r.int64("added_at");
  auto updated = r.int64("updated_at");
  if (r.failed()) return core::err(r.error());
  p.id = std::move(id);
  p.authors = authors_from_stored(authors);
  p.ocrStatus = stored_enum(ocr_status_from_text(ocr), OcrStatus::NotNeeded);
  p.crossrefStatus = stored_enum(crossref_status_from_text(crossref), CrossrefStatus::NotAttempted);
  p.kind = kind ? stored_enum(paper_kind_from_text(*kind), PaperKind::Paper) : PaperKind::Paper;
  p.sha256 = std::move(sha);
  p.filePath = std::move(file);
  p.title = std::move(title);
  p.journal = std::move(journal);
  p.year = year;
  p.volume = std::move(volume);
  p.issue = std::move(issue);
  p.pages = std::move(pages);
  p.doi = std::move(doi);
  p.abstract = std::move(abstract);
  p.bodyMarkdown = std::move(body);
  p.folderId = std::move(folder);
  p.addedAt = added;
  p.updatedAt = updated;
  return p;
}

core::Status papers_load_tags_and_refs(Db& db, Paper& paper) {
  auto tags = db.prepare("SELECT t.name FROM tags t JOIN paper_tags pt ON pt.tag_id = t.id WHERE pt.paper_id = ?1 ORDER BY t.name");
  if (!tags) return std::move(tags).take_error();
  tags->bind(1, std::string_view(paper.id));
  paper.tags.clear();
  for (;;) {
    auto row = tags->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    if (tags->column_type(0) == SqlType::Text) paper.tags.push_back(tags->column_text(0));
  }
  auto refs = db.prepare("SELECT cited_doi, cited_raw FROM paper_references WHERE paper_id = ?1 ORDER BY seq");
  if (!refs) return std::move(refs).take_error();
  refs->bind(1, std::string_view(paper.id));
  paper.references.clear();
  for (;;) {
    auto row = refs->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    RowReader r(*refs);
    CitationRef c{r.opt_text(0), r.opt_text(1)};
    if (!r.failed()) paper.references.push_back(std::move(c));
  }
  return {};
}

core::Status tags_insert_user(Db& db, std::string_view name) {
  auto st = db.prepare(kInsertUserTagSql);
  if (!st) return std::move(st).take_error();
  std::string id = crypto::new_uuid_v4();
  return st->bind(1, std::string_view(id)).bind(2, name).bind(3, std::string_view("user")).run();
}

core::Result<std::optional<Paper>> papers_get_by_id_locked(Db& db, std::string_view id) {
  auto st = db.prepare("SELECT * FROM papers WHERE id = ?1");
  if (!st) return std::move(st).take_error();
  st->bind(1, id);
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<Paper>{};
  auto paper = papers_row_to_paper(*st);
  if (!paper) return std::move(paper).take_error();
  (void)papers_load_tags_and_refs(db, *paper);
  return std::optional<Paper>{std::move(*paper)};
}

core::Result<std::optional<Paper>> papers_get_by_id(std::string_view id) {
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  return papers_get_by_id_locked(lock->db(), id);
}

core::Result<std::vector<Paper>> papers_list_all() {
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  Db& db = lock->db();
  auto st = db.prepare("SELECT * FROM papers ORDER BY added_at DESC");
  if (!st) return std::move(st).take_error();
  std::vector<Paper> out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    if (auto paper = papers_row_to_paper(*st)) out.push_back(std::move(*paper));
  }
  // Tags and references for the whole library in two passes, rather than two
  // statements per paper. As before, a paper whose tags or references cannot
  // be read is still listed.
  std::unordered_map<std::string, Paper*> by_id;
  by_id.reserve(out.size());
  for (auto& p : out) {
    p.tags.clear();
    p.references.clear();
    by_id.emplace(p.id, &p);
  }
  auto tags = db.prepare(
      "SELECT pt.paper_id, t.name FROM tags t JOIN paper_tags pt ON pt.tag_id = t.id ORDER BY pt.paper_id, t.name");
  for (; tags;) {
    auto row = tags->step();
    if (!row || !*row) break;
    if (tags->column_type(0) != SqlType::Text || tags->column_type(1) != SqlType::Text) continue;
    if (auto it = by_id.find(tags->column_text(0)); it != by_id.end()) it->second->tags.push_back(tags->column_text(1));
  }
  auto refs = db.prepare("SELECT paper_id, cited_doi, cited_raw FROM paper_references ORDER BY paper_id, seq");
  for (; refs;) {
    auto row = refs->step();
    if (!row || !*row) break;
    if (refs->column_type(0) != SqlType::Text) continue;
    auto it = by_id.find(refs->column_text(0));
    if (it == by_id.end()) continue;
    RowReader r(*refs);
    CitationRef c{r.opt_text(1), r.opt_text(2)};
    if (!r.failed()) it->second->references.push_back(std::move(c));
  }
  return out;
}

core::Result<std::vector<std::string>> tags_list_all() {
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  auto st = lock->db().prepare("SELECT name FROM tags ORDER BY name");
  if (!st) return std::move(st).take_error();
  std::vector<std::string> out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    if (st->column_type(0) == SqlType::Text) out.push_back(st->column_text(0));
  }
  return out;
}

core::Result<Paper> papers_update_fields(std::string_view id, const PaperUpdate& update) {
  int64_t now = references_now_ms();
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    auto tx = Transaction::begin(lock->db());
    if (!tx) return std::move(tx).take_error();
    if (auto st = apply_update(lock->db(), id, update, now); !st) return std::move(st).take_error();
    if (auto st = tx->commit(); !st) return std::move(st).take_error();
  }
  sync::sync_record_change(sync::SyncFileType::Papers);
  auto paper = papers_get_by_id(id);
  if (!paper) return std::move(paper).take_error();
  if (!*paper) return core::err("Paper not found after update: " + std::string(id));
  return std::move(**paper);
}

core::Result<std::optional<std::string>> papers_delete_locked(Db& db, std::string_view id) {
  std::optional<std::string> file;
  auto read = db.prepare("SELECT file_path FROM papers WHERE id = ?1");
  if (!read) return std::move(read).take_error();
  read->bind(1, id);
  auto row = read->step();
  if (!row) return std::move(row).take_error();
  if (*row && read->column_type(0) == SqlType::Text) file = read->column_text(0);
  auto del = db.prepare("DELETE FROM papers WHERE id = ?1");
  if (!del) return std::move(del).take_error();
  if (auto st = del->bind(1, id).run(); !st) return std::move(st).take_error();
  return file;
}

core::Result<std::optional<std::string>> papers_delete(std::string_view id) {
  std::optional<std::string> file;
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    auto deleted = papers_delete_locked(lock->db(), id);
    if (!deleted) return std::move(deleted).take_error();
    file = std::move(*deleted);
  }
  (void)sync::tombstone_record(id, "Papers");
  sync::sync_record_change(sync::SyncFileType::Papers);
  return file;
}

namespace {

// The row values of a paper, in the order of kUpsertColumns.
constexpr std::string_view kUpsertColumns =
    "id, sha256, file_path, title, authors_json, journal, year, volume, issue, pages, doi, abstract, body_markdown, "
    "folder_id, ocr_status, crossref_status, kind, added_at, updated_at";
constexpr int kUpsertValues = 19;
// The columns of the indexes on `sha256`, `doi` and `folder_id`: SQLite
// rewrites an index's entry for every row an UPDATE sets one of its columns
// in, even to the value it holds, so they are set only when a row's value
// changes (kUpsertIndexedSet).
constexpr std::string_view kUpsertIndexedSet =
    "sha256 = excluded.sha256, doi = excluded.doi, folder_id = excluded.folder_id, ";
constexpr std::string_view kUpsertConflict =
    "file_path = excluded.file_path, "
    "title = excluded.title, authors_json = excluded.authors_json, journal = excluded.journal, "
    "year = excluded.year, volume = excluded.volume, issue = excluded.issue, pages = excluded.pages, "
    "abstract = excluded.abstract, body_markdown = excluded.body_markdown, "
    "ocr_status = excluded.ocr_status, "
    "crossref_status = excluded.crossref_status, kind = excluded.kind, "
    "added_at = MIN(papers.added_at, excluded.added_at), updated_at = excluded.updated_at";
// Rows per upsert statement (19 values each, far below SQLite's limit of
// parameters).
constexpr size_t kUpsertRowsPerStatement = 256;

// The upsert of `rows` papers in one statement: the full-text index's
// triggers then run inside one statement, whose end writes what they
// indexed once. (Every statement that ends inside a write transaction makes
// the index write what it holds, a segment per paper when each paper is a
// statement of its own.)
std::string upsert_sql(size_t rows, bool set_indexed) {
  std::string sql = "INSERT INTO papers (" + std::string(kUpsertColumns) + ") VALUES ";
  // Plain "?": numbered parameters cost a search of the ones before each.
  for (size_t r = 0; r < rows; ++r) {
    sql += r ? ",(?" : "(?";
    for (int v = 2; v <= kUpsertValues; ++v) sql += ",?";
    sql += ')';
  }
  return sql + " ON CONFLICT(id) DO UPDATE SET " + (set_indexed ? std::string(kUpsertIndexedSet) : "") +
         std::string(kUpsertConflict);
}

// Whether writing `papers` leaves every existing row's `sha256`, `doi` and
// `folder_id` as they are (the same values, as SQL's IS compares them): no
// id is written twice and each row of an id written holds the paper's
// values. Then the upsert need not set them and ends the same.
core::Result<bool> keeps_indexed_columns(Db& db, std::span<const Paper* const> papers) {
  std::unordered_set<std::string_view> ids;
  ids.reserve(papers.size());
  for (const Paper* p : papers)
    if (!ids.insert(p->id).second) return false;
  auto st = db.prepare("SELECT sha256 IS ?2 AND doi IS ?3 AND folder_id IS ?4 FROM papers WHERE id = ?1");
  if (!st) return std::move(st).take_error();
  for (const Paper* p : papers) {
    st->reset();
    st->bind(1, std::string_view(p->id)).bind(2, p->sha256).bind(3, p->doi).bind(4, p->folderId);
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (*row && st->column_int(0) != 1) return false;
  }
  return true;
}

void bind_paper(Statement& st, int first, const Paper& p, const std::string& authors) {
  st.bind(first, std::string_view(p.id)).bind(first + 1, p.sha256).bind(first + 2, p.filePath);
  st.bind(first + 3, std::string_view(p.title)).bind(first + 4, std::string_view(authors));
  st.bind(first + 5, p.journal).bind(first + 6, p.year).bind(first + 7, p.volume).bind(first + 8, p.issue);
  st.bind(first + 9, p.pages).bind(first + 10, p.doi).bind(first + 11, p.abstract).bind(first + 12, p.bodyMarkdown);
  st.bind(first + 13, p.folderId).bind(first + 14, enum_text(p.ocrStatus)).bind(first + 15, enum_text(p.crossrefStatus));
  st.bind(first + 16, enum_text(p.kind)).bind(first + 17, p.addedAt).bind(first + 18, p.updatedAt);
}

}  // namespace

core::Status papers_upsert_all_locked(Db& db, std::span<const Paper* const> papers, UpsertIndexed indexed) {
  bool set_indexed = true;
  if (indexed == UpsertIndexed::WhenChanged) {
    auto keeps = keeps_indexed_columns(db, papers);
    if (!keeps) return std::move(keeps).take_error();
    set_indexed = !*keeps;
  }
  // The rows, a statement per chunk.
  for (size_t at = 0; at < papers.size(); at += kUpsertRowsPerStatement) {
    const auto chunk = papers.subspan(at, std::min(kUpsertRowsPerStatement, papers.size() - at));
    auto ins = db.prepare(upsert_sql(chunk.size(), set_indexed));
    if (!ins) return std::move(ins).take_error();
    for (size_t r = 0; r < chunk.size(); ++r)
      bind_paper(*ins, static_cast<int>(r) * kUpsertValues + 1, *chunk[r], authors_to_json(chunk[r]->authors));
    if (auto st = ins->run(); !st) return st;
  }
  // Then each paper's cited works and tags, paper by paper, through
  // statements made once.
  CitedWorks refs;
  TagLinks tags;
  for (const Paper* p : papers) {
    if (auto st = refs.replace(db, p->id, p->references); !st) return st;
    if (auto st = tags.replace(db, p->id, p->tags); !st) return st;
  }
  return {};
}

core::Status papers_upsert_locked(Db& db, const Paper& p) {
  const Paper* one[] = {&p};
  return papers_upsert_all_locked(db, one);
}

core::Status papers_upsert(const Paper& p) {
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  auto tx = Transaction::begin(lock->db());
  if (!tx) return std::move(tx).take_error();
  if (auto st = papers_upsert_locked(lock->db(), p); !st) return st;
  return tx->commit();
}

core::Status papers_fts_rebuild_locked(Db& db) { return db.exec("INSERT INTO papers_fts(papers_fts) VALUES('rebuild')"); }

}  // namespace quillon::references
