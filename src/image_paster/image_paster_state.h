// The image paster's process-wide state and the clicks that end it. The
// front end selects a screen area after the trigger and hands the recognised
// text back (image_paster_commands.h); the text is then held ("armed") with
// the overlay showing it until a double click pastes it or a right click
// cancels. The state has its own lock, never held while a window is touched.
// Progress lines go to standard output with the "[ImagePaster] " tag.
// Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "platform/macos/tap/hook_event.h"

namespace quillon::image_paster {

inline constexpr const char* kOverlayLabel = "image-paster-overlay";
// The overlay page's hook: imagePasterSetPreview(text) shows the text, "" clears it.
inline constexpr const char* kPreviewHook = "imagePasterSetPreview";
inline constexpr std::chrono::milliseconds kDoubleClickWindow{500};
inline constexpr double kDoubleClickDistance = 10.0;  // pixels, straight line

// The screen-capture claim: raised while a capture runs for the image paster
// (and for the prettify capture when that feature claims it); clicks that
// would start other selections stand down while it is raised.
std::atomic<bool>& capture_running();

// True while a text is armed.
bool image_paster_active();
// Holds the text and raises the active flag.
void image_paster_arm(std::string text);
// Back to idle: drops the text and the first-click record, lowers the active
// flag and the capture claim. Writes "[ImagePaster] State cleared".
void image_paster_state_clear();
// The same without the line (a result that armed nothing).
void image_paster_state_reset();

// Hides the overlay window when it exists; writes "[ImagePaster] Overlay hidden".
void image_paster_overlay_hide();

// A mouse-button press while the paster is active. Right: cancel (clear, and
// the overlay is to be hidden), swallowed. Left within 500 ms and 10 pixels of the recorded first
// click: the paster ends and its text is handed out for the paste job; the
// click passes. Any other left press records itself and passes. Other
// buttons, or an idle paster, are not the paster's.
enum class ClickVerdict { NotMine, Swallow, Pass };
struct ClickOutcome {
  ClickVerdict verdict = ClickVerdict::NotMine;
  std::optional<std::string> paste_text;  // set on the double click when there is text
  bool hide_overlay = false;  // the caller hides the overlay off the routing thread
};
// `at`: when the click happened, which the double click's window measures
// (the clock's now when unset).
ClickOutcome image_paster_route_button(platform::macos::Button button, double x, double y, core::SteadyTime at = {});

// Where the overlay follows the pointer (pixels): right of it and above it,
// below it near the top edge.
std::pair<int32_t, int32_t> image_paster_overlay_follow_position(double x, double y);
// Moves the overlay there while the paster is active; nothing otherwise.
void image_paster_overlay_follow(double x, double y);

// Tests: back to idle without lines.
void image_paster_reset_for_testing();

}  // namespace quillon::image_paster
