#include "lib/app_setup.h"

#include <atomic>

#include "app/data_folder.h"
#include "app/logger.h"
#include "keyboard/hook_sidecar_dispatch.h"
#include "keyboard/hook_state.h"
#include "keyboard/key_buffer.h"
#include "platform/macos/tap/pipeline_hooks.h"
#include "platform/macos/tap/input_taps_start.h"
#include "settings/runtime/runtime_hooks.h"
#include "settings/store/settings_store.h"
#include "settings/window_rules_migration.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"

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

  // What the settings commands switch in the running features. Only the
  // features built so far are installed; the others join as they land.
  {
    settings::SettingsRuntimeHooks hooks;
    hooks.emit_to_all = [](std::string_view event, const nlohmann::json& payload) {
      shell::emit(std::string(event), payload);
    };
    settings::settings_runtime_hooks_install(std::move(hooks));
  }

  // The settings and the window-rules migration. Their place is after the
  // legacy profile migration and the stores: the first use of the settings
  // loads settings.json (which the legacy migration may write) into both
  // process-wide copies, and sets an unreadable one aside with its ERROR line
  // in this session's log.
  (void)settings::settings_current();
  // Legacy ignored windows become window rules, once per settings record.
  settings::window_rules_migrate_ignored();

  // The keyboard listener (the hook's state and its worker pool), then the
  // input taps: the dispatch worker, then the tap thread.
  // The pipeline's call points used by the platform layer; the one install
  // call holds every hook (add further members here).
  {
    platform::macos::PipelineHooks hooks;
    hooks.key_buffer_read = keyboard::key_buffer_read;
    platform::macos::pipeline_hooks_install(std::move(hooks));
  }
  if (auto s = keyboard::keyboard_listener_start(); !s.ok())
    app::session_log_line(app::LogLevel::Error, "hook", s.error());
  platform::macos::input_taps_start(&app, keyboard::hook_sidecar_dispatch);

  // The global application handle, for code that has no handle of its own.
  shell::global_app_handle().set(&app);
  return {};
}

}  // namespace quillon::lib
