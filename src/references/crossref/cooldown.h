// The re-enrichment cooldown: when the library last tried to complete each
// paper from Crossref in a background run, so that an ordinary run
// (references_reenrich_all) sends the same papers to Crossref again only
// after a pause: a day after a pending or failed lookup, thirty days after
// one that found nothing.
//
// The memory is one map from paper id to the Unix time in milliseconds of
// the paper's last attempt, kept in references_enrich_cooldown.json beside
// references.db: one compact JSON object, {"<id>":<ms>,…}, keys in no
// particular order; a repeated key keeps its later value. It is a per-user
// JSON file store (app/json_file_store.h): loaded at first use, written
// atomically under the store's lock, forgotten at sign-out and user switch;
// a file that cannot be read is set aside and the map starts empty, which
// lets every eligible paper take part in the next run.
//
// Any thread. The store's lock is taken for each operation alone, never
// across papers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "references/storage/paper.h"

namespace quillon::references {

using CooldownMap = std::map<std::string, int64_t, std::less<>>;

inline constexpr const char* kCooldownFileName = "references_enrich_cooldown.json";
// After a pending or failed lookup.
inline constexpr int64_t kCooldownRetryMs = 86'400'000;
// After a lookup that found no record.
inline constexpr int64_t kCooldownNotFoundMs = 2'592'000'000;
// Papers an ordinary run takes at most.
inline constexpr size_t kReenrichBatchLimit = 25;

std::filesystem::path crossref_cooldown_path();

// The time of the paper's last attempt, or none.
std::optional<int64_t> crossref_cooldown_last_attempt(std::string_view paper_id);

// Sets the paper's entry to `run_start_ms` and saves the whole map; the
// entry stays in memory when the save fails (the error is answered).
core::Status crossref_cooldown_record_attempt(const std::string& paper_id, int64_t run_start_ms);

// The papers an ordinary run takes, from the whole library in its order:
// entries of papers no longer in it are dropped (and the map saved when one
// was); a paper is kept when its status is pending, not_found or failed, it
// is no slide deck, and its cooldown has passed at `now_ms`; oldest attempt
// first (never tried counts as 0; equal times keep the library's order);
// at most kReenrichBatchLimit.
std::vector<Paper> crossref_cooldown_select(const std::vector<Paper>& all, int64_t now_ms);

// The map as its file holds it, and read back.
std::string cooldown_map_serialize(const CooldownMap& map);
core::Result<CooldownMap> cooldown_map_parse(std::string_view text);

// Forgets the map; the next use loads the file (sign-out, user switch).
void crossref_cooldown_reset();
// Removes the file and forgets the map (a user switch: the attempts were
// the previous account's). Errors: the system's reason.
core::Status crossref_cooldown_wipe();

}  // namespace quillon::references
