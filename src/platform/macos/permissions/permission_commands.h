// Bodies of the commands `mac_permissions_status` and `mac_permissions_request`;
// the command table routes to them. Any thread.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.h"

namespace quillon::platform::macos {

inline constexpr std::string_view kAccessibilityPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline constexpr std::string_view kInputMonitoringPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";

// `PermissionStatus` of the current permission bits.
nlohmann::ordered_json mac_permissions_status();

// kind "accessibility" or "inputMonitoring" (exact case): asks the system for
// the permission, logs the answer and opens the matching System Settings pane
// without waiting. Succeeds once the pane was opened, whatever the answer; the
// error texts are "unknown permission '<kind>'" and "could not open System
// Settings: <system error>".
core::Status mac_permissions_request(std::string_view kind);

}  // namespace quillon::platform::macos
