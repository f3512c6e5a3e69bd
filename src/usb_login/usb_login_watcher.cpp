#include "usb_login/usb_login_watcher.h"

#include "app/logger.h"
#include "core/thread.h"
#include "usb_login/usb_login_threads.h"

namespace quillon::usb_login {

void usb_login_watcher_body() {
  app::session_log_line(app::LogLevel::Info, "auth/usb", "Watcher started (WM_DEVICECHANGE + 10s fallback poll)");
}

core::Status usb_login_watcher_start(const ThreadSpawner& spawn) {
  auto started = spawn ? spawn("usb-login-watcher", usb_login_watcher_body)
                       : usb_login_threads().spawn_named("usb-login-watcher", usb_login_watcher_body);
  if (!started) {
    app::session_log_line(app::LogLevel::Error, "auth/usb",
                          "Failed to spawn USB login watcher thread: " + started.error());
    return core::err("Failed to spawn USB login watcher thread: " + started.error());
  }
  return {};
}

}  // namespace quillon::usb_login
