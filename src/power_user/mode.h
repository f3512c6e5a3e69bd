// Entering and leaving power-user navigation, and the state the command
// overlays draw ("power-user-state", "power-user-nudge-speed", the chirp).
// Enter and exit are guarded by the swap of the active flag: of two
// concurrent entries (or exits) only one acts. Run them on a pool job or a
// worker, never under a lock of this module; events go to every command
// overlay.
#pragma once

#include <string>

namespace quillon::shell {
class App;
}

namespace quillon::power_user {

void power_user_enter(shell::App& app);
void power_user_exit(shell::App& app);
void power_user_emit_state();
void power_user_emit_nudge_speed(int32_t level, double multiplier, bool visible);
// "power-user-chirp" {key}: the key did nothing.
void power_user_chirp(const std::string& key);

// A command overlay announced "window-ready": it gets the current state.
void power_user_overlay_ready(const std::string& label);
// The command overlays again after a dispatched mode returned: the
// power-user bit and the windows while the mode is active, else released.
void command_overlay_restore(shell::App& app);

// The jobs of the keyboard hook and of the layer teardown (global handle).
void power_user_enter_job();
void power_user_exit_job();
// The settings store's force exit (navigation switched off).
void power_user_nav_force_exit();

}  // namespace quillon::power_user
