#include "lib/app_setup.h"

#include <atomic>
#include <cstdio>

#include "app/data_folder.h"
#include "app/logger.h"
#include "auth/account_hooks.h"
#include "auth/auth_file.h"
#include "local_bridge/local_bridge.h"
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

  // The account session restored from auth.dat; start-up goes on signed
  // out when it cannot be read (the file stays for the next sign-in).
  if (auto st = auth::auth_state_load(); !st)
    fprintf(stderr, "[Startup] Failed to initialize auth session: %s\n", st.error().c_str());
  // What sign-out and a user switch stop or reload in the features built so
  // far; the others join as they land.
  {
    auth::AccountHooks hooks;
    hooks.local_bridge_stop = [] { local_bridge::local_bridge_stop(); };
    auth::account_hooks_install(std::move(hooks));
  }
  auth::account_store_reload_register("settings", [] { (void)settings::settings_reload(); });

  // The global application handle, for code that has no handle of its own.
  shell::global_app_handle().set(&app);
  return {};
}

}  // namespace quillon::lib
