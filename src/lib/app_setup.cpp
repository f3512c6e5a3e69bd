#include "autorun/autorun_store.h"
#include "lib/app_setup.h"

#include <malloc.h>

#include <atomic>

#include "accountability/accountability_timer.h"
#include "app/data_folder.h"
#include "app/logger.h"
#include "auth/account_hooks.h"
#include "auth/auth_file.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "auth/userfiles.h"
#include "commands/runtime.h"
#include "context/assets.h"
#include "core/console.h"
#include "core/panic.h"
#include "core/thread.h"
#include "digest/diagnostics_writer.h"
#include "digest/session_digest.h"
#include "keyboard/input_watchdog.h"
#include "keyboard/hook_sidecar_dispatch.h"
#include "keyboard/hook_worker_pool.h"
#include "indicators/indicators.h"
#include "keyboard/key_buffer.h"
#include "layout_enforcer/layout_enforcer.h"
#include "typing_feedback/musical_notes.h"
#include "keyboard/trigger_key.h"
#include "lib/background_threads.h"
#include "lib/keyboard_listener_worker.h"
#include "lib/legacy_migration.h"
#include "lib/session_banner.h"
#include "lib/shell_control.h"
#include "lib/startup_repairs.h"
#include "lib/startup_steps.h"
#include "lib/startup_threads.h"
#include "vault/yubikey/watcher.h"
#include "lib/tray.h"
#include "lib/app_run.h"
#include "lib/updater_endpoints.h"
#include "lib/user_stores_wiring.h"
#include "lib/window_listeners.h"
#include "lib/wiring.h"
#include "local_bridge/local_bridge.h"
#include "net/backend_config.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/permissions/permission_bits.h"
#include "platform/macos/permissions/startup_check.h"
#include "platform/macos/tap/tap_state.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/input_taps_start.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "references/thumbnail/thumbnail.h"
#include "references/upkeep/backfills.h"
#include "settings/runtime/settings_reactions.h"
#include "expansion/expansion_switch.h"
#include "settings/store/settings_store.h"
#include "settings/window_rules_migration.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "shell/pages.h"
#include "shell/plugins.h"
#include "shell/windows.h"
#include "sync/sync_loop.h"
#include "sync/sync_manager.h"
#include "snippets/snippet_stash.h"
#include "genius/genius_store.h"
#include "snippets/snippet_store.h"
#include "unprotected_passwords/rollout/key_tasks.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "notes/image_sync.h"
#include "notes/notes_store.h"
#include "templates/template_store.h"
#include "tether/mod/runtime.h"
#include "usb_login/usb_login_parts.h"
#include "usb_login/usb_login_watcher.h"
#include "windows/precreate.h"

namespace quillon::lib {

namespace {

std::atomic<bool> g_tightened{false};
std::atomic<bool> g_diagnostics_started{false};

// Starts a start-up thread; failing to create one is fatal.
void start_thread(std::function<void()> body) {
  if (auto s = startup_thread_group().spawn(std::move(body)); !s) core::panic("failed to spawn thread");
}

void run_legacy_migration() {
  if (!profiles_migration_needed()) return;
  core::print_out("[Startup] Migration needed - converting from profiles to single-user data");
  auto report = profiles_migrate_to_single_user();
  if (!report) {
    core::print_err("[Startup] Migration failed: {}", report.error());
    return;
  }
  core::print_out("[Startup] Migration successful!");
  core::print_out("[Startup] Migrated {} profiles", report->profiles.size());
  core::print_out("[Startup] Total items: {} snippets, {} genius, {} passwords, {} templates",
                  report->total_snippets, report->total_genius, report->total_passwords, report->total_templates);
}

void install_banner_sources() {
  SessionBannerSources sources;
  sources.display_count = []() -> std::optional<size_t> {
    auto displays = platform::macos::display_list_cached();
    if (displays.empty()) return std::nullopt;
    return displays.size();
  };
  sources.account = [] {
    BannerAccount a;
    auto state = auth::auth_session_get();
    a.authenticated = auth::session_verified_recently();
    if (a.authenticated && state) a.email = state->email;
    return a;
  };
  sources.settings = []() -> std::optional<settings::Settings> {
    auto s = settings::settings_current();
    if (!s) return std::nullopt;
    return *s;
  };
  session_banner_set_sources(std::move(sources));
}

// Step 14, start-up's sync task: starts sync for the restored session
// unless the account's own start did so already. Runs beside start-up.
void startup_sync_init() {
  if (sync::sync_is_initialized()) return;
  auto user = auth::current_user_id();
  auto token = auth::session_token_current();
  if (!user || !token) return;
  const std::string fingerprint = auth::device_fingerprint_compute();
  if (auto st = sync::sync_init(*user, *token, fingerprint); !st)
    core::print_err("[Startup] Failed to initialize sync: {}", st.error());
}

// Step 15: the userfiles folder, the zcrypt key tasks and tether.
void run_signed_in_tasks() {
  if (auto s = auth::userfiles_dir_unhide(); !s)
    core::print_err("[Startup] Failed to unhide userfiles folder: {}", s.error());
  unprotected_passwords::zcrypt_start_key_tasks();
  tether::tether_reconcile(true);
}

// Steps 12 to 15 and 19 on the "auth-load" thread: the session from
// auth.dat (the readers that wait for it go on once it is installed), the
// session banner with the account, the start-up sync task (on a thread of
// sync's own), the signed-in tasks and the YubiKey watcher.
void load_account_session() {
  auth::auth_file_key_prefetch_join();
  auto st = auth::auth_state_load();
  auth::auth_session_loading_end();
  if (!st) core::print_err("[Startup] Failed to initialize auth session: {}", st.error());
  session_banner();
  if (auth::session_verified_recently()) {
    if (auto t = sync::sync_threads().spawn_named("sync-start", startup_sync_init); !t)
      core::print_err("[Startup] Failed to initialize sync: {}", t.error());
    run_signed_in_tasks();
  }
  // 19. The YubiKey watcher, when the account's vault_config.json holds a wrap.
  if (vault::yubikey::vault_config_has_wraps()) vault::yubikey::yubikey_watcher_start();
  // Start-up's transient memory (the parsed store files) goes back to the
  // system rather than staying with the allocator.
  malloc_trim(0);
}

// What the start-up permission check needs of the application.
class StartupOnboarding final : public platform::macos::PermissionsOnboarding {
 public:
  explicit StartupOnboarding(shell::App& app) : app_(app) {}
  void bring_main_window_forward() override {
    auto main = windows::main_window_get(app_);
    if (!main) return;
    (*main)->unminimize();
    (*main)->show();
    (*main)->set_focus();
  }
  void emit_permissions_open() override { shell::emit(platform::macos::kPermissionsOpenEvent, nullptr); }

 private:
  shell::App& app_;
};

// The shell plugins' services: restart through the single-instance hand-over,
// and the self-update service on the configured endpoints and key.
shell::PluginServices plugin_services(shell::App& app) {
  shell::PluginServices services;
  shell::App* a = &app;
  services.restart = [a] { return restart_with_fresh_copy(*a); };
  const nlohmann::json updater = app.context().plugins.value("updater", nlohmann::json::object());
  services.updater = std::make_shared<shell::Updater>(
      [updater, a] {
        shell::UpdaterConfig c;
        c.endpoints = updater_endpoints(net::backend_config(), updater.value("endpoints", nlohmann::json()));
        c.public_key = updater_public_key(updater.value("pubkey", std::string()));
        c.current_version = a->context().version;
        return c;
      },
      shell::update_fetch_direct());
  services.emit_to = [](const std::string& label, const std::string& event, const nlohmann::ordered_json& payload) {
    shell::emit_to(label, event, payload);
  };
  return services;
}

// Renders the missing thumbnails beside start-up when the references library
// is switched on. A thread that cannot start is logged; start-up goes on.
void start_thumbnail_backfill() {
  auto s = settings::settings_current();
  if (!s || !s->referencesEnabled) return;
  if (auto st = startup_thread_group().spawn_named("refs-thumbnails", references::references_thumbnail_backfill); !st)
    app::session_log_line(app::LogLevel::Error, "references/thumbnail",
                          "failed to start the thumbnail backfill thread: " + st.error());
}

// Runs the references library's one-time passes over references.db beside
// start-up while any is still due. A thread that cannot start is logged; the
// passes then run at the next start.
void start_references_backfills() {
  auto wanted = references::references_backfills_wanted();
  if (!wanted) return;
  if (auto st = startup_thread_group().spawn_named("refs-backfills", [w = *wanted] { references::references_backfills(w); });
      !st)
    app::session_log_line(app::LogLevel::Error, "references/backfill",
                          "failed to start the backfill thread: " + st.error());
}

}  // namespace

void note_data_dir_tightened() { g_tightened = true; }

void app_after_ready() {
  // The window-rules mark of step 9, when it was left for now (otherwise
  // the record is marked already and this writes nothing).
  if (auto t = startup_thread_group().spawn_named("after-ready", settings::window_rules_migrate_ignored); !t)
    app::session_log_line(app::LogLevel::Error, "startup", "failed to start the after-ready thread: " + t.error());
}

core::Status app_setup(shell::App& app) {
  // 1. The session log; everything logged before this is lost.
  app::session_log_init();
  if (g_tightened)
    app::session_log_line(app::LogLevel::Warn, "session",
                          "data folder granted group or other access; tightened to 0700: " +
                              app::app_data_dir().string());

  // 2. How the previous session ended, and its digest when due.
  digest::session_digest_check_previous();
  startup_step_done("session_log_and_digest");

  // 3. The start line.
  startup_running_on_line();

  // 4. The legacy per-profile layout.
  run_legacy_migration();
  startup_step_done("start_line_and_migration");

  // The features' parts (lib/wiring.h lists each phase's steps).
  wire_phase(WiringPhase::Features, &app);
  startup_step_done("wiring");

  // 5. The snippet store (its lock cannot fail: nothing is poisoned here); 6. the re-filing of stashed snippets before
  // anything else reads it (stash_reconcile logs its own outcome); 7. the other stores: genius snippets and
  // unprotected passwords before the templates; notes, the references database and autorun load here, in that
  // order around the templates, as each store joins the build.
  // Both on a thread of their own ("snippets-load"), so a large store does
  // not hold start-up up: the re-filing works on the value read before any
  // other thread sees it, and every reader and writer of the store waits until
  // then (a key typed meanwhile waits in the input pipeline, as behind any slow
  // step). Without the thread they run here.
  if (auto st = snippets::snippets_store_init_in_background([](std::function<void()> body) {
        return startup_thread_group().spawn_named("snippets-load", [body = std::move(body)] {
          body();
          malloc_trim(0);  // the parsed file's memory, as after the account load
        });
      });
      !st) {
    app::session_log_line(app::LogLevel::Error, "snippets", "failed to start the snippets-load thread: " + st.error());
    snippets::snippets_store_init();
    snippets::stash_reconcile();
  }
  startup_step_done("snippets_and_stash");
  genius::genius_store_init();
  unprotected_passwords::unprotected_passwords_init();
  templates::templates_store_init();
  notes::notes_store_init();
  (void)autorun::autorun_snapshot();
  startup_step_done("other_stores");
  // The genius builder's connections, then the expansion check, which looks
  // up triggers in the three stores.
  wire_phase(WiringPhase::Stores, &app);
  startup_step_done("genius_and_expansion_wiring");

  // The settings come after the legacy migration (which may write settings.json),
  // so both process-wide copies hold the migrated record; an unreadable file
  // is set aside with its ERROR line in this session's log.
  (void)settings::settings_current();
  startup_step_done("settings");

  // 8. The references library's one-time backfills, on a thread of their own.
  start_references_backfills();
  // 9. Legacy ignored windows become window rules, once per settings record.
  // With none to convert the migration only marks the record: that write
  // waits until the program is ready (app_after_ready).
  if (settings::window_rules_migration_changes_rules()) settings::window_rules_migrate_ignored();
  // 10. The note-image sync ("startup") starts here with notes.
  notes::image_sync().start();
  // 11. The thumbnail backfill, on a thread of its own, while the references library is on.
  start_thumbnail_backfill();
  startup_step_done("window_rules_and_thumbnails");

  // 12. The account session restored from auth.dat, beside the rest of
  // start-up: its key was derived ahead (auth_file_key_prefetch_start at the
  // start of the run), and until the state is installed every reader of the
  // session waits for it. Start-up goes on signed out when it cannot be
  // read. 13. The session banner and 15. the signed-in tasks follow the
  // load on its thread. What sign-out and a user switch stop or reload in
  // the features built so far; the others join as they land.
  install_banner_sources();
  auth::auth_session_loading_begin();
  if (auto t = startup_thread_group().spawn_named("auth-load", load_account_session); !t) {
    app::session_log_line(app::LogLevel::Error, "auth/account", "failed to start the auth-load thread: " + t.error());
    load_account_session();
  }
  wire_phase(WiringPhase::Account, &app);
  // Every per-user store empties or reloads at sign-out and user switch
  // through the account's services; a store that none names is an ERROR
  // line here.
  (void)user_stores_check();
  startup_step_done("account_and_user_stores");

  // 14. The start-up sync task starts on "auth-load" once the session is
  // restored (see load_account_session).
  shell::App* handle = &app;

  // 16. The pointer-speed baseline.
  mouse_speed_baseline_restore();
  startup_step_done("pointer_baseline");

  // 17. The keyboard-layout enforcer with the loaded settings. 18. The
  // accountability timer; one that cannot start is logged and start-up goes on.
  if (auto s = settings::settings_current()) {
    layout_enforcer::keyboard_layout_enforcer_start(*s);
    if (s->accountabilityCheckEnabled)
      if (auto t = accountability::accountability_timer_start(s->accountabilityCheckIntervalMins); !t)
        app::session_log_line(app::LogLevel::Error, "accountability", t.error());
  }
  // 19. The YubiKey watcher starts with the account session (the vault
  // configuration it reads is the signed-in account's), on "auth-load".
  startup_step_done("layout_and_accountability");
  // 20. The "usb-login-watcher" thread; one that cannot
  // start is logged at ERROR and start-up goes on. Its success cue plays
  // through the typing sounds.
  usb_login::usb_login_connect({typing_feedback::musical_notes_play});
  (void)usb_login::usb_login_watcher_start();
  startup_step_done("usb_login");

  // The platform layer's and the keyboard's parts, before the dispatch
  // worker starts.
  wire_phase(WiringPhase::Input, &app);
  startup_step_done("platform_and_keyboard_wiring");

  // 21. The keyboard listener on a thread of its own (until it has installed
  // the dispatch context, the dispatch passes every event). The
  // input watchdog thread starts beside it, once.
  start_thread([handle] { keyboard_listener_start_worker(handle); });
  if (auto watchdog = keyboard::input_watchdog_start(); !watchdog)
    app::session_log_line(app::LogLevel::Error, "watchdog", "input watchdog did not start: " + watchdog.error());
  startup_step_done("keyboard_listener_and_watchdog");

  // 22. The input taps: the dispatch worker, then the tap thread.
  platform::macos::input_taps_start(&app, keyboard::hook_sidecar_dispatch);
  startup_step_done("input_taps");

  // 23. The accessory activation policy: this shell shows no Dock icon or
  // application menu bar of its own, so there is nothing to switch.
  // 24. The default Accessibility messaging timeout of every element that has none of its own.
  platform::macos::ax_set_global_messaging_timeout(platform::macos::kAxGlobalMessagingTimeout);
  // 25. The frontmost-app record and its activation observer live on the main thread.
  if (!platform::macos::post_to_main_thread(platform::macos::frontmost_app_observer_register)) {
    app::session_log_line(app::LogLevel::Error, "mac/ax",
                          "could not register the frontmost-app observer: the main thread is not running");
  }
  startup_step_done("ax_and_frontmost");

  // The embedded front end's pages, the windows the configuration declares
  // (the popup among them) and the shell-plugin commands they use.
  shell::pages_install(app, context::embedded_assets());
  if (auto declared = shell::windows_create_declared(app); !declared) return declared;
  shell::plugins_install(app, plugin_services(app));
  register_shell_control(app);
  startup_step_done("pages_windows_plugins");

  // 26. The completion popup as a panel.
  {
    auto popup = shell::window_find("popup");
    platform::macos::popup_panel_startup(popup != nullptr, popup ? popup->native() : nullptr);
  }
  startup_step_done("popup_panel");

  // 27. The permission check, a little later on a thread of its own.
  start_thread([handle] {
    StartupOnboarding onboarding(*handle);
    (void)platform::macos::permissions_startup_check(onboarding);
  });

  // 28. The diagnostics writer, once per process.
  if (!g_diagnostics_started.exchange(true)) start_thread([] { digest::diagnostics_writer_worker(); });

  // 29. The local servers and the launch-at-login registration, a little later.
  start_thread([handle] { startup_services_worker(handle); });
  startup_step_done("worker_threads");

  // 30. The tray; a failure ends start-up.
  if (auto tray = tray_install(app); !tray) return tray;
  startup_step_done("tray");

  // Every registry holds its required members by now.
  wiring_check_at_start();

  // 31. The global application handle, for code that has no handle of its own.
  shell::global_app_handle().set(&app);

  // The listeners of "window-ready" and "layer-painted".
  window_listeners_install();
  startup_step_done("wiring_check_and_listeners");

  // Window pre-creation, on a thread of its own.
  if (auto t = startup_thread_group().spawn_named("windows-precreate", [handle] { windows::windows_precreate_worker(*handle); }); !t)
    core::print_err("[Startup] Failed to start window pre-creation: {}", t.error());
  startup_step_done("precreate");
  return {};
}

}  // namespace quillon::lib
