#include "lib/startup_threads.h"
#include "workspace/tab_server.h"

#include <chrono>
#include <filesystem>
#include <string>

#include "app/logger.h"
#include "core/clock.h"
#include "core/stop_signal.h"
#include "core/console.h"
#include "focus/focus_enforcement.h"
#include "focus/focus_server.h"
#include "local_bridge/local_bridge.h"
#include "settings/store/settings_store.h"
#include "shell/autostart.h"

namespace quillon::lib {

namespace fs = std::filesystem;

bool running_from_build_tree() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return true;
  for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "CMakeCache.txt", ec)) return true;
    if (dir == dir.root_path()) break;
  }
  return false;
}

void autostart_apply_setting(bool enable, std::string_view reason) {
  std::string why(reason);
  if (enable && running_from_build_tree()) {
    app::session_log_line(app::LogLevel::Warn, "autostart",
                          "launch at login not registered (" + why +
                              "): not running from an .app bundle (dev build)");
    return;
  }
  core::Status s = enable ? shell::autostart_enable() : shell::autostart_disable();
  if (s) {
    app::session_log_line(app::LogLevel::Info, "autostart",
                          std::string("launch at login ") + (enable ? "enabled" : "disabled") + " (" + why + ")");
  } else {
    app::session_log_line(app::LogLevel::Error, "autostart",
                          std::string("launch at login ") + (enable ? "enable" : "disable") + " failed (" + why +
                              "): " + s.error());
  }
}

void startup_services_worker(shell::App* app) {
  core::clock().sleep_for(std::chrono::milliseconds(kStartupServicesDelayMs));
  if (core::stop_requested()) return;  // the program ends before the services were due
  if (auto s = settings::settings_current()) autostart_apply_setting(s->autoStart, "startup");

  auto s = settings::settings_current();
  if (!s) return;
  if (s->localBridgeEnabled) {
    core::print_out("[Startup] Auto-starting Local Bridge on port {}", unsigned(s->localBridgePort));
    if (auto started = local_bridge::local_bridge_start(s->localBridgePort); !started)
      core::print_err("[Startup] Failed to auto-start Local Bridge: {}", started.error());
  }
  // The browser-tab server, when workspaceEnabled and
  // workspaceBrowserTabsEnabled are both on.
  workspace::tab_server_startup();
  if (s->absoluteFocusEnabled) {
    core::print_out("[Startup] Auto-starting Focus Server on port {}", unsigned(s->absoluteFocusPort));
    if (auto started = focus::focus_server_start(s->absoluteFocusPort); !started)
      core::print_err("[Startup] Failed to auto-start Focus Server: {}", started.error());
    focus::focus_server_handle_set(app);
    if (s->activeFocusProfileId) {
      core::print_out("[Startup] Resuming focus enforcement for profile {}", *s->activeFocusProfileId);
      if (auto resumed = focus::focus_start_enforcement(app, *s->activeFocusProfileId, std::nullopt); !resumed)
        core::print_err("[Startup] Failed to resume focus enforcement: {}", resumed.error());
    }
  }
}

}  // namespace quillon::lib
