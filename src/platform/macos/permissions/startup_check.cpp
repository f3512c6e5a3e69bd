#include "platform/macos/permissions/startup_check.h"

#include "core/clock.h"
#include "platform/host/desktop.h"
#include "app/logger.h"

namespace quillon::platform::macos {

bool permissions_startup_check(PermissionsOnboarding& app) {
  core::clock().sleep_for(kPermissionsStartupDelay);
  const host::PermissionService& p = host::desktop().permissions();
  if (p.ax_is_process_trusted() && p.preflight_listen_event_access()) return false;
  app::session_log_line(app::LogLevel::Warn, "mac/perm", "permissions missing at startup — opening the onboarding panel");
  app.bring_main_window_forward();
  app.emit_permissions_open();
  return true;
}

}  // namespace quillon::platform::macos
