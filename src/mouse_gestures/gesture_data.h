// The records of mouse_gestures.json: `MouseGestureData` {"gestures": [...],
// "ownerId"?} and `MouseGesture` (id, name, directions, rawPoints, action,
// appFilter, enabled, createdAt, updatedAt, written in that order; appFilter
// only when it has entries). Reading: key order free, unknown keys skipped,
// a key given twice is an error; a gesture without "id" or "action" makes the
// whole file unreadable. `rawPoints` keeps the numbers it is given (the
// editor sends floats); each point must be a pair of numbers. `appFilter`
// reads as one text or as a list and is kept as a list; an empty text or
// list means no filter. Pretty JSON with a two-space indent.
// Also the command arguments: the create record (absent keys take the
// defaults, `action` required), the update record (every key optional) and
// the quantize command's points.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/result.h"
#include "mouse_gestures/recognizer.h"
#include "settings/chords.h"

namespace quillon::mouse_gestures {

// One drawn point as the editor sent it: a pair of JSON numbers.
using RawPoint = nlohmann::json;
using AppFilter = std::optional<std::vector<std::string>>;

struct MouseGesture {
  std::string id;
  std::string name;
  std::vector<std::string> directions;
  std::vector<RawPoint> rawPoints;
  settings::ChordAction action;
  AppFilter appFilter;
  bool enabled = true;
  std::string createdAt;
  std::string updatedAt;
};

struct MouseGestureData {
  std::vector<MouseGesture> gestures;
  std::optional<std::string> ownerId;
};

// The "gesture" argument of create.
struct MouseGestureInput {
  std::string name;
  std::vector<std::string> directions;
  std::vector<RawPoint> rawPoints;
  settings::ChordAction action;
  AppFilter appFilter;
  bool enabled = true;
};

// The "gesture" argument of update: an absent key leaves the field alone; a
// given appFilter that is empty removes the filter.
struct MouseGestureUpdate {
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> directions;
  std::optional<std::vector<RawPoint>> rawPoints;
  std::optional<settings::ChordAction> action;
  std::optional<AppFilter> appFilter;
  std::optional<bool> enabled;
};

core::Result<MouseGestureData> gesture_data_from_text(std::string_view text);
std::string gesture_data_serialize(const MouseGestureData& d);

core::JsonResult<MouseGestureInput> gesture_input_from_json(const core::JsonValue& v);
core::JsonResult<MouseGestureUpdate> gesture_update_from_json(const core::JsonValue& v);
// The quantize command's points: each a pair of numbers, rounded half away
// from zero to 32-bit integers (saturating).
core::JsonResult<std::vector<GesturePoint>> gesture_points_from_json(const core::JsonValue& v);

nlohmann::ordered_json gesture_to_value(const MouseGesture& g);

// The gesture's label in logs: its name unless blank, else its codes.
std::string gesture_label(const MouseGesture& g);
// Whether the gesture may fire while `app` (the frontmost executable) is in
// front: no filter, or an entry equal to it, both sides lower-cased.
bool gesture_app_allowed(const MouseGesture& g, std::string_view app);

}  // namespace quillon::mouse_gestures
