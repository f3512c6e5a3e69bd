// Re-enrichment: background runs that bring papers without complete
// metadata up to date, one thread per run, one paper at a time with a
// 500 ms pause between papers (on core::clock()).
//
//   references_reenrich_all        at most once per account's turn: the papers
//                                  whose Crossref lookup did not succeed and
//                                  whose cooldown has passed (cooldown.h), at
//                                  most 25; each gets the Crossref lookup
//                                  again (by DOI, else by title)
//   references_reenrich_force_all  every paper not yet enriched that has a
//                                  PDF and is no slide deck, rescanned
//                                  (rescan.h), without cooldown or limit
//
// Each paper's attempt is recorded in the cooldown at its start, with the
// run's start time. A paper that ends well is announced with
// "references-reenriched" (its id); a failure is written to standard error
// ("[References] reenrich <id> failed: <error>"); the run ends with
// "references-reenrich-done" {attempted, healed}. A run with no paper
// starts no thread and sends nothing.
//
// The runs are the signed-in account's (references/account_service.h): when
// it ends, a run stops before its next paper (a pause between papers ends
// at once) and the account's end waits for it; a stopped run sends no
// "references-reenrich-done". The next account may start its own
// once-per-run pass.
//
// Log lines: INFO, target "references/ingest". Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "references/storage/paper.h"

namespace quillon::references {

inline constexpr std::chrono::milliseconds kReenrichPauseBetweenPapers{500};
inline constexpr const char* kReenrichedEvent = "references-reenriched";
inline constexpr const char* kReenrichDoneEvent = "references-reenrich-done";

enum class ReenrichMode { CrossrefRetry, FullRescan };

struct ReenrichRun {
  std::vector<Paper> papers;
  ReenrichMode mode = ReenrichMode::CrossrefRetry;
};

// The number of papers handed to a new run; 0 when a run was started
// already in this process or none is due. Errors: "Not authenticated", the
// database's, "Could not start the re-enrichment run: <reason>" (the
// once-per-process flag is then cleared again).
core::Result<uint32_t> cmd_references_reenrich_all();
// The number of papers handed to a new full-rescan run. Errors: "Not
// authenticated", the database's, "Could not start the re-enrichment run:
// <reason>".
core::Result<uint32_t> cmd_references_reenrich_force_all();

// The Crossref-retry outcome for one paper: the paper read back, or the
// error. Errors: the database's, "Paper not found: <id>", "No DOI and title
// not searchable; needs full rescan", "Paper missing after retry".
core::Result<Paper> references_retry_crossref_only(const std::string& id);

// The account's end: every run stops and is waited for (a paper under way
// finishes first).
void references_reenrich_stop();
// Forgets that references_reenrich_all ran, for the next account.
void references_reenrich_forget();

}  // namespace quillon::references
