#include "references/ingest/reenrich.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "core/stoppable_runs.h"
#include "core/console.h"
#include "core/thread.h"
#include "references/crossref/cooldown.h"
#include "references/crossref/crossref_lookup.h"
#include "references/crossref/crossref_merge.h"
#include "references/crossref/title_search.h"
#include "references/extract/paper_decisions.h"
#include "references/extract/text_util.h"
#include "references/ingest/rescan.h"
#include "references/storage/now_and_ids.h"
#include "references/storage/papers.h"
#include "shell/hooks.h"

namespace quillon::references {

namespace {

// The shortest first-author family name sent along with a title search.
constexpr size_t kAuthorKeyMinChars = 3;

std::atomic<bool> g_reenrich_started{false};

// The runs of the signed-in account: the account's end stops them.
core::StoppableRuns& runs() {
  static auto* r = new core::StoppableRuns();  // never destroyed: a run may end at exit
  return *r;
}

void log_info(const std::string& message) { app::session_log_line(app::LogLevel::Info, "references/ingest", message); }

int64_t unix_now_ms() { return std::max<int64_t>(0, references_now_ms()); }

void run_papers(const ReenrichRun& run, uint64_t generation) {
  const int64_t started = unix_now_ms();
  const auto attempted = static_cast<uint32_t>(run.papers.size());
  uint32_t healed = 0;
  for (const auto& paper : run.papers) {
    if (!runs().current(generation)) return;  // the account ended: nothing more of its run
    (void)crossref_cooldown_record_attempt(paper.id, started);
    core::Result<Paper> outcome =
        run.mode == ReenrichMode::CrossrefRetry ? references_retry_crossref_only(paper.id)
        : paper.filePath                        ? references_rescan(paper.id)
                                                : core::Result<Paper>(core::err("Paper has no PDF to rescan"));
    if (outcome) {
      shell::page_emit(kReenrichedEvent, outcome->id);
      ++healed;
    } else {
      core::print_err("[References] reenrich {} failed: {}", paper.id, outcome.error());
    }
    if (!runs().pause(generation, kReenrichPauseBetweenPapers)) return;
  }
  shell::page_emit(kReenrichDoneEvent, nlohmann::ordered_json{{"attempted", attempted}, {"healed", healed}});
}

core::Status start_run(ReenrichRun run) {
  const uint64_t generation = runs().begin();
  auto st = core::spawn_detached("refs-reenrich", [run = std::move(run), generation] {
    run_papers(run, generation);
    runs().end();
  });
  if (!st) {
    runs().end();
    return core::err("Could not start the re-enrichment run: " + st.error());
  }
  return {};
}

// Merges the work, writes the merged fields (folder and kind unchanged).
core::Status write_merged(Paper& paper, CrossrefWork work) {
  crossref_merge_into_paper(paper, std::move(work));
  auto updated = papers_update_fields(paper.id, paper_update_from_merged(paper));
  if (!updated) return std::move(updated).take_error();
  return {};
}

}  // namespace

core::Result<Paper> references_retry_crossref_only(const std::string& id) {
  auto read = papers_get_by_id(id);
  if (!read) return std::move(read).take_error();
  if (!*read) return core::err("Paper not found: " + id);
  Paper paper = std::move(**read);

  CrossrefStatus status;
  const std::string_view doi = paper.doi ? trim(*paper.doi) : std::string_view();
  if (!doi.empty()) {
    const std::string trimmed(doi);
    auto work = crossref_refresh_by_doi(trimmed);
    if (!work) {
      status = CrossrefStatus::Failed;
      log_info("retry_crossref_only DOI lookup failed for " + trimmed + ": " + work.error());
    } else if (!*work) {
      status = CrossrefStatus::NotFound;
    } else {
      if (auto st = write_merged(paper, std::move(**work)); !st) return std::move(st).take_error();
      status = CrossrefStatus::Done;
    }
  } else {
    const std::string file_name =
        paper.filePath ? std::filesystem::path(*paper.filePath).filename().string() : std::string();
    if (!title_is_searchable(paper.title, file_name))
      return core::err("No DOI and title not searchable; needs full rescan");
    std::optional<std::string> author;
    if (!paper.authors.empty()) {
      std::string family(trim(paper.authors.front().family));
      if (char_count(family) >= kAuthorKeyMinChars) author = std::move(family);
    }
    auto hit = crossref_title_search(paper.title, author);
    if (!hit) {
      status = CrossrefStatus::Failed;
      log_info("retry_crossref_only title search failed for " + id + ": " + hit.error());
    } else if (!*hit) {
      status = CrossrefStatus::NotFound;
    } else {
      paper.doi = std::move((*hit)->doi);
      if (auto st = write_merged(paper, std::move((*hit)->work)); !st) return std::move(st).take_error();
      status = CrossrefStatus::Done;
    }
  }

  if (auto st = papers_set_crossref_status(id, status); !st) return std::move(st).take_error();
  log_info(fmt::format("retry_crossref_only done id={} crossref={}", id, enum_text(status)));
  auto after = papers_get_by_id(id);
  if (!after) return std::move(after).take_error();
  if (!*after) return core::err("Paper missing after retry");
  return std::move(**after);
}

core::Result<uint32_t> cmd_references_reenrich_all() {
  if (!auth::session_verified_recently()) return core::err("Not authenticated");
  if (g_reenrich_started.exchange(true)) return 0u;
  auto all = papers_list_all();
  if (!all) return std::move(all).take_error();
  ReenrichRun run{crossref_cooldown_select(*all, unix_now_ms()), ReenrichMode::CrossrefRetry};
  const auto count = static_cast<uint32_t>(run.papers.size());
  if (count == 0) return 0u;
  if (auto st = start_run(std::move(run)); !st) {
    g_reenrich_started.store(false);
    return std::move(st).take_error();
  }
  return count;
}

core::Result<uint32_t> cmd_references_reenrich_force_all() {
  if (!auth::session_verified_recently()) return core::err("Not authenticated");
  auto all = papers_list_all();
  if (!all) return std::move(all).take_error();
  ReenrichRun run{{}, ReenrichMode::FullRescan};
  for (auto& p : *all)
    if (p.crossrefStatus != CrossrefStatus::Done && p.filePath && p.kind != PaperKind::Slides)
      run.papers.push_back(std::move(p));
  const auto count = static_cast<uint32_t>(run.papers.size());
  if (count == 0) return 0u;
  if (auto st = start_run(std::move(run)); !st) return std::move(st).take_error();
  return count;
}

void references_reenrich_stop() { runs().stop(); }

void references_reenrich_forget() { g_reenrich_started.store(false); }

}  // namespace quillon::references
