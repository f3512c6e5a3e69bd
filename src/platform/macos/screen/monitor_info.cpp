#include "platform/macos/screen/monitor_info.h"

#include <optional>

#include <cmath>
#include <limits>

#include "platform/host/displays.h"
#include "platform/macos/screen/displays.h"

namespace quillon::platform::macos {

namespace {
uint32_t to_u32(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  double r = std::round(v);
  if (r >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(r);
}
}  // namespace

nlohmann::ordered_json monitor_info_json(const MonitorInfo& m) {
  nlohmann::ordered_json j;
  j["deviceName"] = m.device_name;
  j["devicePath"] = m.device_path;
  j["displayName"] = m.display_name;
  j["width"] = m.width;
  j["height"] = m.height;
  j["active"] = m.active;
  j["positionX"] = m.position_x;
  j["positionY"] = m.position_y;
  j["isPrimary"] = m.is_primary;
  if (!m.device_path.empty()) j["edidSerial"] = m.device_path;
  return j;
}

core::Result<std::vector<MonitorInfo>> screen_list_displays() {
  auto ids = host::cg_active_display_list(kMaxDisplays);
  if (!ids || ids->empty()) return core::err("No active displays");
  uint32_t main_id = host::cg_main_display_id();
  auto cached = display_list_cached();
  // Positions in the pixel layout of displays.h.
  auto layout = display_pixel_layout(cached);
  std::vector<MonitorInfo> out;
  int n = 0;
  for (uint32_t id : *ids) {
    ++n;
    host::HostRect b = host::cg_display_bounds(id);
    double scale = 1.0;
    std::optional<PixelRect> placed;
    for (size_t i = 0; i < cached.size(); ++i) {
      if (cached[i].x == b.x && cached[i].y == b.y) {
        scale = cached[i].scale;
        placed = layout[i];
        break;
      }
    }
    MonitorInfo m;
    m.device_name = "display-" + std::to_string(id);
    m.device_path = host::cg_display_uuid_string(id);
    m.display_name = host::cg_display_is_builtin(id) ? "Built-in Display" : "Display " + std::to_string(n);
    m.width = to_u32(b.width * scale);
    m.height = to_u32(b.height * scale);
    m.position_x = placed ? placed->left : round_to_i32(b.x * scale);
    m.position_y = placed ? placed->top : round_to_i32(b.y * scale);
    m.is_primary = id == main_id;
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace quillon::platform::macos
