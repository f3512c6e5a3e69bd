// Conversion of the older multi-profile data layout (profiles.json and one
// folder per profile under profiles/) into the single set of store files in
// the data folder. Runs once, on the start-up thread, before the stores are
// first used, when profiles.json lists at least one profile.
//
// Nothing of the user's data is lost on the way:
//   - the merged entries are merged into the root store files that already
//     exist (an entry per id, the greater `updatedAt` winning; the root file's
//     entries count as seen first), never written over them;
//   - a store file that exists but cannot be read stops the migration before
//     anything is written or moved;
//   - profile ids that are not one plain folder name are refused (skipped);
//   - profiles/ and profiles.json are moved aside
//     ("<name>.migrated-<UTC time>"), not deleted;
//   - an existing root vault is kept; a profile's vault is copied only where
//     the data folder has none.
// Console lines go to standard error with the "[Migration] " tag.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::lib {

struct MigrationReport {
  std::vector<std::string> profiles;
  size_t total_snippets = 0;
  size_t total_genius = 0;
  size_t total_passwords = 0;
  size_t total_templates = 0;
  bool vault_migrated = false;
};

std::filesystem::path profiles_json_path();
std::filesystem::path profiles_dir_path(const std::string& profile_id);
std::filesystem::path mouse_speed_baseline_path();

// True when profiles.json exists, parses and lists at least one profile (the
// start-up routine's condition for running the migration).
bool profiles_migration_needed();

core::Result<MigrationReport> profiles_migrate_to_single_user();

}  // namespace quillon::lib
