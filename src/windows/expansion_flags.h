// The process-wide expansion-disabled flag (true while text expansion is
// switched off) and the indicator state that follows it: the tray's check mark
// and icon and the main window's icon. The flag belongs to the keyboard
// pipeline; it lives here until that module exists. Any thread.
#pragma once

#include <atomic>
#include <functional>

namespace quillon::windows {

std::atomic<bool>& expansion_disabled_flag();

void expansion_disabled_set(bool disabled);
bool expansion_disabled();

// Flips the flag in one atomic read-modify-write, then brings the shown state
// in line; returns the new value (true: expansion disabled).
bool expansion_disabled_toggle();

// Brings the pipeline's shown expansion state in line with the flag. The
// keyboard pipeline installs its part when it starts; nothing else to do until then.
void expansion_indicator_state_sync();
void expansion_indicator_sync_install(std::function<void()> fn);

// Sets the tray's check mark and icon and the main window's icon. The tray
// installs the setter (its slots) when it is built.
void expansion_indicator_icons_set(bool disabled);
void expansion_indicator_icons_install(std::function<void(bool disabled)> fn);

}  // namespace quillon::windows
