#include "lib/app_setup.h"

#include <atomic>
#include <cstdio>

#include "app/data_folder.h"
#include "app/logger.h"
#include "context/assets.h"
#include "core/thread.h"
#include "lib/shell_control.h"
#include "lib/tray.h"
#include "lib/window_listeners.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/pages.h"
#include "shell/plugins.h"
#include "shell/windows.h"
#include "windows/precreate.h"

namespace quillon::lib {

namespace {
std::atomic<bool> g_tightened{false};
}

void note_data_dir_tightened() { g_tightened = true; }

core::Status app_setup(shell::App& app) {
  // 1. The session log; everything logged before this is lost.
  app::session_log_init();
  if (g_tightened)
    app::session_log_line(app::LogLevel::Warn, "session",
                          "data folder granted group or other access; tightened to 0700: " +
                              app::app_data_dir().string());

  // The embedded front end's pages and the shell-plugin commands they use.
  shell::pages_install(app, context::embedded_assets());
  if (auto declared = shell::windows_create_declared(app); !declared) return declared;
  shell::plugins_install(app);
  register_shell_control(app);

  // The tray; a failure ends start-up.
  if (auto tray = tray_install(app); !tray) return tray;

  // The global application handle, for code that has no handle of its own.
  shell::global_app_handle().set(&app);

  // The listeners of "window-ready" and "layer-painted".
  window_listeners_install();

  // Window pre-creation, on a thread of its own.
  shell::App* a = &app;
  if (auto t = core::spawn_detached("windows-precreate", [a] { windows::windows_precreate_worker(*a); }); !t)
    fprintf(stderr, "[Startup] Failed to start window pre-creation: %s\n", t.error().c_str());
  return {};
}

}  // namespace quillon::lib
