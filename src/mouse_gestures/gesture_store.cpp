#include "mouse_gestures/gesture_store.h"

#include <algorithm>

#include "sync/item_list_store.h"

namespace quillon::mouse_gestures {

namespace {

using Store = sync::ItemListStore<MouseGestureData, MouseGesture>;

constexpr double kQuantizeFloorPx = 4.0;

Store& store() {
  static auto* s = new Store({
      .file_name = kGesturesFile,
      .log_target = kGesturesLogTarget,
      .kind = sync::SyncFileType::MouseGestures,
      .tombstone_kind = "MouseGestures",
      .items = &MouseGestureData::gestures,
      .not_found = "Mouse gesture not found: ",
      .parse = [](std::string_view text) { return gesture_data_from_text(text); },
      .serialize = [](const MouseGestureData& d) { return gesture_data_serialize(d); },
      .keep_committed = true,
  });
  return *s;
}

}  // namespace

GestureSnapshot mouse_gestures_snapshot() { return store().committed(); }

core::Status mouse_gestures_reload() {
  if (auto r = store().reload(); !r) return core::err("Failed to reload mouse gestures: " + r.error());
  return {};
}

void mouse_gestures_store_reset() { store().reset(); }

nlohmann::ordered_json cmd_mouse_gestures_get_all() {
  auto out = nlohmann::ordered_json::array();
  for (const auto& g : store().file_store().snapshot()->gestures) out.push_back(gesture_to_value(g));
  return out;
}

core::Result<nlohmann::ordered_json> cmd_mouse_gestures_create(const MouseGestureInput& input) {
  auto g = store().create([&](MouseGesture& n) {
    n.name = input.name;
    n.directions = input.directions;
    n.rawPoints = input.rawPoints;
    n.action = input.action;
    n.appFilter = input.appFilter;
    n.enabled = input.enabled;
  });
  if (!g) return core::err(g.error());
  return gesture_to_value(*g);
}

core::Result<nlohmann::ordered_json> cmd_mouse_gestures_update(const std::string& id, const MouseGestureUpdate& u) {
  auto g = store().update(id, [&](MouseGesture& x) {
    if (u.name) x.name = *u.name;
    if (u.directions) x.directions = *u.directions;
    if (u.rawPoints) x.rawPoints = *u.rawPoints;
    if (u.action) x.action = *u.action;
    if (u.appFilter) x.appFilter = *u.appFilter;
    if (u.enabled) x.enabled = *u.enabled;
  });
  if (!g) return core::err(g.error());
  return gesture_to_value(*g);
}

core::Status cmd_mouse_gestures_delete(const std::string& id) { return store().remove(id); }

nlohmann::ordered_json cmd_mouse_gestures_quantize(const std::vector<GesturePoint>& points,
                                                   std::optional<double> min_segment_px) {
  const double min_len = min_segment_px ? std::max(*min_segment_px, kQuantizeFloorPx) : kGestureMinSegmentPx;
  auto out = nlohmann::ordered_json::array();
  for (const auto& s : gesture_segments(points, min_len)) out.push_back(std::string(gesture_direction_code(s.direction)));
  return out;
}

}  // namespace quillon::mouse_gestures
