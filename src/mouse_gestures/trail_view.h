// The gesture trail on screen: the "gesture-trail" overlay over the whole
// desktop, click-through and above other windows, that draws the path of a
// running capture and, with the live preview, the directions so far and the
// gesture they match beside the path's end. Frames travel to the page as
// JSON arguments of its hooks. Hook-worker threads: a frame and the hiding
// never run at once, so a frame taken after the capture ended draws nothing.
#pragma once

#include <nlohmann/json.hpp>

#include "mouse_gestures/capture.h"

namespace quillon::mouse_gestures {

inline constexpr char kTrailWindow[] = "gesture-trail";

// The page's arguments for a frame: the points from the desktop's top left
// ([[x, y], ...], pixels) and the preview ({directions, label}, or null
// without the live preview).
nlohmann::json trail_frame_args(const TrailFrame& frame, int32_t origin_x, int32_t origin_y);

// Takes the capture's frame and draws it (nothing when it has ended).
void gesture_trail_render(GestureCapture& capture);
// Clears and hides the trail.
void gesture_trail_hide();

}  // namespace quillon::mouse_gestures
