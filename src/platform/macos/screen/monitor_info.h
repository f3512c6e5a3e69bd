// The display list that the front end and the session banner show: one
// MonitorInfo per active display, in pixels. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::platform::macos {

struct MonitorInfo {
  std::string device_name;   // "display-<id>"
  std::string device_path;   // the UUID string, or empty
  std::string display_name;  // "Built-in Display" or "Display <n>"
  uint32_t width = 0, height = 0;
  bool active = true;
  int32_t position_x = 0, position_y = 0;
  bool is_primary = false;
};

// Keys in the order deviceName, devicePath, displayName, width, height,
// active, positionX, positionY, isPrimary, edidSerial (the UUID again; left
// out when there is none).
nlohmann::ordered_json monitor_info_json(const MonitorInfo& m);

// "No active displays" when the query fails or finds none.
core::Result<std::vector<MonitorInfo>> screen_list_displays();

}  // namespace quillon::platform::macos
