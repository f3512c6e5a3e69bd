// Where an account's vault lives: <data folder>/vault/<user id>/ holding
// vault_config.json and vault.json. The user id is the signed-in account's,
// or while nobody is signed in the last account that signed in here (the
// whole text of last_user_id.txt). An id that is empty, "." or "..", or that
// holds "/" or a NUL byte counts as no id.
//
// Resolving the folder creates it (0700) and moves a vault left at the data
// folder's top by an earlier layout (a legacy profile) into it, file by file,
// never over a file already there; the move's outcome goes to standard error
// ("[Vault] Migrated <file> to user-scoped directory", "[Vault] Failed to
// migrate legacy <file>: <reason>").
//
// Nothing is cached: every call resolves afresh. Any thread.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace quillon::vault {

inline constexpr std::string_view kNoUserId = "No user ID available for vault";

// The folder, or "No user ID available for vault", or "Failed to create
// vault directory: <reason>".
core::Result<std::filesystem::path> vault_user_dir();
core::Result<std::filesystem::path> vault_config_path();
core::Result<std::filesystem::path> vault_data_path();
// vault_config.json exists in the folder (false when it cannot be resolved).
bool vault_config_exists();

}  // namespace quillon::vault
