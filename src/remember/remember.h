// Remember's routing: its captures are started by a double middle click or a
// double dual click (by `rememberTriggerMode`, with `rememberEnabled` on),
// and Control + middle press, held 500 ms while a saved screenshot exists,
// marks the viewer overlay shown; releasing Control or the middle button
// hides it again. On this platform the capture itself only reports that it is
// unavailable (remember_capture_job).
// The steps run on the dispatch thread; window work and delays go to the
// hook-worker pool.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "keyboard/route_steps.h"

namespace quillon::remember {

inline constexpr std::chrono::milliseconds kRememberDoubleClickWindow{500};
inline constexpr double kRememberDoubleClickTolerance = 10.0;  // pixels, each axis
inline constexpr std::chrono::milliseconds kRememberHoldDelay{500};
inline constexpr int32_t kRememberFlashHalfSize = 24;
inline constexpr char kRememberCaptureUnavailable[] = "Remember screenshot is only supported on Windows";
inline constexpr std::chrono::milliseconds kRememberCaptureDelay{100};

// What Remember's steps read of the settings (`rememberEnabled`,
// `rememberTriggerMode`); none when the snapshot cannot be read, and then no
// step acts. The settings store keeps `rememberEnabled` off on this
// platform, so the steps take it as a value and tests can drive them.
struct RememberSettings {
  bool enabled = false;
  std::string mode;
};
std::optional<RememberSettings> remember_settings();

// Button-press step "middle_button".
keyboard::Verdict remember_middle_button(keyboard::ButtonCtx& c);
keyboard::Verdict remember_middle_button(keyboard::ButtonCtx& c, const std::optional<RememberSettings>& rs);
// Button-press step "middle_press_snippet": a signed-in middle press, unless
// Remember's double middle click is configured, requests the snippet creator
// from the selection; the press passes.
keyboard::Verdict middle_press_snippet(keyboard::ButtonCtx& c);
// Inside "any_other_press", with both buttons held: true (swallow) when
// Remember's double dual click is configured; a second dual press within
// 500 ms starts the capture.
bool remember_dual_press(keyboard::ButtonCtx& c);
bool remember_dual_press(keyboard::ButtonCtx& c, const std::optional<RememberSettings>& rs);
// Button-release step "middle_release": the Control-press instant is
// cleared and the viewer hidden.
keyboard::Verdict remember_middle_release(keyboard::ButtonCtx& c);
// The Control release (key-up modifier bookkeeping): the same.
void remember_control_released();

// Places the "remember-flash" window (when it exists) centred on the pixel
// point, shows it on top and click-through and runs its triggerFlash(); in
// any case raises the capture flag and posts the capture job.
void remember_flash(int32_t x, int32_t y);
// After 500 ms: when the Control-press instant is still set, neither the
// overlay nor a capture is running and remember_screenshot.png exists,
// prints "[Remember] Showing overlay" and marks the overlay shown.
void remember_hold_job();
// When the overlay is marked shown: clears the mark, prints "[Remember]
// Hiding overlay" and hides the "remember-viewer" window.
void remember_viewer_hide();
bool remember_overlay_shown();

// Raised by remember_flash when it posts the capture, lowered by the capture.
std::atomic<bool>& remember_capture_running();
// After 100 ms: "[Remember] Capture failed: " with the platform's answer to
// standard error, "remember-captured" {"success": false, "error": ...} to
// every window, and the running flag lowered.
void remember_capture_job();
// Tests: forgets the click records, the instant and the shown mark.
void remember_reset_for_testing();

}  // namespace quillon::remember
