#include "lib/app_setup.h"

#include <atomic>

#include "app/data_folder.h"
#include "app/logger.h"
#include "keyboard/hook_sidecar_dispatch.h"
#include "platform/macos/tap/input_taps_start.h"
#include "shell/app.h"
#include "shell/app_handle.h"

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

  // 22. The input taps: the dispatch worker, then the tap thread.
  platform::macos::input_taps_start(&app, keyboard::hook_sidecar_dispatch);

  // The global application handle, for code that has no handle of its own.
  shell::global_app_handle().set(&app);
  return {};
}

}  // namespace quillon::lib
