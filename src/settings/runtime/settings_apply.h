// Bringing the features that keep state of their own in line with a
// settings record: the expansion switch and its icons, the keyboard layout
// enforcer and the typing sounds (through the settings reactions), and the
// hotswap and near-screen-edges flags the keyboard hook reads on every
// event. Called by the settings update once its record is committed, and
// after a sync download replaced the settings. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/result.h"
#include "settings/settings.h"

namespace quillon::settings {

void settings_apply_runtime(const Settings& s);
// Applies the committed record as it stands now. Applies through here run one
// at a time and each reads the record under that lock, so whichever runs last
// applies the newest commit: a sync reload racing a settings save can no
// longer leave the runtime on the older record. Answers the snapshot's error.
core::Status settings_apply_current();
// settings_apply_current after a sync download; logs "Failed to apply
// reloaded settings at runtime: " (ERROR, target "sync") when the record
// cannot be taken.
void settings_apply_after_sync();

// The process-wide flags read by the keyboard hook.
std::atomic<bool>& hotswap_flag();
std::atomic<bool>& near_screen_edges_flag();

// The two gains of the typing notes for a volume in percent, in single
// precision: (volume / 100, 0.05 x volume / 100).
std::pair<float, float> typing_notes_gains(uint32_t volume);

}  // namespace quillon::settings
