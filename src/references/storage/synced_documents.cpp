#include "references/storage/synced_documents.h"

#include <map>
#include <set>

#include "app/logger.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "references/storage/folders.h"
#include "references/storage/paper_json.h"
#include "references/storage/papers.h"
#include "references/storage/storage_dir.h"
#include "references/storage/synced_time.h"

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
  std::optional<std::set<std::string>> deletable;
  if (base) {
    // A base that does not read allows no deletion.
    deletable.emplace();
    if (auto b = papers_data_read(*base))
      for (const auto& p : *b) deletable->insert(p.id);
  }
  log_import(papers->size(), "papers");
  std::set<std::string> ids;
  for (auto& p : *papers) {
    p.filePath.reset();
    if (p.sha256)
      if (auto path = references_pdf_path(*p.sha256)) p.filePath = path->string();
    ids.insert(p.id);
  }
  auto local = papers_list_all();
  if (!local) return std::move(local).take_error();
  std::map<std::string, int64_t> local_updated;
  for (const auto& p : *local) local_updated.emplace(p.id, p.updatedAt);
  for (const auto& [id, updated] : local_updated)
    if (!ids.contains(id) && (!deletable || deletable->contains(id))) (void)papers_delete(id);
  for (const auto& p : *papers) {
    auto it = local_updated.find(p.id);
    if (it != local_updated.end() && p.updatedAt <= it->second) continue;
    if (auto st = papers_upsert(p); !st) return st;
  }
  return papers_fts_rebuild();
}

core::Status reference_folders_import(std::string_view content, std::optional<std::string_view> base) {
  auto folders = reference_folders_data_read(content);
  if (!folders) return core::err("Failed to parse merged reference folders: " + folders.error());
  std::optional<std::set<std::string>> deletable;
  if (base) {
    deletable.emplace();
    if (auto b = reference_folders_data_read(*base))
      for (const auto& f : *b) deletable->insert(f.id);
  }
  log_import(folders->size(), "reference folders");
  std::set<std::string> ids;
  for (const auto& f : *folders) ids.insert(f.id);
  auto local = reference_folders_list();
  if (!local) return std::move(local).take_error();
  std::map<std::string, int64_t> local_updated;
  for (const auto& f : *local) local_updated.emplace(f.id, f.updatedAt);
  for (const auto& [id, updated] : local_updated)
    if (!ids.contains(id) && (!deletable || deletable->contains(id))) (void)reference_folders_delete(id);
  for (const auto& f : *folders) {
    auto it = local_updated.find(f.id);
    if (it != local_updated.end() && f.updatedAt <= it->second) continue;
    if (auto st = reference_folders_upsert(f); !st) return st;
  }
  return {};
}

}  // namespace quillon::references
