#include "references/upkeep/backfills.h"

#include <string>

#include "app/logger.h"
#include "core/console.h"
#include "core/env.h"
#include "core/heap.h"
#include "references/extract/paper_decisions.h"
#include "references/extract/pdf_metadata.h"
#include "references/storage/connection.h"
#include "references/storage/now_and_ids.h"
#include "references/storage/paper_columns.h"
#include "references/storage/papers.h"
#include "settings/store/settings_store.h"
#include "sync/sync_record_change.h"

namespace quillon::references {

namespace {

using app::LogLevel;

constexpr std::string_view kKindTarget = "references/backfill";
constexpr std::string_view kWipeTarget = "references/wipe";
constexpr std::string_view kSlidesTarget = "references/backfill_slides";

void log_info(std::string_view target, const std::string& message) {
  app::session_log_line(LogLevel::Info, target, message);
}

// Sets one flag in a copy of the current settings and commits it. A failed
// read is silent; a failed commit is reported. Either way the flag stays
// unset on disk and the pass runs again at the next start.
void store_flag(bool settings::Settings::*flag, std::string_view flag_name) {
  auto s = settings::settings_current();
  if (!s) return;
  (*s).*flag = true;
  if (auto committed = settings::settings_commit(std::move(*s)); !committed)
    core::print_err("[Startup] failed to persist {}: {}", flag_name, committed.error());
}

// Title, a line break, the abstract and a line break when there is one, then
// the body: what the classifier reads of a stored paper.
std::string classifier_text(const Paper& p) {
  std::string text = p.title + "\n";
  if (p.abstract) text += *p.abstract + "\n";
  if (p.bodyMarkdown) text += *p.bodyMarkdown;
  return text;
}

void kind_backfill() {
  auto papers = papers_list_all();
  if (!papers) {
    core::print_err("[Startup] references kind backfill failed: {}", papers.error());
    return;
  }
  size_t reclassified = 0;
  for (const Paper& p : *papers) {
    const PaperKind kind = crossref_work_kind(classifier_text(p), p.bodyMarkdown.value_or(std::string()),
                                              std::nullopt, std::nullopt, nullptr);
    // Slides are known from the PDF's document information, which this pass
    // does not read; no text can say a deck is something else.
    if (kind == PaperKind::Paper || kind == p.kind || p.kind == PaperKind::Slides) continue;
    if (auto st = papers_set_kind(p.id, kind); st)
      ++reclassified;
    else
      log_info(kKindTarget, "failed to set kind for " + p.id + ": " + st.error());
  }
  log_info(kKindTarget, "kind backfill complete: reclassified " + std::to_string(reclassified) + " of " +
                            std::to_string(papers->size()) + " paper(s)");
  store_flag(&settings::Settings::referencesKindBackfillDone, "references_kind_backfill_done");
}

void body_wipe() {
  int64_t changed = 0;
  core::Status outcome;
  {
    auto lock = references_db_lock();
    if (!lock) {
      outcome = core::err(lock.error());
    } else if (auto st = lock->db().prepare(
                   "UPDATE papers SET body_markdown = NULL, updated_at = ?1 WHERE body_markdown IS NOT NULL");
               !st) {
      outcome = core::err(st.error());
    } else if (auto run = st->bind(1, references_now_ms()).run(); !run) {
      outcome = run;
    } else {
      changed = lock->db().changes();
      outcome = lock->db().exec("INSERT INTO papers_fts(papers_fts) VALUES('rebuild')");
    }
  }
  // Bodies that were cleared are a change to sync even when the index
  // rebuild failed afterwards (the pass then runs again to rebuild it).
  if (changed > 0) sync::sync_record_change(sync::SyncFileType::Papers);
  if (!outcome) {
    core::print_err("[Startup] references body wipe failed: {}", outcome.error());
    return;
  }
  log_info(kWipeTarget, "body wipe complete: cleared body_markdown on " + std::to_string(changed) + " paper(s)");
  store_flag(&settings::Settings::referencesBodyWipeDone, "references_body_wipe_done");
}

void slides_backfill() {
  auto papers = papers_list_all();
  if (!papers) {
    core::print_err("[Startup] references slides backfill failed: {}", papers.error());
    return;
  }
  size_t flipped = 0, already_slides = 0, no_file = 0, no_match = 0;
  for (const Paper& p : *papers) {
    if (p.kind == PaperKind::Slides) {
      ++already_slides;
      continue;
    }
    if (!p.filePath || !core::env().exists(*p.filePath)) {
      ++no_file;
      continue;
    }
    auto info = pdf_read_metadata(*p.filePath);
    if (!info) {
      log_info(kSlidesTarget, "metadata read failed for " + p.id + ": " + info.error());
      continue;
    }
    if (!pdf_is_slide_deck(*info)) {
      ++no_match;
      continue;
    }
    if (auto st = papers_set_kind(p.id, PaperKind::Slides); st)
      ++flipped;
    else
      log_info(kSlidesTarget, "failed to set kind for " + p.id + ": " + st.error());
  }
  log_info(kSlidesTarget, "slides backfill complete: flipped " + std::to_string(flipped) + " of " +
                              std::to_string(papers->size()) + " (already_slides=" + std::to_string(already_slides) +
                              ", no_file=" + std::to_string(no_file) + ", no_match=" + std::to_string(no_match) + ")");
  store_flag(&settings::Settings::referencesSlidesBackfillDone, "references_slides_backfill_done");
}

}  // namespace

std::optional<BackfillsWanted> references_backfills_wanted() {
  auto s = settings::settings_snapshot();
  if (!s || !(*s)->referencesEnabled) return std::nullopt;
  BackfillsWanted wanted{!(*s)->referencesKindBackfillDone, !(*s)->referencesBodyWipeDone,
                         !(*s)->referencesSlidesBackfillDone};
  if (wanted == BackfillsWanted{}) return std::nullopt;
  return wanted;
}

void references_backfills(BackfillsWanted wanted) {
  if (wanted.kind) kind_backfill();
  if (wanted.wipe) body_wipe();
  if (wanted.slides) slides_backfill();
  // The passes read every paper; an idle program keeps neither those pages
  // of SQLite's cache nor the freed records.
  references_db_release_memory();
  core::return_free_heap();
}

}  // namespace quillon::references
