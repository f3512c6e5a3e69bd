// The gesture store: mouse_gestures.json in the data folder as one
// `MouseGestureData` (a JSON file store: an unreadable file is set aside at
// the failed read and the store starts empty), and the recognition snapshot
// that the capture reads without waiting for an edit. Every change goes
// store, file, then snapshot under the store's one writer; the snapshot
// moves only after a successful save or reload, so a failed save leaves
// recognition on the previous set. Saves stamp the signed-in user as the
// owner and record the sync change; a delete records a tombstone.
// Any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "mouse_gestures/gesture_data.h"

namespace quillon::mouse_gestures {

inline constexpr char kGesturesFile[] = "mouse_gestures.json";
inline constexpr char kGesturesLogTarget[] = "gestures";

using GestureSnapshot = std::shared_ptr<const MouseGestureData>;

// The recognition snapshot, loaded on first use; never null.
GestureSnapshot mouse_gestures_snapshot();
// Reloads the file into the store and the snapshot; on an error keeps both
// and answers "Failed to reload mouse gestures: <cause>".
core::Status mouse_gestures_reload();
// Sign-out and user switch: both forget their value and load the file at
// their next use.
void mouse_gestures_store_reset();

// The editor's commands (replies as the front end reads them).
nlohmann::ordered_json cmd_mouse_gestures_get_all();
core::Result<nlohmann::ordered_json> cmd_mouse_gestures_create(const MouseGestureInput& input);
core::Result<nlohmann::ordered_json> cmd_mouse_gestures_update(const std::string& id, const MouseGestureUpdate& update);
core::Status cmd_mouse_gestures_delete(const std::string& id);
// Direction codes of a drawn path; the minimum segment length is 28 when not
// given, and never below 4.
nlohmann::ordered_json cmd_mouse_gestures_quantize(const std::vector<GesturePoint>& points,
                                                   std::optional<double> min_segment_px);

}  // namespace quillon::mouse_gestures
