#include "auth/finalize_login.h"

#include <cstdio>

#include "app/logger.h"
#include "auth/account_hooks.h"
#include "auth/auth_file.h"
#include "auth/auth_session.h"
#include "auth/rfc3339.h"
#include "auth/user_switch.h"
#include "auth/userfiles.h"
#include "core/clock.h"
#include "core/thread.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"

namespace quillon::auth {

namespace {

void log(app::LogLevel level, std::string_view target, const std::string& msg) {
  app::session_log_line(level, target, msg);
}

bool app_handle_ready() { return shell::global_app_handle().is_set(); }

void reset_windows_after_switch(const AccountHooks& hooks) {
  if (!app_handle_ready()) {
    fprintf(stderr, "[Data] User switched before app handle was ready \u2014 no reload emitted\n");
    return;
  }
  if (hooks.windows_reset_after_user_switch) hooks.windows_reset_after_user_switch();
  shell::emit("user-switched", nullptr);
  log(app::LogLevel::Info, "ownership", "user switch: emitted user-switched, frontend will reload");
}

}  // namespace

nlohmann::ordered_json login_result_json(const LoginResult& r) {
  nlohmann::ordered_json j;
  j["success"] = r.success;
  j["message"] = r.message;
  if (r.errorCode) j["errorCode"] = *r.errorCode;
  j["userEmail"] = r.userEmail ? nlohmann::ordered_json(*r.userEmail) : nlohmann::ordered_json(nullptr);
  return j;
}

core::Result<LoginResult> finalize_login(SignInOutcome o) {
  const std::string& label = o.log_label;
  // Without both an account and a session nothing can be stored; wiping the
  // previous account's data for it would lose that data for nothing.
  if (o.user_id.empty() || o.session_token.empty()) {
    log(app::LogLevel::Error, "auth/account", "[" + label + "] sign-in reply without user id or session token");
    return core::err(kIncompleteSignIn);
  }

  // A. Whether the account changed.
  std::optional<std::string> marker = last_user_id_read();
  bool switching = false;
  if (marker) {
    if (*marker != o.user_id) {
      switching = true;
    } else if (auto foreign = foreign_data_scan(o.user_id)) {
      log(app::LogLevel::Warn, "ownership",
          "[" + label + "] marker says same user but " + foreign->first +
              " carries another account's ownerId (file=" + foreign->second + " current=" + o.user_id +
              ") \u2014 not wiping; the next save re-stamps it");
    }
  } else {
    switching = foreign_data_scan(o.user_id).has_value();
  }

  // B. Removing the previous account's data.
  if (switching) {
    std::vector<std::string> failed = user_switch_wipe(label, marker, o.user_id);
    if (!failed.empty()) {
      std::string joined;
      for (const auto& f : failed) joined += (joined.empty() ? "" : ", ") + f;
      log(app::LogLevel::Error, "ownership",
          "[" + label + "] login refused: wipe of the previous account's data left " + joined);
      return core::err("Could not remove the previous account's data from this device (" + joined +
                       "). Close anything that might be holding those files open (antivirus, a file-sync "
                       "client), then log in again.");
    }
  }

  // C. Recording the new account.
  if (auto st = last_user_id_write(o.user_id); !st)
    log(app::LogLevel::Error, "ownership",
        "[" + label + "] failed to save last_user_id marker: " + st.error() +
            " \u2014 next user switch may not be detected");
  AuthState state{o.user_id, o.email, o.session_token, o.device_fingerprint,
                  format_rfc3339(core::clock().utc_now())};
  if (auto st = auth_state_save(state); !st) return core::err(st.error());
  auth_session_set(state);

  AccountHooks hooks = account_hooks();
  if (switching) reset_windows_after_switch(hooks);
  if (hooks.cloud_vault_cache_reset) hooks.cloud_vault_cache_reset();
  if (hooks.zcrypt_start_key_tasks) hooks.zcrypt_start_key_tasks();
  if (hooks.tether_reconcile) hooks.tether_reconcile(true);
  if (hooks.sync_init) {
    if (auto st = hooks.sync_init(o.user_id, o.session_token, o.device_fingerprint); st) {
      autorun_login_pending().store(true);
      log(app::LogLevel::Info, "autorun", "login run armed (waiting for first successful sync)");
      std::string l = label;
      if (auto t = core::spawn_detached("post-login-sync", [l] { post_login_sync_then_autorun(l); }); !t)
        fprintf(stderr, "[%s] Initial sync failed: %s\n", label.c_str(), t.error().c_str());
    } else {
      fprintf(stderr, "[%s] Failed to initialize sync: %s\n", label.c_str(), st.error().c_str());
    }
  }
  if (auto st = userfiles_dir_unhide(); !st)
    fprintf(stderr, "[%s] Failed to unhide userfiles folder: %s\n", label.c_str(), st.error().c_str());
  if (app_handle_ready() && hooks.prewarm_start) hooks.prewarm_start();

  return LoginResult{true, o.message, std::nullopt, o.email};
}

void post_login_sync_then_autorun(const std::string& label) {
  AccountHooks hooks = account_hooks();
  if (!hooks.sync_run_pass_now) return;
  auto pass = hooks.sync_run_pass_now();
  if (!pass) {
    fprintf(stderr, "[%s] Initial sync failed: %s\n", label.c_str(), pass.error().c_str());
    log(app::LogLevel::Warn, "autorun", "initial post-login sync failed; autorun stays pending until a clean sync");
  } else if (pass->errors > 0) {
    log(app::LogLevel::Warn, "autorun",
        "initial post-login sync had errors (" + std::to_string(pass->errors) +
            "); autorun stays pending until a clean sync");
  } else {
    return;
  }
  if (hooks.musical_notes_play) hooks.musical_notes_play("cd");
}

}  // namespace quillon::auth
