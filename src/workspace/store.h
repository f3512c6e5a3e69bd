// The workspace profile store: this device's workspace profiles, kept in
// workspace_profiles.json beside the profiles of the account's other devices.
//
// The store loads the file on first use (a missing file gives no profiles).
// Profiles without a `deviceId` are claimed by this device (given its
// fingerprint), and profiles in the older single-grid form are migrated into
// `monitorGrids` and a "Default" app profile; either writes the file back at
// once, without a sync change. Readers see only this device's profiles, in
// store order. A change runs under the store's write lock and is saved whole:
// the file is read again, this device's profiles in it are replaced by the
// store's (after the other devices' profiles, which keep their order), the
// signed-in account is stamped as `ownerId` (signed out, the file's owner
// stays), and a successful save records the sync change WorkspaceProfiles.
//
// A file that exists but cannot be read is set aside
// (<name>.invalid-<time>) at the failed read, also when a save re-reads it:
// that save then writes the other devices' profiles the store last read, so
// nothing is dropped unseen. A failed save answers its error and keeps the
// change in memory.
//
// Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "workspace/workspace_profile.h"

namespace quillon::workspace {

inline constexpr const char* kWorkspaceProfilesFile = "workspace_profiles.json";
inline constexpr const char* kWorkspaceKind = "WorkspaceProfiles";

// <data folder>/workspace_profiles.json.
std::filesystem::path workspace_profiles_path();
// The file as it is now (claimed and migrated as a load does, unfiltered):
// no profiles when missing, the read or parse error otherwise. Leaves the
// store and the file alone.
core::Result<WorkspaceProfileData> workspace_profiles_load();

// Claims unowned profiles for `fingerprint` and migrates the older form;
// true when anything changed (the file is then written back). Prints
// "[Workspace] Migrated profile '<name>' to multi-monitor format" and
// "[Workspace] Created Default app profile for '<name>'".
bool workspace_profiles_claim_and_migrate(WorkspaceProfileData& d, const std::string& fingerprint);

// A copy of this device's profiles in store order.
core::Result<std::vector<WorkspaceProfile>> workspace_store_get_all();
// The first profile of this device with the id (exact comparison).
core::Result<std::optional<WorkspaceProfile>> workspace_store_find(const std::string& id);

// Runs `change` on this device's profiles under the write lock; when it
// answers true the list is saved (the save's error is answered, the change
// stays in memory). An error answered by `change` is answered as it is, and
// what `change` did before it stays in memory unsaved.
core::Status workspace_store_change(
    const std::function<core::Result<bool>(std::vector<WorkspaceProfile>& mine)>& change);

struct ProfileUpdate {
  std::optional<std::string> name;
  std::optional<std::vector<MonitorGrid>> monitorGrids;
  std::optional<std::vector<AppProfile>> appProfiles;
  std::optional<std::string> activeAppProfileId;
  std::optional<bool> showInRadial;
};
// Changes the profile step by step (name, grids, app profiles, active app
// profile, showInRadial, updatedAt) and saves; the updated profile, or the
// first failure ("Profile not found: <id>", a validation message, "App
// profile not found: <id>", the save's error). Earlier steps stay in memory
// when a later one fails.
core::Result<WorkspaceProfile> workspace_store_update_profile(const std::string& id, ProfileUpdate update);

// The cells of one grid: spans of at least 1, inside rows x cols, no two
// covering one position. The first failure's message.
core::Status workspace_cells_validate(uint32_t rows, uint32_t cols, const std::vector<WorkspaceCellAssignment>& cells);
// Every app profile's cells against the first grid with their monitorId
// (cells naming no grid are not checked).
core::Status workspace_app_cells_validate(const std::vector<MonitorGrid>& grids, const std::vector<AppProfile>& apps);

// Replaces the store with the file's content (after a sync download, at a
// user switch); a file that cannot be read keeps the store and answers why.
core::Status workspace_store_reload();
// Forgets the store: the next use loads the file (sign-out, user switch).
void workspace_store_reset();

}  // namespace quillon::workspace
