// The scratch workspace: one temporary workspace profile that the power-user
// grid builder writes when the user builds a grid on the fly, kept in
// workspace_scratch.json. It belongs to no device and no account and is not
// synced. While it exists, the power-user grid uses it in preference to the
// profile named by `activeWorkspaceProfileId`; applying a workspace clears it.
//
// The file holds exactly one profile, pretty. A missing file, or one holding
// only white space, gives no scratch profile; one that exists but cannot be
// read is set aside (<name>.invalid-<time>) and gives none.
//
// Any thread.
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.h"
#include "workspace/workspace_profile.h"

namespace quillon::workspace {

inline constexpr const char* kWorkspaceScratchFile = "workspace_scratch.json";

std::filesystem::path workspace_scratch_path();
// A copy of the scratch profile, or none.
std::optional<WorkspaceProfile> workspace_scratch_get();
// Holds `profile` as the scratch profile and writes the file; the write's
// error (the profile is held all the same).
core::Status workspace_scratch_set(WorkspaceProfile profile);
// Drops the scratch profile and deletes the file (a missing file is fine).
// Logs "scratch workspace overlay cleared" when a profile was held.
void workspace_scratch_clear();
// Forgets the held value: the next use reads the file.
void workspace_scratch_reset();

}  // namespace quillon::workspace
