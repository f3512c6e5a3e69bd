#include "auth/finalize_login.h"


#include "account/account_context.h"
#include "app/logger.h"
#include "auth/account_reactions.h"
#include "auth/auth_file.h"
#include "auth/auth_session.h"
#include "auth/device_accounts.h"
#include "core/rfc3339.h"
#include "auth/user_switch.h"
#include "auth/userfiles.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/thread.h"
#include "shell/app_handle.h"
#include "shell/ipc_events.h"
#include "auth/account_hooks.h"
#include "sync/cloud_vault_exists.h"
#include "sync/sync_loop.h"

namespace quillon::auth {

namespace {

void log(app::LogLevel level, std::string_view target, const std::string& msg) {
  app::session_log_line(level, target, msg);
}

bool app_handle_ready() { return shell::global_app_handle().is_set(); }

void reset_windows_after_switch() {
  if (!app_handle_ready()) {
    core::print_err("[Data] User switched before app handle was ready \u2014 no reload emitted");
    return;
  }
  account_reactions_run(account_reactions().windows_reset);
  shell::emit("user-switched", nullptr);
  log(app::LogLevel::Info, "ownership", "user switch: emitted user-switched, frontend will reload");
}

// The first pass after a sign-in, left to run on its own: a clean one starts
// the login autorun itself; trouble leaves the autorun armed for the next
// clean pass, with a cue.
void post_login_sync_then_autorun(const std::string& label) {
  const bool started = sync::sync_run_pass_detached([label](const core::Result<sync::SyncResult>& r) {
    if (!r) {
      core::print_err("[{}] Initial sync failed: {}", label, r.error());
      log(app::LogLevel::Warn, "autorun", "initial post-login sync failed; autorun stays pending until a clean sync");
    } else if (!r->success) {
      log(app::LogLevel::Warn, "autorun",
          "initial post-login sync had errors (" + std::to_string(r->errors.size()) +
              "); autorun stays pending until a clean sync");
    } else {
      return;
    }
    account_reactions_run(account_reactions().initial_sync_trouble);
  });
  if (!started) core::print_err("[{}] Initial sync failed: the pass could not start", label);
}

// Sync for the new session, with the login run of the autorun armed.
void start_sync(const SignInOutcome& o) {
  if (auto st = sync::sync_init(o.user_id, o.session_token, o.device_fingerprint); !st) {
    core::print_err("[{}] Failed to initialize sync: {}", o.log_label, st.error());
    return;
  }
  autorun_login_pending().store(true);
  log(app::LogLevel::Info, "autorun", "login run armed (waiting for first successful sync)");
  if (sync::sync_auto_disabled()) {
    log(app::LogLevel::Info, "sync", "post-login sync left to Sync Now: automatic sync is off (ZORVA_SYNC_AUTO=0)");
    return;
  }
  post_login_sync_then_autorun(o.log_label);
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

  // A. Whose data the folder holds. Only accounts that have signed in here
  // count as evidence; the stamps decide, the marker is a hint.
  auto taking_up = data_folder_take_up_lock();
  const SwitchDecision decision = user_switch_decide(label, o.user_id);
  const bool switching = decision.switching();

  // B. The previous account's data kept aside (and other accounts' stamped
  // files), the new account's own brought back.
  if (decision.moves()) {
    std::vector<std::string> failed = user_switch_wipe(label, decision, o.user_id);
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
  if (auto st = device_accounts_add(o.user_id); !st)
    log(app::LogLevel::Error, "ownership",
        "[" + label + "] could not record this account as signed in on this device: " + st.error());
  AuthState state{o.user_id, o.email, o.session_token, o.device_fingerprint,
                  core::format_rfc3339(core::clock().utc_now())};
  if (auto st = auth_state_save(state); !st) return core::err(st.error());
  auth_session_set(state);
  // The account's context, its services built in order.
  account::context_build(o.user_id);
  taking_up.unlock();

  if (switching || !decision.apart.empty()) reset_windows_after_switch();
  // Whether the cloud holds a vault for this account is read afresh.
  sync::cloud_vault_exists_cache_reset();
  // The zcrypt key tasks, the tether reconcile, the notes and the windows
  // made ahead; then sync for the new session (with the login run of the
  // autorun armed), once the stores hold this account's files.
  if (auto st = userfiles_dir_unhide(); !st)
    core::print_err("[{}] Failed to unhide userfiles folder: {}", label, st.error());
  account_reactions_run(account_reactions().signed_in);
  start_sync(o);

  return LoginResult{true, o.message, std::nullopt, o.email};
}

core::Status restored_session_take_up(AuthState state) {
  const std::string label = "Startup";
  const std::string user_id = state.user_id;
  auto taking_up = data_folder_take_up_lock();
  const SwitchDecision decision = user_switch_decide(label, user_id);
  if (decision.moves()) {
    // A store's first load asks for the session: it goes on signed out
    // while the folder is made this account's (a sign-in meanwhile waits
    // for the lock), and the front end reloads once the session is in.
    auth_session_loading_end();
    std::vector<std::string> failed = user_switch_wipe(label, decision, user_id);
    if (!failed.empty()) {
      std::string joined;
      for (const auto& f : failed) joined += (joined.empty() ? "" : ", ") + f;
      log(app::LogLevel::Error, "ownership",
          "[" + label + "] the restored session is not taken up: keeping another account's data aside left " +
              joined);
      return core::err("The data folder holds another account's data that could not be set aside (" + joined +
                       "); sign in again");
    }
  }
  // The folder is this account's now: the marker and the device's list say so.
  if (auto marker = last_user_id_read(); !marker || *marker != user_id)
    if (auto st = last_user_id_write(user_id); !st)
      log(app::LogLevel::Error, "ownership",
          "[" + label + "] failed to save last_user_id marker: " + st.error() +
              " \u2014 next user switch may not be detected");
  if (auto st = device_accounts_add(user_id); !st)
    log(app::LogLevel::Error, "ownership",
        "[" + label + "] could not record this account as signed in on this device: " + st.error());
  auth_session_set(std::move(state));
  // The restored session's account has its context, as at a sign-in.
  account::context_build(user_id);
  // The windows may have seen no session meanwhile.
  if (decision.moves()) reset_windows_after_switch();
  return {};
}

}  // namespace quillon::auth
