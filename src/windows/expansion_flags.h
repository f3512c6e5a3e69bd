// The tray's side of the expansion switch: flipping the process-wide
// expansion-disabled flag (expansion/expansion_switch.h) and the indicator
// state that follows it (the tray's check mark and icon, the main window's
// icon). Any thread.
#pragma once

#include <functional>

namespace quillon::windows {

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
