// Start-up repairs of stored data that the routine runs before the user can
// act. The stash re-filing of snippets (snippets::stash_reconcile) and the
// window-rules migration (settings::window_rules_migrate_ignored) live with
// their stores; this file holds the pointer-speed baseline. Main thread,
// during start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon::lib {

// The baseline file's content: one decimal integer, optionally signed, that
// fits 32 bits, with any white space around it; none otherwise.
std::optional<int32_t> mouse_speed_baseline_parse(std::string_view text);

// Loads mouse_speed_baseline.txt into the throttle's baseline speed and writes
// "[MouseThrottle] Loaded baseline speed from disk: <n>". A missing or
// malformed file leaves the baseline unknown; the file is never written here.
void mouse_speed_baseline_restore();

}  // namespace quillon::lib
