// Mode toggles that the keyboard's shortcuts start, each as a hook-worker
// job: the Didivovuv mode (flips the running flag, saves it in the
// settings, tells the pages) and Selfish Mode (unavailable on this
// platform: it only reports so), the router's Selfish Mode shortcut step,
// and the two Selfish Mode commands.
// Jobs run on the hook-worker pool; the step runs on the dispatch thread.
#pragma once

#include <string>

#include "core/result.h"
#include "keyboard/route_steps.h"

namespace quillon::global_shortcuts {

inline constexpr char kSelfishModeUnavailable[] = "Selfish Mode is only available on Windows";

// Flips the Didivovuv flag (settings::hotswap_flag), prints "[KeyboardHook]
// Didivovuv mode enabled|disabled via shortcut", commits `didivovuvEnabled`
// when the settings can be read, and emits "didivovuv-mode-changed" with the
// new state to every window (also when they cannot).
void didivovuv_mode_toggle();

// The platform's Selfish Mode switch: always kSelfishModeUnavailable here.
core::Status selfish_mode_platform_toggle(const std::string& injection_method);
// Prints "[SelfishMode] Toggle error: " and the switch's error to standard
// error; nothing else changes and nothing is emitted.
void selfish_mode_toggle_job(const std::string& injection_method);
// Key-down step "selfish_mode_shortcut": `selfishModeEnabled` on and
// `selfishModeShortcut` matching the press with the held modifiers: posts
// the toggle job and swallows.
keyboard::Verdict selfish_mode_shortcut(keyboard::KeyCtx& c);
// `selfish_mode_toggle`: the settings' read error, else the switch's error.
core::Status selfish_mode_toggle_command();
// `selfish_mode_status`: Selfish Mode is never on here.
bool selfish_mode_status();


}  // namespace quillon::global_shortcuts
