#include "references/ingest/ingest.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "core/stoppable_runs.h"
#include "core/utf8.h"
#include "core/env.h"
#include "core/thread.h"
#include "crypto/uuid.h"
#include "references/crossref/crossref_lookup.h"
#include "references/crossref/crossref_merge.h"
#include "references/crossref/title_search.h"
#include "references/extract/debug_form.h"
#include "references/extract/paper_decisions.h"
#include "references/extract/pdf_metadata.h"
#include "references/extract/pdf_text.h"
#include "references/extract/text_util.h"
#include "references/ingest/collect_files.h"
#include "references/ingest/file_digest.h"
#include "references/ingest/ingest_progress.h"
#include "references/ingest/stored_copy.h"
#include "references/storage/connection.h"
#include "references/storage/now_and_ids.h"
#include "references/storage/paper_json.h"
#include "references/storage/papers.h"
#include "references/storage/storage_dir.h"
#include "references/thumbnail/thumbnail_queue.h"
#include "sync/sync_record_change.h"

namespace quillon::references {

namespace {

constexpr const char* kTarget = "references/ingest";
constexpr size_t kLogValueBytes = 80;

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTarget, message); }
void log_info(const std::string& message) { log(app::LogLevel::Info, message); }

// Held by one file's pipeline from its first step to its last.
std::mutex& ingest_lock() {
  static auto* m = new std::mutex;
  return *m;
}

std::string file_name_of(const std::string& path, const std::string& fallback) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? fallback : name;
}

// An optional value's debug form, the value cut to its first 80 bytes.
std::string debug_cut(const std::optional<std::string>& value) {
  if (!value) return "None";
  return debug_form(std::string(core::utf8_cut(*value, kLogValueBytes)));
}

// The events of one run of the pipeline: one file id, one file name.
class RunEvents {
 public:
  RunEvents(std::string file_name, std::string source_path)
      : file_id_(crypto::new_uuid_v4()), file_name_(std::move(file_name)), source_path_(std::move(source_path)) {}

  const std::string& file_name() const { return file_name_; }

  void stage(const char* stage, std::optional<std::string> message = std::nullopt,
             std::optional<std::string> paper_id = std::nullopt) const {
    ingest_progress_emit(IngestProgress{file_id_, file_name_, stage, std::move(message), std::move(paper_id),
                                        std::nullopt, std::nullopt});
  }
  // Sends the "error" event and answers the error for the pipeline to return.
  core::Error fail(const char* code, const std::string& text) const {
    ingest_progress_emit(IngestProgress{file_id_, file_name_, "error", text, std::nullopt, code, source_path_});
    return core::err(text);
  }

 private:
  std::string file_id_;
  std::string file_name_;
  std::string source_path_;
};

// An event of the worker's own, outside any run: a fresh file id each.
void worker_event(const std::string& file_name, std::string message, const char* code,
                  std::optional<std::string> source_path) {
  ingest_progress_emit(IngestProgress{crypto::new_uuid_v4(), file_name, "error", std::move(message), std::nullopt, code,
                                      std::move(source_path)});
}

// The paper already stored under this digest, with its tags and cited works.
core::Result<std::optional<Paper>> stored_with_digest(const std::string& digest) {
  auto lock = references_db_lock();
  if (!lock) return std::move(lock).take_error();
  auto st = lock->db().prepare("SELECT * FROM papers WHERE sha256 = ?1");
  if (!st) return std::move(st).take_error();
  st->bind(1, std::string_view(digest));
  auto row = st->step();
  if (!row) return std::move(row).take_error();
  if (!*row) return std::optional<Paper>{};
  auto paper = papers_row_to_paper(*st);
  if (!paper) return std::move(paper).take_error();
  (void)papers_load_tags_and_refs(lock->db(), *paper);
  return std::optional<Paper>(std::move(*paper));
}

// Completes the paper from Crossref (by its DOI, else by its title) and
// answers the work type of an accepted record.
std::optional<std::string> complete_from_crossref(Paper& paper, const PdfMetadata& info, const RunEvents& events) {
  if (pdf_is_slide_deck(info)) {
    log_info(fmt::format("detected slide deck via PDF producer/creator (producer={} creator={}); skipping CrossRef",
                         debug_form(info.producer), debug_form(info.creator)));
    return std::nullopt;
  }
  std::optional<std::string> work_type;
  if (!paper.doi) {
    if (!title_is_searchable(paper.title, events.file_name())) {
      log_info("No DOI and no usable title for CrossRef search in '" + events.file_name() + "'");
      return std::nullopt;
    }
    events.stage("crossref", "title: " + paper.title, paper.id);
    std::optional<std::string> author = info.author ? author_search_key(*info.author) : std::nullopt;
    const std::string searched = paper.title;
    auto hit = crossref_title_search(searched, author);
    if (!hit) {
      paper.crossrefStatus = CrossrefStatus::Failed;
      log_info("CrossRef title search failed: " + hit.error());
    } else if (!*hit) {
      paper.crossrefStatus = CrossrefStatus::NotFound;
      log_info("CrossRef title search produced no acceptable hit for '" + searched + "'");
    } else {
      work_type = (*hit)->work.type;
      crossref_merge_into_paper(paper, std::move((*hit)->work));
      paper.doi = std::move((*hit)->doi);
      paper.crossrefStatus = CrossrefStatus::Done;
    }
    return work_type;
  }
  const std::string doi = *paper.doi;
  events.stage("crossref", doi, paper.id);
  auto work = crossref_refresh_by_doi(doi);
  if (!work) {
    paper.crossrefStatus = CrossrefStatus::Failed;
    log_info("CrossRef lookup failed for " + doi + ": " + work.error());
  } else if (!*work) {
    paper.crossrefStatus = CrossrefStatus::NotFound;
    log_info("CrossRef has no record for DOI " + doi);
  } else {
    work_type = (*work)->type;
    crossref_merge_into_paper(paper, std::move(**work));
    paper.crossrefStatus = CrossrefStatus::Done;
  }
  return work_type;
}

constexpr const char* kInsertPaper =
    "INSERT INTO papers (id, sha256, file_path, title, authors_json, journal, year, volume, issue, pages, doi, "
    "abstract, body_markdown, folder_id, ocr_status, crossref_status, kind, added_at, updated_at)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";

// The new paper with its cited works and tags, in one transaction.
core::Status insert_paper(Db& db, const Paper& p) {
  auto tx = Transaction::begin(db);
  if (!tx) return std::move(tx).take_error();
  auto ins = db.prepare(kInsertPaper);
  if (!ins) return std::move(ins).take_error();
  const std::string authors = authors_to_json(p.authors);
  ins->bind(1, std::string_view(p.id)).bind(2, p.sha256).bind(3, p.filePath).bind(4, std::string_view(p.title));
  ins->bind(5, std::string_view(authors)).bind(6, p.journal).bind(7, p.year).bind(8, p.volume).bind(9, p.issue);
  ins->bind(10, p.pages).bind(11, p.doi).bind(12, p.abstract).bind(13, p.bodyMarkdown).bind(14, p.folderId);
  ins->bind(15, enum_text(p.ocrStatus)).bind(16, enum_text(p.crossrefStatus)).bind(17, enum_text(p.kind));
  ins->bind(18, p.addedAt).bind(19, p.updatedAt);
  if (auto st = ins->run(); !st) return st;
  for (size_t seq = 0; seq < p.references.size(); ++seq) {
    auto ref = db.prepare("INSERT INTO paper_references (paper_id, seq, cited_doi, cited_raw) VALUES (?1, ?2, ?3, ?4)");
    if (!ref) return std::move(ref).take_error();
    ref->bind(1, std::string_view(p.id)).bind(2, static_cast<int64_t>(seq));
    ref->bind(3, p.references[seq].doi).bind(4, p.references[seq].rawText);
    if (auto st = ref->run(); !st) return st;
  }
  for (const auto& tag : p.tags) {
    if (auto st = tags_insert_user(db, tag); !st) return st;
    auto link = db.prepare("INSERT OR IGNORE INTO paper_tags (paper_id, tag_id) SELECT ?1, id FROM tags WHERE name = ?2");
    if (!link) return std::move(link).take_error();
    if (auto st = link->bind(1, std::string_view(p.id)).bind(2, std::string_view(tag)).run(); !st) return st;
  }
  return tx->commit();
}

}  // namespace

core::Result<IngestedFile> references_ingest_file(const std::string& path) {
  std::lock_guard held(ingest_lock());
  const RunEvents events(file_name_of(path, "unknown.pdf"), path);
  const std::string& file_name = events.file_name();

  events.stage("hashing");
  auto digest = sha256_file_hex(path);
  if (!digest) return events.fail("hash_failed", digest.error());

  auto stored = stored_with_digest(*digest);
  if (!stored) return std::move(stored).take_error();
  if (*stored) {
    events.stage("duplicate", "Already in library: " + (*stored)->title, (*stored)->id);
    return IngestedFile{(*stored)->id, true};
  }

  events.stage("copying");
  auto dest = references_pdf_path(*digest);
  if (!dest) return core::err("invalid digest " + *digest);
  if (auto st = store_pdf_copy(path, *digest, *dest); !st) return events.fail("copy_failed", "Copy PDF: " + st.error());

  PdfMetadata info;
  if (auto meta = pdf_read_metadata(*dest); meta) info = std::move(*meta);
  else log_info("PDF metadata read failed: " + meta.error());
  log_info(fmt::format("pdf_meta title={} author={} subject={}", debug_cut(info.title), debug_cut(info.author),
                       debug_cut(info.subject)));

  events.stage("extracting");
  auto text = pdf_extract_text(*dest);
  if (!text) return events.fail("extract_failed", text.error());

  const int64_t now = references_now_ms();
  Paper paper;
  paper.id = crypto::new_uuid_v4();
  paper.sha256 = *digest;
  paper.filePath = dest->string();
  paper.title = paper_title_choose(info, text->title_guess, file_name);
  paper.doi = text->doi;
  paper.abstract = text->abstract;
  paper.ocrStatus = trim(text->plain_text).size() < kOcrNeededBelowBytes ? OcrStatus::Pending : OcrStatus::NotNeeded;
  paper.crossrefStatus = CrossrefStatus::NotAttempted;
  paper.addedAt = paper.updatedAt = now;

  const auto work_type = complete_from_crossref(paper, info, events);
  paper.kind = crossref_work_kind(text->plain_text, text->markdown_body, text->page_count, work_type, &info);

  log_info(fmt::format("ingested file='{}' paper_id={} title='{}' authors={} doi={} crossref={} kind={}", file_name,
                       paper.id, core::utf8_cut(paper.title, kLogValueBytes), paper.authors.size(), debug_form(paper.doi),
                       enum_text(paper.crossrefStatus), enum_text(paper.kind)));

  {
    auto lock = references_db_lock();
    if (!lock) return std::move(lock).take_error();
    if (auto st = insert_paper(lock->db(), paper); !st) return std::move(st).take_error();
  }
  sync::sync_record_change(sync::SyncFileType::Papers);

  // The paper is in the library now; its thumbnail follows on the queue.
  references_thumbnail_enqueue(*digest, *dest);

  events.stage("done", paper.title, paper.id);
  return IngestedFile{paper.id, false};
}

namespace {

// The ingests of the signed-in account: the account's end stops them, so no
// file of one account's ingest goes into the next account's library.
core::StoppableRuns& workers() {
  static auto* w = new core::StoppableRuns();  // never destroyed: a worker may end at exit
  return *w;
}

void ingest_files(const std::vector<std::string>& files, uint64_t generation) {
  for (size_t i = 0; i < files.size(); ++i) {
    if (!workers().current(generation)) {
      log(app::LogLevel::Info, fmt::format("ingest stopped: the account ended, {} file(s) not ingested", files.size() - i));
      return;
    }
    const std::string& path = files[i];
    const std::string file_name = file_name_of(path, path);
    if (!core::env().exists(path)) {
      worker_event(file_name, "Source file not found", "missing_source", std::nullopt);
      continue;
    }
    try {
      if (auto r = references_ingest_file(path); !r) {
        log(app::LogLevel::Error, "ingest failed file='" + file_name + "': " + r.error());
        worker_event(file_name, r.error(), "ingest_failed", path);
      }
    } catch (...) {
      std::string text = "unknown panic payload";
      try {
        throw;
      } catch (const std::exception& e) {
        text = e.what();
      } catch (...) {
      }
      log(app::LogLevel::Error, "INGEST PANIC on '" + file_name + "': " + text);
      worker_event(file_name, "Ingest panicked: " + text, "panic", path);
    }
    // The pause ends at once when the account ends.
    (void)workers().pause(generation, kIngestPauseAfterFile);
  }
}

}  // namespace

void references_ingest_worker(const std::vector<std::string>& files) { ingest_files(files, workers().generation()); }

core::Result<uint32_t> references_ingest_start(const std::vector<std::string>& paths) {
  if (!auth::session_verified_recently()) return core::err("Not authenticated");
  std::vector<std::string> files = references_ingest_collect(paths);
  const auto count = static_cast<uint32_t>(files.size());
  const uint64_t generation = workers().begin();
  if (auto st = core::spawn_detached("refs-ingest",
                                     [files = std::move(files), generation] {
                                       ingest_files(files, generation);
                                       workers().end();
                                     });
      !st) {
    workers().end();
    return core::err("Could not start the ingest worker: " + st.error());
  }
  return count;
}

void references_ingest_stop() { workers().stop(); }

core::Result<uint32_t> cmd_references_ingest(const std::vector<std::string>& paths) {
  return references_ingest_start(paths);
}

core::Result<uint32_t> cmd_references_retry_ingest(const std::string& source_path) {
  return references_ingest_start({source_path});
}

}  // namespace quillon::references
