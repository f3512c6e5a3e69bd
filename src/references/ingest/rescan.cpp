#include "references/ingest/rescan.h"

#include <filesystem>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/env.h"
#include "core/utf8.h"
#include "references/crossref/crossref_lookup.h"
#include "references/crossref/crossref_merge.h"
#include "references/crossref/title_search.h"
#include "references/extract/debug_form.h"
#include "references/extract/paper_decisions.h"
#include "references/extract/pdf_metadata.h"
#include "references/extract/pdf_text.h"
#include "references/extract/text_util.h"
#include "references/storage/connection.h"
#include "references/storage/now_and_ids.h"
#include "references/storage/paper_json.h"
#include "references/storage/papers.h"
#include "references/storage/storage_dir.h"
#include "sync/sync_record_change.h"

namespace quillon::references {

namespace {

constexpr size_t kLogValueBytes = 80;

void log_info(const std::string& message) { app::session_log_line(app::LogLevel::Info, "references/ingest", message); }

std::string debug_cut(const std::optional<std::string>& value) {
  if (!value) return "None";
  return debug_form(std::string(core::utf8_cut(*value, kLogValueBytes)));
}

// "<64 hex digits>.pdf": the name of a stored copy.
bool is_stored_copy_name(std::string_view name) {
  return name.size() == 68 && name.ends_with(".pdf") && is_sha256_hex(lower(name.substr(0, 64)));
}

// What Crossref gave on a rescan.
struct Lookup {
  CrossrefStatus status = CrossrefStatus::NotAttempted;
  std::optional<std::string> work_type;
  bool failed = false;  // the lookup itself failed: the stored metadata stays
};

Lookup rescan_crossref(Paper& paper, const PdfMetadata& info, const std::string& candidate,
                       const std::string& file_name) {
  Lookup out;
  if (pdf_is_slide_deck(info)) {
    log_info("rescan: detected slide deck via producer/creator; skipping CrossRef (id=" + paper.id + ")");
    return out;
  }
  if (!paper.doi) {
    if (!title_is_searchable(candidate, file_name)) return out;
    std::optional<std::string> author = info.author ? author_search_key(*info.author) : std::nullopt;
    auto hit = crossref_title_search(candidate, author);
    if (!hit) {
      out.status = CrossrefStatus::Failed;
      out.failed = true;
      log_info("CrossRef title-search rescan failed: " + hit.error());
    } else if (!*hit) {
      out.status = CrossrefStatus::NotFound;
    } else {
      out.work_type = (*hit)->work.type;
      crossref_merge_into_paper(paper, std::move((*hit)->work));
      paper.doi = std::move((*hit)->doi);
      out.status = CrossrefStatus::Done;
    }
    return out;
  }
  const std::string doi = *paper.doi;
  auto work = crossref_refresh_by_doi(doi);
  if (!work) {
    out.status = CrossrefStatus::Failed;
    out.failed = true;
    log_info("CrossRef rescan failed for " + doi + ": " + work.error());
  } else if (!*work) {
    out.status = CrossrefStatus::NotFound;
  } else {
    out.work_type = (*work)->type;
    crossref_merge_into_paper(paper, std::move(**work));
    out.status = CrossrefStatus::Done;
  }
  return out;
}

}  // namespace

core::Result<Paper> references_rescan(const std::string& id) {
  auto read = papers_get_by_id(id);
  if (!read) return std::move(read).take_error();
  if (!*read) return core::err("Paper not found: " + id);
  const Paper stored = std::move(**read);
  if (!stored.filePath) return core::err("Paper has no PDF file to rescan");
  const std::filesystem::path pdf(*stored.filePath);
  if (!core::env().exists(pdf)) return core::err("PDF file missing: " + *stored.filePath);
  log_info("rescan_pdf id=" + id + " path=" + *stored.filePath);

  PdfMetadata info;
  if (auto meta = pdf_read_metadata(pdf); meta) info = std::move(*meta);
  else log_info("PDF metadata read failed on rescan: " + meta.error());
  log_info(fmt::format("rescan pdf_meta title={} author={}", debug_cut(info.title), debug_cut(info.author)));

  auto text = pdf_extract_text(pdf);
  if (!text) return std::move(text).take_error();

  std::string file_name = pdf.filename().string();
  if (file_name.empty()) file_name = "unknown.pdf";
  const std::string candidate = paper_title_choose(info, text->title_guess, file_name);

  Paper next = stored;
  const std::string_view old_title = trim(stored.title);
  if (old_title.empty() || old_title == file_name || is_stored_copy_name(old_title)) next.title = candidate;
  next.doi = text->doi;
  if (text->abstract) next.abstract = text->abstract;
  next.authors.clear();
  next.references.clear();
  next.journal = next.volume = next.issue = next.pages = next.bodyMarkdown = std::nullopt;
  next.year = std::nullopt;
  next.crossrefStatus = CrossrefStatus::NotAttempted;

  const Lookup lookup = rescan_crossref(next, info, candidate, file_name);
  if (lookup.failed) {
    // A lookup that could not be made says nothing about the paper.
    next.authors = stored.authors;
    next.journal = stored.journal;
    next.year = stored.year;
    next.volume = stored.volume;
    next.issue = stored.issue;
    next.pages = stored.pages;
  }

  log_info(fmt::format("rescan done id={} title='{}' authors={} doi={} crossref={} kind={}", id,
                       core::utf8_cut(next.title, kLogValueBytes), next.authors.size(), debug_form(next.doi),
                       enum_text(lookup.status), enum_text(stored.kind)));

  PaperUpdate update = paper_update_from_merged(next);
  update.kind = crossref_work_kind(text->plain_text, text->markdown_body, text->page_count, lookup.work_type, &info);
  if (auto updated = papers_update_fields(id, update); !updated) return std::move(updated).take_error();

  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    auto st = lock->db().prepare("UPDATE papers SET abstract = COALESCE(?1, abstract), updated_at = ?2 WHERE id = ?3");
    if (!st) return std::move(st).take_error();
    st->bind(1, text->abstract).bind(2, references_now_ms()).bind(3, std::string_view(id));
    if (auto s = st->run(); !s) return std::move(s).take_error();
  }
  sync::sync_record_change(sync::SyncFileType::Papers);

  if (auto st = papers_set_crossref_status(id, lookup.status); !st) return std::move(st).take_error();
  auto after = papers_get_by_id(id);
  if (!after) return std::move(after).take_error();
  if (!*after) return core::err("Paper missing after rescan");
  return std::move(**after);
}

core::Result<core::JsonText> cmd_references_rescan(const std::string& id) {
  auto paper = references_rescan(id);
  if (!paper) return std::move(paper).take_error();
  return core::JsonText{paper_json_text(*paper)};
}

}  // namespace quillon::references
