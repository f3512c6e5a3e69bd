// Mode toggles and captures that the keyboard's shortcuts start, each as a
// hook-worker job: the Didivovuv mode (flips the running flag, saves it in the
// settings, tells the pages), Selfish Mode and the Remember capture (both
// unavailable on this platform: they only report so), the router's Selfish
// Mode shortcut step, and the two Selfish Mode commands.
// Jobs run on the hook-worker pool; the step runs on the dispatch thread.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "core/result.h"
#include "keyboard/route_steps.h"

namespace quillon::keyboard {

inline constexpr char kSelfishModeUnavailable[] = "Selfish Mode is only available on Windows";
inline constexpr char kRememberCaptureUnavailable[] = "Remember screenshot is only supported on Windows";
inline constexpr std::chrono::milliseconds kRememberCaptureDelay{100};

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
// Key-down step "selfish_mode_shortcut": not injecting, `selfishModeEnabled`
// on and `selfishModeShortcut` matching the press with the held modifiers:
// posts the toggle job and swallows.
Verdict selfish_mode_shortcut(KeyCtx& c);
// `selfish_mode_toggle`: the settings' read error, else the switch's error.
core::Status selfish_mode_toggle_command();
// `selfish_mode_status`: Selfish Mode is never on here.
bool selfish_mode_status();

// Raised by remember_flash when it posts the capture, lowered by the capture.
std::atomic<bool>& remember_capture_running();
// After 100 ms: "[Remember] Capture failed: " with the platform's answer to
// standard error, "remember-captured" {"success": false, "error": ...} to
// every window, and the running flag lowered.
void remember_capture_job();

}  // namespace quillon::keyboard
