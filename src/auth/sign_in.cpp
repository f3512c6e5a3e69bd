#include "auth/sign_in.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/data_folder.h"
#include "core/console.h"
#include "core/env.h"
#include "app/logger.h"
#include "account/account_context.h"
#include "auth/account_hooks.h"
#include "auth/account_reactions.h"
#include "auth/auth_file.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "auth/finalize_login.h"
#include "core/rfc3339.h"
#include "auth/userfiles.h"
#include "core/clock.h"
#include "core/json_record.h"
#include "core/thread.h"
#include "net/backend.h"
#include "net/http_client_proxy.h"
#include "auth/auth_threads.h"
#include "sync/sync_loop.h"

namespace quillon::auth {

namespace fs = std::filesystem;

namespace {

std::string compact(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

using enum core::JsonPresence;

struct LoginResponse {
  bool success = false;
  std::string message;
  std::optional<std::string> error_code, user_id, email, session_token;
};

constexpr core::JsonField<LoginResponse> kLoginResponseFields[] = {
    core::json_field<&LoginResponse::success>("success", Required),
    core::json_field<&LoginResponse::message>("message", Required),
    core::json_field<&LoginResponse::error_code>("error_code"),
    core::json_field<&LoginResponse::user_id>("user_id"),
    core::json_field<&LoginResponse::email>("email"),
    core::json_field<&LoginResponse::session_token>("session_token"),
};
constexpr core::JsonRecordShape<LoginResponse> kLoginResponse{"struct LoginResponse", kLoginResponseFields};

core::JsonResult<LoginResponse> read_login_response(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Text, kLoginResponse);
}

struct VerifyResponse {
  bool valid = false;
  std::optional<std::string> message;  // read for its type only
};

constexpr core::JsonField<VerifyResponse> kVerifyResponseFields[] = {
    core::json_field<&VerifyResponse::valid>("valid", Required),
    core::json_field<&VerifyResponse::message>("message"),
};
constexpr core::JsonRecordShape<VerifyResponse> kVerifyResponse{"struct VerifyResponse", kVerifyResponseFields};

core::JsonResult<VerifyResponse> read_verify_response(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Text, kVerifyResponse);
}

std::string token_body(const std::string& token, const std::string& fingerprint) {
  nlohmann::ordered_json j;
  j["session_token"] = token;
  j["device_fingerprint"] = fingerprint;
  return compact(j);
}

// Tells the backend the session ended; every outcome is ignored.
void auth_logout_request(const net::HttpClient& base, std::string token, std::string fingerprint) {
  auto client = net::HttpClient::build({base.options().proxy, std::chrono::seconds(kLogoutRequestSeconds)});
  if (!client) return;
  auto c = std::move(*client);
  (void)auth_threads().spawn_named("auth-logout", [c, token = std::move(token), fp = std::move(fingerprint)] {
    (void)net::backend_post(*c, "auth-logout", token_body(token, fp));
  });
}

// One last sync pass, waited for at most 3 s: what this device changed
// reaches the cloud before the account's files are left behind.
void pre_logout_sync() {
  auto pass = sync::sync_run_pass_within(std::chrono::seconds(kPreLogoutSyncSeconds));
  if (pass.timed_out)
    core::print_err("[Auth] Pre-logout sync timed out after 3s, continuing logout");
  else if (!pass.outcome)
    core::print_err("[Auth] Pre-logout sync failed: {}", pass.outcome.error());
  else
    core::print_err("[Auth] Pre-logout sync completed");
}

}  // namespace

core::Result<nlohmann::ordered_json> auth_login(const std::string& email, const std::string& password,
                                                std::optional<bool> force) {
  auto client = net::http_client_with_proxy();
  if (!client) return core::err(client.error());
  std::string fingerprint = device_fingerprint_compute();
  nlohmann::ordered_json body;
  body["email"] = email;
  body["password"] = password;
  body["device_fingerprint"] = fingerprint;
  body["device_name"] = device_name_compute();
  if (force.value_or(false)) body["force"] = true;
  auto reply = net::backend_post(**client, "auth-login", compact(body));
  if (!reply) return core::err(reply.error());
  auto resp = net::backend_read_reply_first<LoginResponse>(*reply, read_login_response);
  if (!resp) return core::err(resp.error());
  if (!resp->success) {
    LoginResult refused{false, resp->message, resp->error_code, std::nullopt};
    return login_result_json(refused);
  }
  auto done = finalize_login(SignInOutcome{resp->user_id.value_or(""), resp->email.value_or(""),
                                           resp->session_token.value_or(""), fingerprint, resp->message, "Auth"});
  if (!done) return core::err(done.error());
  return login_result_json(*done);
}

core::Result<bool> auth_verify() {
  auto token = session_token_current();
  if (!token) return false;
  std::string fingerprint = device_fingerprint();
  auto client = net::http_client_with_proxy();
  if (!client) return core::err(client.error());
  auto reply = net::backend_post(**client, "auth-verify", token_body(*token, fingerprint));
  if (!reply) return core::err("Network unavailable");
  std::optional<VerifyResponse> resp;
  if (auto v = net::backend_reply_json(*reply))
    if (auto r = read_verify_response(*v)) resp = *r;
  if (resp && resp->valid) {
    core::Status saved;
    auth_session_update([&](std::optional<AuthState>& state) {
      if (!state) return;
      state->lastVerified = core::format_rfc3339(core::clock().utc_now());
      saved = auth_state_save(*state);
    });
    if (!saved) return core::err(saved.error());
    return true;
  }
  if (resp) {
    core::print_err("[Auth] Session invalid, forcing logout");
  } else if (reply->status >= 200 && reply->status <= 299) {
    return core::err(std::string("Failed to parse response: ") + net::kUndecodableBody);
  } else if (reply->status == 401 || reply->status == 403) {
    core::print_err("[Auth] Auth error ({}), forcing logout", net::http_status_text(reply->status));
  } else {
    return core::err(net::backend_status_error(reply->status));
  }
  if (auto st = sign_out_local_cleanup(); !st) return core::err(st.error());
  return false;
}

core::Status auth_logout() {
  auto token = session_token_current();
  if (!token) return {};
  // The autorun's reaction (among the sign-out reactions below) clears this
  // mark too, stops a run and processes the launch ledger.
  autorun_login_pending().store(false);
  // Nothing the account started acts any more, not even during the last sync.
  account::context_stop();

  pre_logout_sync();
  sync::sync_stop();

  // The account's notes.json stays on this device (nothing syncs it away
  // first); the notes store forgets it with the other per-user stores below,
  // and a user switch keeps it apart from the next account.

  if (auto st = userfiles_dir_hide(); !st)
    core::print_err("[Auth] Failed to hide userfiles folder: {}", st.error());
  std::string fingerprint = device_fingerprint();
  if (auto st = sign_out_local_cleanup(); !st) return st;
  if (auto client = net::http_client_with_proxy()) auth_logout_request(**client, *token, fingerprint);
  return {};
}

core::Status sign_out_local_cleanup() {
  // A sign-out forced by the backend stops the account's jobs here.
  account::context_stop();
  // Every sign-out, the ones the backend forces included, drops what the
  // account left in other modules (the vault locks, the key buffer empties,
  // the bridge and the timers stop) while its session is still known.
  account_reactions_run(account_reactions().sign_out);
  auth_session_clear();
  // The Z-Crypt key and the device links go with the session. Nothing of the
  // account stays in memory: its context goes, and every per-user store (the
  // pairing answers and the unprotected passwords among them) loads its file
  // again at next use.
  account_reactions_run(account_reactions().local_cleanup);
  account::context_destroy();
  if (auto st = core::env().remove_file(auth_file_path()); !st)
    return core::err("Failed to delete auth file: " + st.error());
  return {};
}

}  // namespace quillon::auth
