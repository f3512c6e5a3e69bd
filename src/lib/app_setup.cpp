#include "lib/app_setup.h"

#include <atomic>
#include <cstdio>

#include "app/data_folder.h"
#include "app/logger.h"
#include "context/assets.h"
#include "core/thread.h"
#include "keyboard/hook_sidecar_dispatch.h"
#include "lib/shell_control.h"
#include "lib/tray.h"
#include "lib/window_listeners.h"
#include "platform/macos/tap/input_taps_start.h"
#include "settings/runtime/runtime_hooks.h"
#include "settings/store/settings_store.h"
#include "settings/window_rules_migration.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "shell/pages.h"
#include "shell/plugins.h"
#include "shell/windows.h"
#include "windows/expansion_flags.h"
#include "windows/precreate.h"
#include "windows/settings_access.h"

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
    hooks.expansion_indicator_icons_set = windows::expansion_indicator_icons_set;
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

  // The input taps: the dispatch worker, then the tap thread.
  platform::macos::input_taps_start(&app, keyboard::hook_sidecar_dispatch);

  // The window features read and commit the settings through the store.
  windows::windows_settings_install(
      []() -> std::optional<settings::Settings> {
        auto snap = settings::settings_snapshot();
        if (!snap) return std::nullopt;
        return settings::Settings(**snap);
      },
      [](const settings::Settings& s) { (void)settings::settings_commit(s); });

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
