// How the window features read and commit the settings: through the settings
// store's snapshot and commit, which the store installs here when it starts
// (start-up wiring). Until then the settings count as unreadable, which every
// caller handles as its failure path says (features off, check mark false).
// Any thread.
#pragma once

#include <functional>
#include <optional>

#include "settings/settings.h"

namespace quillon::windows {

using SettingsSnapshotFn = std::function<std::optional<settings::Settings>()>;
using SettingsCommitFn = std::function<void(const settings::Settings&)>;

void windows_settings_install(SettingsSnapshotFn snapshot, SettingsCommitFn commit);

// The current settings snapshot; none when it cannot be read.
std::optional<settings::Settings> windows_settings_snapshot();
// Stores the record through the settings commit (result ignored by callers).
void windows_settings_commit(const settings::Settings& s);

}  // namespace quillon::windows
