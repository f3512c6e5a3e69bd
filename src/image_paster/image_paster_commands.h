// The image paster's four commands. The trigger starts the flow (the front
// end then runs the selection and recognition), the result arms the text and
// shows it in the "image-paster-overlay" window beside the pointer, and the
// cancel ends it. Windows are reached through the global application handle,
// which start-up fills before any command runs. Called by the command
// dispatcher on the event loop's thread.
#pragma once

#include <optional>
#include <string>

namespace quillon::image_paster {

// Signed out: nothing. Armed: "[ImagePaster] Already active, ignoring
// trigger". Otherwise raises the capture claim and posts the start job.
void trigger_image_paster();

// No text: back to idle, the overlay hidden, and for `reason` "empty" or
// "failed" the matching toast. Empty text: the same with the empty-result
// toast. Otherwise arms the text and shows it near the pointer.
void set_image_paster_result(const std::optional<std::string>& text, const std::optional<std::string>& reason);

bool is_image_paster_active();

// "[ImagePaster] Cancelling via command", then back to idle.
void cancel_image_paster();


// Where the overlay goes for a pointer position (pixels).
std::pair<int32_t, int32_t> image_paster_overlay_position(int32_t x, int32_t y);

}  // namespace quillon::image_paster
