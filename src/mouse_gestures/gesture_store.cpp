#include "mouse_gestures/gesture_store.h"

#include <algorithm>
#include <shared_mutex>

#include "app/json_file_store.h"
#include "app/store_files.h"
#include "crypto/uuid.h"
#include "sync/sync_record_change.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"

namespace quillon::mouse_gestures {

namespace {

using Store = app::JsonFileStore<MouseGestureData>;

constexpr double kQuantizeFloorPx = 4.0;

Store& store() {
  static auto* s = new Store(app::JsonFileSpec<MouseGestureData>{
      .file_name = kGesturesFile,
      .log_target = kGesturesLogTarget,
      .per_user = true,
      .parse = [](std::string_view text) { return gesture_data_from_text(text); },
      .serialize = [](const MouseGestureData& d) { return gesture_data_serialize(d); },
      .empty = nullptr,
      .after_load =
          [](MouseGestureData& d) {
            app::ownership_check_foreign(kGesturesFile, d.ownerId);
            return false;
          },
      .stamp_owner = [](MouseGestureData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::MouseGestures); },
  });
  return *s;
}

struct Cache {
  std::shared_mutex mu;
  GestureSnapshot snap;
};
Cache& cache() {
  static auto* c = new Cache;
  return *c;
}

void cache_replace(const MouseGestureData& data) {
  auto fresh = std::make_shared<const MouseGestureData>(data);
  std::unique_lock g(cache().mu);
  cache().snap = std::move(fresh);
}

core::Status saved(Store::Writer w) {
  const MouseGestureData copy = w.data();
  if (auto r = store().save(std::move(w)); !r) return core::err("Save error: " + r.error());
  cache_replace(copy);
  return {};
}

}  // namespace

GestureSnapshot mouse_gestures_snapshot() {
  auto& c = cache();
  {
    std::shared_lock g(c.mu);
    if (c.snap) return c.snap;
  }
  auto loaded = store().snapshot();
  std::unique_lock g(c.mu);
  if (!c.snap) c.snap = std::move(loaded);
  return c.snap;
}

core::Status mouse_gestures_reload() {
  if (auto r = store().reload(); !r) return core::err("Failed to reload mouse gestures: " + r.error());
  cache_replace(*store().snapshot());
  return {};
}

void mouse_gestures_store_reset() {
  store().reset();
  std::unique_lock g(cache().mu);
  cache().snap.reset();
}

nlohmann::ordered_json cmd_mouse_gestures_get_all() {
  auto out = nlohmann::ordered_json::array();
  for (const auto& g : store().snapshot()->gestures) out.push_back(gesture_to_value(g));
  return out;
}

core::Result<nlohmann::ordered_json> cmd_mouse_gestures_create(const MouseGestureInput& input) {
  auto w = store().write();
  MouseGesture g;
  g.id = crypto::new_uuid_v4();
  g.createdAt = sync::utc_stamp_now();
  g.updatedAt = g.createdAt;
  g.name = input.name;
  g.directions = input.directions;
  g.rawPoints = input.rawPoints;
  g.action = input.action;
  g.appFilter = input.appFilter;
  g.enabled = input.enabled;
  w->gestures.push_back(g);
  if (auto r = saved(std::move(w)); !r) return core::err(r.error());
  return gesture_to_value(g);
}

core::Result<nlohmann::ordered_json> cmd_mouse_gestures_update(const std::string& id, const MouseGestureUpdate& u) {
  auto w = store().write();
  for (auto& g : w->gestures) {
    if (g.id != id) continue;
    if (u.name) g.name = *u.name;
    if (u.directions) g.directions = *u.directions;
    if (u.rawPoints) g.rawPoints = *u.rawPoints;
    if (u.action) g.action = *u.action;
    if (u.appFilter) g.appFilter = *u.appFilter;
    if (u.enabled) g.enabled = *u.enabled;
    g.updatedAt = sync::utc_stamp_now();
    MouseGesture copy = g;
    if (auto r = saved(std::move(w)); !r) return core::err(r.error());
    return gesture_to_value(copy);
  }
  w.discard();
  return core::err("Mouse gesture not found: " + id);
}

core::Status cmd_mouse_gestures_delete(const std::string& id) {
  auto w = store().write();
  auto n = std::erase_if(w->gestures, [&](const MouseGesture& g) { return g.id == id; });
  if (n == 0) {
    w.discard();
    return core::err("Mouse gesture not found: " + id);
  }
  if (auto r = saved(std::move(w)); !r) return r;
  (void)sync::tombstone_record(id, "MouseGestures");
  return {};
}

nlohmann::ordered_json cmd_mouse_gestures_quantize(const std::vector<GesturePoint>& points,
                                                   std::optional<double> min_segment_px) {
  const double min_len = min_segment_px ? std::max(*min_segment_px, kQuantizeFloorPx) : kGestureMinSegmentPx;
  auto out = nlohmann::ordered_json::array();
  for (const auto& s : gesture_segments(points, min_len)) out.push_back(std::string(gesture_direction_code(s.direction)));
  return out;
}

}  // namespace quillon::mouse_gestures
