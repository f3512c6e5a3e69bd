#include "references/storage/synced_documents.h"

#include <map>
#include <set>

#include "app/logger.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "references/storage/folders.h"
#include "references/storage/paper_json.h"
#include "references/storage/papers.h"
#include "references/storage/storage_dir.h"
#include "references/storage/synced_time.h"

namespace quillon::references {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

constexpr JsonForm kForm = JsonForm::Text;

void opt_member(core::JsonSink& out, std::string_view key, const std::optional<std::string>& v) {
  if (!v) return;
  out.key(key);
  out.string(*v);
}

void write_sync_paper(core::JsonSink& out, const Paper& p) {
  out.begin_object();
  out.member("id", p.id);
  opt_member(out, "sha256", p.sha256);
  out.member("title", p.title);
  out.key("authors");
  out.begin_array();
  for (const auto& a : p.authors) write_author(out, a);
  out.end_array();
  opt_member(out, "journal", p.journal);
  if (p.year) {
    out.key("year");
    out.sint(*p.year);
  }
  opt_member(out, "volume", p.volume);
  opt_member(out, "issue", p.issue);
  opt_member(out, "pages", p.pages);
  opt_member(out, "doi", p.doi);
  opt_member(out, "abstract", p.abstract);
  opt_member(out, "bodyMarkdown", p.bodyMarkdown);
  out.key("tags");
  out.begin_array();
  for (const auto& t : p.tags) out.string(t);
  out.end_array();
  opt_member(out, "folderId", p.folderId);
  out.key("references");
  out.begin_array();
  for (const auto& r : p.references) write_citation_ref(out, r);
  out.end_array();
  out.member("ocrStatus", enum_text(p.ocrStatus));
  out.member("crossrefStatus", enum_text(p.crossrefStatus));
  out.member("kind", enum_text(p.kind));
  out.member("addedAt", synced_time_text(p.addedAt));
  out.member("updatedAt", synced_time_text(p.updatedAt));
  out.end_object();
}

void write_sync_folder(core::JsonSink& out, const ReferenceFolder& f) {
  out.begin_object();
  out.member("id", f.id);
  out.member("name", f.name);
  opt_member(out, "parentId", f.parentId);
  opt_member(out, "color", f.color);
  out.key("sortOrder");
  out.sint(f.sortOrder);
  out.member("createdAt", synced_time_text(f.createdAt));
  out.member("updatedAt", synced_time_text(f.updatedAt));
  out.end_object();
}

JsonStatus store_time(int64_t& out, const JsonValue& f) {
  auto text = core::json_string(f);
  if (!text) return std::move(text).take_error();
  out = synced_time_ms(*text);
  return {};
}

JsonResult<Paper> sync_paper_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {
      "id",     "sha256", "title",    "authors",      "journal", "year",       "volume",
      "issue",  "pages",  "doi",      "abstract",     "bodyMarkdown", "tags",  "folderId",
      "references", "ocrStatus", "crossrefStatus", "kind", "addedAt", "updatedAt"};
  // id, title, ocrStatus, crossrefStatus, addedAt, updatedAt
  static const core::JsonRecordShape kShape{"struct SyncPaper", kFields,
                                            (1u << 0) | (1u << 2) | (1u << 15) | (1u << 16) | (1u << 18) | (1u << 19)};
  Paper p;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(p.id, core::json_string(f));
      case 1: return core::json_store(p.sha256, core::json_opt_string(f));
      case 2: return core::json_store(p.title, core::json_string(f));
      case 3: return core::json_store(p.authors, authors_from_json(f, kForm));
      case 4: return core::json_store(p.journal, core::json_opt_string(f));
      case 5:
        if (f.is_null()) return {};
        return core::json_store_opt(p.year, core::json_i32(f));
      case 6: return core::json_store(p.volume, core::json_opt_string(f));
      case 7: return core::json_store(p.issue, core::json_opt_string(f));
      case 8: return core::json_store(p.pages, core::json_opt_string(f));
      case 9: return core::json_store(p.doi, core::json_opt_string(f));
      case 10: return core::json_store(p.abstract, core::json_opt_string(f));
      case 11: return core::json_store(p.bodyMarkdown, core::json_opt_string(f));
      case 12: return core::json_store(p.tags, core::json_string_list(f, kForm));
      case 13: return core::json_store(p.folderId, core::json_opt_string(f));
      case 14: return core::json_store(p.references, citation_refs_from_json(f, kForm));
      case 15: return core::json_store(p.ocrStatus, ocr_status_from_json(f));
      case 16: return core::json_store(p.crossrefStatus, crossref_status_from_json(f));
      case 17: return core::json_store(p.kind, paper_kind_from_json(f));
      case 18: return store_time(p.addedAt, f);
      default: return store_time(p.updatedAt, f);
    }
  });
  if (!s) return std::move(s).take_error();
  return p;
}

JsonResult<ReferenceFolder> sync_folder_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"id", "name", "parentId", "color", "sortOrder", "createdAt",
                                                 "updatedAt"};
  static const core::JsonRecordShape kShape{"struct SyncReferenceFolder", kFields, 0b110'0011};
  ReferenceFolder f;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& x) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(f.id, core::json_string(x));
      case 1: return core::json_store(f.name, core::json_string(x));
      case 2: return core::json_store(f.parentId, core::json_opt_string(x));
      case 3: return core::json_store(f.color, core::json_opt_string(x));
      case 4: return core::json_store(f.sortOrder, core::json_i32(x));
      case 5: return store_time(f.createdAt, x);
      default: return store_time(f.updatedAt, x);
    }
  });
  if (!s) return std::move(s).take_error();
  return f;
}

// A document {<key>: [records]} (also [[records]]), the list empty when absent.
template <class T, class F>
core::Result<std::vector<T>> read_document(std::string_view text, std::string_view key, std::string_view name,
                                           F read_one) {
  auto doc = core::parse_json(text, kForm);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  const std::string_view fields[] = {key};
  const core::JsonRecordShape shape{name, fields, 0};
  std::vector<T> out;
  auto s = core::json_read_record(*doc, kForm, shape, [&](size_t, const JsonValue& list) -> JsonStatus {
    return core::json_store(out, json_list_of<T>(list, kForm, read_one));
  });
  if (!s) return core::err(core::json_error_text(s.error(), text));
  return out;
}

template <class T, class W>
std::string write_document(std::string_view key, const std::vector<T>& items, W write_one) {
  std::string text;
  core::JsonWriter w(text, true);
  w.begin_object();
  w.key(key);
  w.begin_array();
  for (const auto& item : items) write_one(w, item);
  w.end_array();
  w.end_object();
  return text;
}

void log_import(size_t count, std::string_view what) {
  app::session_log_line(app::LogLevel::Info, "sync",
                        "Importing " + std::to_string(count) + " " + std::string(what) + " into references.db");
}

}  // namespace

std::string papers_data_serialize(const std::vector<Paper>& papers) {
  return write_document("papers", papers, write_sync_paper);
}

std::string reference_folders_data_serialize(const std::vector<ReferenceFolder>& folders) {
  return write_document("folders", folders, write_sync_folder);
}

core::Result<std::vector<Paper>> papers_data_read(std::string_view text) {
  return read_document<Paper>(text, "papers", "struct PapersData", sync_paper_from_json);
}

core::Result<std::vector<ReferenceFolder>> reference_folders_data_read(std::string_view text) {
  return read_document<ReferenceFolder>(text, "folders", "struct ReferenceFoldersData", sync_folder_from_json);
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

core::Status papers_import(std::string_view content) {
  auto papers = papers_data_read(content);
  if (!papers) return core::err("Failed to parse merged papers: " + papers.error());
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
    if (!ids.contains(id)) (void)papers_delete(id);
  for (const auto& p : *papers) {
    auto it = local_updated.find(p.id);
    if (it != local_updated.end() && p.updatedAt <= it->second) continue;
    if (auto st = papers_upsert(p); !st) return st;
  }
  return papers_fts_rebuild();
}

core::Status reference_folders_import(std::string_view content) {
  auto folders = reference_folders_data_read(content);
  if (!folders) return core::err("Failed to parse merged reference folders: " + folders.error());
  log_import(folders->size(), "reference folders");
  std::set<std::string> ids;
  for (const auto& f : *folders) ids.insert(f.id);
  auto local = reference_folders_list();
  if (!local) return std::move(local).take_error();
  std::map<std::string, int64_t> local_updated;
  for (const auto& f : *local) local_updated.emplace(f.id, f.updatedAt);
  for (const auto& [id, updated] : local_updated)
    if (!ids.contains(id)) (void)reference_folders_delete(id);
  for (const auto& f : *folders) {
    auto it = local_updated.find(f.id);
    if (it != local_updated.end() && f.updatedAt <= it->second) continue;
    if (auto st = reference_folders_upsert(f); !st) return st;
  }
  return {};
}

}  // namespace quillon::references
