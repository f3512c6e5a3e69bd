// Bringing the features that keep state of their own in line with a
// settings record: the expansion switch and its icons, the keyboard layout
// enforcer and the typing sounds (through the settings reactions), and the
// hotswap and near-screen-edges flags the keyboard hook reads on every
// event. Called by the
// settings update with the incoming record before it is committed, and
// after a sync download replaced the settings. Never fails. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "settings/settings.h"

namespace quillon::settings {

void settings_apply_runtime(const Settings& s);
// Applies the current snapshot; logs "Failed to apply reloaded settings at
// runtime: " (ERROR, target "sync") when it cannot be taken.
void settings_apply_after_sync();

// The process-wide flags read by the keyboard hook.
std::atomic<bool>& hotswap_flag();
std::atomic<bool>& near_screen_edges_flag();

// The two gains of the typing notes for a volume in percent, in single
// precision: (volume / 100, 0.05 x volume / 100).
std::pair<float, float> typing_notes_gains(uint32_t volume);

}  // namespace quillon::settings
