// What the monitor profiles use outside their module, connected by the
// start-up wiring (src/lib/wire_monitor.cpp): the confirmation window, events
// to the pages and deletion tombstones. Every member is required;
// monitor_parts_missing() names the empty ones for the start-up check. Tests
// connect recording parts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillon::monitor {

struct MonitorParts {
  // Gets or creates the window "monitor-confirm"; when that works, calls the
  // page's hook `monitorConfirmHide` (the page ignores it when it has none)
  // and hides the window. Nothing happens when the window cannot be made.
  std::function<void()> confirm_window_hide;
  // An event to every window.
  std::function<void(std::string_view event, const nlohmann::ordered_json& payload)> emit_to_all;
  // A deletion tombstone of a MonitorProfiles record (its failure ignored).
  std::function<void(const std::string& id)> tombstone_record;
};

void monitor_connect(MonitorParts parts);
MonitorParts monitor_parts();
std::vector<std::string> monitor_parts_missing();

}  // namespace quillon::monitor
