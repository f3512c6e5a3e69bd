// How the window features read and commit the settings: through the settings
// store's snapshot and commit connected with the window parts
// (windows_parts.h). Unconnected, the settings count as unreadable, which
// every caller handles as its failure path says (features off, check mark
// false). Any thread.
#pragma once

#include <optional>

#include "settings/settings.h"

namespace quillon::windows {

// The current settings snapshot; none when it cannot be read.
std::optional<settings::Settings> windows_settings_snapshot();
// Stores the record through the settings commit (result ignored by callers).
void windows_settings_commit(const settings::Settings& s);

}  // namespace quillon::windows
