#include "references/storage/synced_documents.h"

#include <map>
#include <set>

#include "app/logger.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "references/storage/connection.h"
#include "references/storage/folders.h"
#include "references/storage/now_and_ids.h"
#include "references/storage/paper_json.h"
#include "references/storage/papers.h"
#include "references/storage/storage_dir.h"
#include "references/storage/synced_time.h"
#include "sync/sync_record_change.h"
#include "sync/tombstones.h"

namespace quillon::references {

using core::JsonForm;
using core::JsonStatus;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

constexpr JsonForm kForm = JsonForm::Text;

// A time in the documents: its text form, held as milliseconds.
struct SyncedTime {
  using type = int64_t;
  static JsonStatus read(int64_t& out, const JsonValue& v, JsonForm) {
    auto text = core::json_string(v);
    if (!text) return std::move(text).take_error();
    out = synced_time_ms(*text);
    return {};
  }
  static void write(core::JsonSink& out, int64_t ms) { out.string(synced_time_text(ms)); }
};

constexpr core::JsonField<Paper> kPaperFields[] = {
    json_field<&Paper::id>("id", Required),
    json_field<&Paper::sha256>("sha256", Optional, Omitted),
    json_field<&Paper::title>("title", Required),
    json_field<&Paper::authors, jk::List<AuthorKind>>("authors"),
    json_field<&Paper::journal>("journal", Optional, Omitted),
    json_field<&Paper::year>("year", Optional, Omitted),
    json_field<&Paper::volume>("volume", Optional, Omitted),
    json_field<&Paper::issue>("issue", Optional, Omitted),
    json_field<&Paper::pages>("pages", Optional, Omitted),
    json_field<&Paper::doi>("doi", Optional, Omitted),
    json_field<&Paper::abstract>("abstract", Optional, Omitted),
    json_field<&Paper::bodyMarkdown>("bodyMarkdown", Optional, Omitted),
    json_field<&Paper::tags>("tags"),
    json_field<&Paper::folderId>("folderId", Optional, Omitted),
    json_field<&Paper::references, jk::List<CitationRefKind>>("references"),
    json_field<&Paper::ocrStatus, OcrStatusKind>("ocrStatus", Required),
    json_field<&Paper::crossrefStatus, CrossrefStatusKind>("crossrefStatus", Required),
    json_field<&Paper::kind, PaperKindKind>("kind"),
    json_field<&Paper::addedAt, SyncedTime>("addedAt", Required),
    json_field<&Paper::updatedAt, SyncedTime>("updatedAt", Required),
};
constexpr core::JsonRecordShape<Paper> kSyncPaper{"struct SyncPaper", kPaperFields};

constexpr core::JsonField<ReferenceFolder> kFolderFields[] = {
    json_field<&ReferenceFolder::id>("id", Required),
    json_field<&ReferenceFolder::name>("name", Required),
    json_field<&ReferenceFolder::parentId>("parentId", Optional, Omitted),
    json_field<&ReferenceFolder::color>("color", Optional, Omitted),
    json_field<&ReferenceFolder::sortOrder>("sortOrder"),
    json_field<&ReferenceFolder::createdAt, SyncedTime>("createdAt", Required),
    json_field<&ReferenceFolder::updatedAt, SyncedTime>("updatedAt", Required),
};
constexpr core::JsonRecordShape<ReferenceFolder> kSyncFolder{"struct SyncReferenceFolder", kFolderFields};

// The documents {"papers": [...]} and {"folders": [...]} (also [[...]]), the
// list empty when absent.
struct PapersDocument {
  std::vector<Paper> papers;
};
constexpr core::JsonField<PapersDocument> kPapersFields[] = {
    json_field<&PapersDocument::papers, jk::List<jk::Record<kSyncPaper>>>("papers"),
};
constexpr core::JsonRecordShape<PapersDocument> kPapersDocument{"struct PapersData", kPapersFields};

struct FoldersDocument {
  std::vector<ReferenceFolder> folders;
};
constexpr core::JsonField<FoldersDocument> kFoldersFields[] = {
    json_field<&FoldersDocument::folders, jk::List<jk::Record<kSyncFolder>>>("folders"),
};
constexpr core::JsonRecordShape<FoldersDocument> kFoldersDocument{"struct ReferenceFoldersData", kFoldersFields};

template <class D>
core::Result<D> read_document(std::string_view text, const core::JsonRecordShape<D>& shape) {
  auto doc = core::parse_json(text, kForm);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  auto d = core::json_read_new(*doc, kForm, shape);
  if (!d) return core::err(core::json_error_text(d.error(), text));
  return std::move(d).value();
}

template <class D>
std::string write_document(const core::JsonRecordShape<D>& shape, const D& d) {
  std::string text;
  core::JsonWriter w(text, true);
  core::json_write_record(w, shape, d);
  return text;
}

void log_import(size_t count, std::string_view what) {
  app::session_log_line(app::LogLevel::Info, "sync",
                        "Importing " + std::to_string(count) + " " + std::string(what) + " into references.db");
}

// The ids of a base snapshot, the only records an import may delete; a base
// that does not read allows no deletion.
template <class R>
std::optional<std::set<std::string>> deletable_ids(const core::Result<std::vector<R>>& base) {
  std::set<std::string> ids;
  if (base)
    for (const auto& r : *base) ids.insert(r.id);
  return ids;
}

// The local papers' `updatedAt` by id, of the rows that read as papers (those
// a snapshot holds): the filter is papers_row_to_paper's, column by column
// (required texts and integers, optional texts, a year that fits 32 bits),
// so no row's texts are copied to learn it.
core::Result<std::map<std::string, int64_t>> local_paper_times(Db& db) {
  auto st = db.prepare(
      "SELECT id, updated_at FROM papers WHERE typeof(id) = 'text' AND typeof(authors_json) = 'text' "
      "AND typeof(ocr_status) = 'text' AND typeof(crossref_status) = 'text' AND typeof(title) = 'text' "
      "AND typeof(added_at) = 'integer' AND typeof(updated_at) = 'integer' "
      "AND (typeof(year) = 'null' OR (typeof(year) = 'integer' AND year BETWEEN -2147483648 AND 2147483647)) "
      "AND typeof(kind) IN ('text', 'null') AND typeof(sha256) IN ('text', 'null') "
      "AND typeof(file_path) IN ('text', 'null') AND typeof(journal) IN ('text', 'null') "
      "AND typeof(volume) IN ('text', 'null') AND typeof(issue) IN ('text', 'null') "
      "AND typeof(pages) IN ('text', 'null') AND typeof(doi) IN ('text', 'null') "
      "AND typeof(abstract) IN ('text', 'null') AND typeof(body_markdown) IN ('text', 'null') "
      "AND typeof(folder_id) IN ('text', 'null')");
  if (!st) return std::move(st).take_error();
  std::map<std::string, int64_t> out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    out.emplace(st->column_text(0), st->column_int(1));
  }
  return out;
}

// The local records the document lacks and `deletable` (when given) holds.
template <class R>
std::vector<std::string> to_delete(const std::map<std::string, int64_t>& local, const std::vector<R>& document,
                                   const std::optional<std::set<std::string>>& deletable) {
  std::set<std::string_view> kept;
  for (const auto& r : document) kept.insert(r.id);
  std::vector<std::string> out;
  for (const auto& [id, updated] : local)
    if (!kept.contains(id) && (!deletable || deletable->contains(id))) out.push_back(id);
  return out;
}

// A record is written when it is new here or strictly newer than the local one.
template <class R>
bool is_newer(const std::map<std::string, int64_t>& local, const R& r) {
  auto it = local.find(r.id);
  return it == local.end() || r.updatedAt > it->second;
}

// The deletions an import made, as a deletion by the user: tombstones and a
// pending change of the kind.
void record_deletions(const std::vector<std::string>& ids, std::string_view type_name, sync::SyncFileType kind) {
  if (ids.empty()) return;
  (void)sync::tombstones_record(ids, type_name);
  sync::sync_record_change(kind);
}

}  // namespace

std::string papers_data_serialize(const std::vector<Paper>& papers) {
  return write_document(kPapersDocument, PapersDocument{papers});
}

std::string reference_folders_data_serialize(const std::vector<ReferenceFolder>& folders) {
  return write_document(kFoldersDocument, FoldersDocument{folders});
}

core::Result<std::vector<Paper>> papers_data_read(std::string_view text) {
  auto d = read_document(text, kPapersDocument);
  if (!d) return std::move(d).take_error();
  return std::move(d->papers);
}

core::Result<std::vector<ReferenceFolder>> reference_folders_data_read(std::string_view text) {
  auto d = read_document(text, kFoldersDocument);
  if (!d) return std::move(d).take_error();
  return std::move(d->folders);
}

core::Result<std::string> papers_snapshot() {
  auto papers = papers_list_all();
  if (!papers) return std::move(papers).take_error();
  return papers_data_serialize(*papers);
}

core::Result<std::string> reference_folders_snapshot() {
  auto folders = reference_folders_list();
  if (!folders) return std::move(folders).take_error();
  return reference_folders_data_serialize(*folders);
}

core::Status papers_import(std::string_view content, std::optional<std::string_view> base) {
  auto papers = papers_data_read(content);
  if (!papers) return core::err("Failed to parse merged papers: " + papers.error());
  const auto deletable = base ? deletable_ids(papers_data_read(*base)) : std::nullopt;
  log_import(papers->size(), "papers");
  for (auto& p : *papers) {
    p.filePath.reset();
    if (p.sha256)
      if (auto path = references_pdf_path(*p.sha256)) p.filePath = path->string();
  }
  std::vector<std::string> deleted;
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    Db& db = lock->db();
    auto tx = Transaction::begin(db);
    if (!tx) return std::move(tx).take_error();
    auto local = local_paper_times(db);
    if (!local) return std::move(local).take_error();
    deleted = to_delete(*local, *papers, deletable);
    for (const auto& id : deleted)
      if (auto st = papers_delete_locked(db, id); !st) return std::move(st).take_error();
    // The full-text index follows each write through the table's triggers.
    for (const auto& p : *papers)
      if (is_newer(*local, p))
        if (auto st = papers_upsert_locked(db, p); !st) return st;
    if (auto st = tx->commit(); !st) return st;
  }
  record_deletions(deleted, "Papers", sync::SyncFileType::Papers);
  return {};
}

core::Status reference_folders_import(std::string_view content, std::optional<std::string_view> base) {
  auto folders = reference_folders_data_read(content);
  if (!folders) return core::err("Failed to parse merged reference folders: " + folders.error());
  const auto deletable = base ? deletable_ids(reference_folders_data_read(*base)) : std::nullopt;
  log_import(folders->size(), "reference folders");
  const int64_t now = references_now_ms();
  std::vector<std::string> deleted;
  bool detached_papers = false;
  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    Db& db = lock->db();
    auto tx = Transaction::begin(db);
    if (!tx) return std::move(tx).take_error();
    auto list = reference_folders_list_locked(db);
    if (!list) return std::move(list).take_error();
    std::map<std::string, int64_t> local;
    for (const auto& f : *list) local.emplace(f.id, f.updatedAt);
    deleted = to_delete(local, *folders, deletable);
    for (const auto& id : deleted) {
      auto had_papers = reference_folders_delete_locked(db, id, now);
      if (!had_papers) return std::move(had_papers).take_error();
      detached_papers = detached_papers || *had_papers;
    }
    for (const auto& f : *folders)
      if (is_newer(local, f))
        if (auto st = reference_folders_upsert_locked(db, f); !st) return st;
    if (auto st = tx->commit(); !st) return st;
  }
  record_deletions(deleted, "ReferenceFolders", sync::SyncFileType::ReferenceFolders);
  if (detached_papers) sync::sync_record_change(sync::SyncFileType::Papers);
  return {};
}

}  // namespace quillon::references
