#include "platform/macos/permissions/permission_commands.h"

#include <nlohmann/json.hpp>

#include "platform/host/open_tool.h"
#include "platform/host/desktop.h"
#include "app/logger.h"
#include "platform/macos/permissions/permission_bits.h"

namespace quillon::platform::macos {
namespace {

constexpr std::string_view kLogTarget = "mac/perm";

core::Status open_settings_pane(std::string_view pane) {
  auto started = host::open_tool_start({std::string(pane)});
  if (!started) return core::err("could not open System Settings: " + started.error());
  return {};
}

const char* bool_text(bool v) { return v ? "true" : "false"; }

}  // namespace

nlohmann::ordered_json mac_permissions_status() { return permission_status_from_bits(mac_permission_bits()); }

core::Status mac_permissions_request(std::string_view kind) {
  host::PermissionService& p = host::desktop().permissions();
  if (kind == "accessibility") {
    // Without the classes that build the prompt option, only the plain check is possible.
    bool trusted = p.prompt_option_classes_available() ? p.ax_is_process_trusted_with_prompt()
                                                       : p.ax_is_process_trusted();
    app::session_log_line(app::LogLevel::Info, kLogTarget, std::string("accessibility requested (trusted=") + bool_text(trusted) + ")");
    return open_settings_pane(kAccessibilityPane);
  }
  if (kind == "inputMonitoring") {
    bool granted = p.request_listen_event_access();
    app::session_log_line(app::LogLevel::Info, kLogTarget,
             std::string("input monitoring requested (granted=") + bool_text(granted) + ")");
    return open_settings_pane(kInputMonitoringPane);
  }
  return core::err("unknown permission '" + std::string(kind) + "'");
}

}  // namespace quillon::platform::macos
