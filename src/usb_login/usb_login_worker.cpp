#include "usb_login/usb_login_worker.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "auth/device_fingerprint.h"
#include "auth/finalize_login.h"
#include "core/json_record.h"
#include "core/thread.h"
#include "net/http_client_proxy.h"
#include "shell/ipc_events.h"
#include "usb_login/usb_login_parts.h"
#include "usb_login/usb_volumes.h"
#include "usb_login/usb_login_threads.h"

namespace quillon::usb_login {

namespace {

constexpr const char* kLogTarget = "auth/usb";

std::atomic<bool>& in_progress() {
  static std::atomic<bool>* flag = new std::atomic<bool>(false);
  return *flag;
}

using enum core::JsonPresence;

constexpr core::JsonField<RedeemResponse> kRedeemResponseFields[] = {
    core::json_field<&RedeemResponse::success>("success", Required),
    core::json_field<&RedeemResponse::message>("message", Required),
    core::json_field<&RedeemResponse::error_code>("error_code"),
    core::json_field<&RedeemResponse::user_id>("user_id"),
    core::json_field<&RedeemResponse::email>("email"),
    core::json_field<&RedeemResponse::session_token>("session_token"),
};
constexpr core::JsonRecordShape<RedeemResponse> kRedeemResponse{"struct RedeemResponse", kRedeemResponseFields};

core::JsonResult<RedeemResponse> read_redeem_response(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Text, kRedeemResponse);
}

void status_emit(const std::string& phase, const std::string& email, const std::optional<std::string>& message) {
  nlohmann::ordered_json p;
  p["phase"] = phase;
  p["email"] = email;
  p["currentEmail"] = nullptr;
  p["message"] = message ? nlohmann::ordered_json(*message) : nlohmann::ordered_json(nullptr);
  shell::emit_ordered("usb-login-status", p);
}

// A failure: a retry offer in the slot, then the "failed" status and the
// error event.
void error_emit(const PendingUsbLogin& offer, const std::string& message) {
  PendingUsbLogin retry = offer;
  retry.created = core::clock().now();
  retry.kind = OfferKind::Retry;
  usb_login_offer_put(std::move(retry));
  status_emit("failed", offer.email, message);
  shell::emit("usb-login-error", nlohmann::json{{"message", message}});
}

// The success cue, on a thread of its own; silent without a note player.
void cue() {
  auto play = usb_login_parts().play_note;
  if (!play) return;
  (void)usb_login_threads().spawn_named("usb-login-cue", [play] {
    play("h");
    core::clock().sleep_for(kCueGap);
    play("o");
  });
}

bool empty(const std::optional<std::string>& s) { return !s || s->empty(); }

void sign_in(const PendingUsbLogin& offer) {
  status_emit("detected", offer.email, std::nullopt);
  status_emit("signing_in", offer.email, std::nullopt);
  auto resp = usb_login_redeem(offer.key);
  if (!resp) {
    app::session_log_line(app::LogLevel::Warn, kLogTarget, "Redemption request failed: " + resp.error());
    error_emit(offer, "USB login failed: " + resp.error());
    return;
  }
  if (!resp->success) {
    std::string code = resp->error_code ? "Some(\"" + *resp->error_code + "\")" : "None";
    app::session_log_line(app::LogLevel::Warn, kLogTarget,
                          "Redemption rejected: " + resp->message + " (code=" + code + ")");
    error_emit(offer, "USB login failed: " + resp->message);
    return;
  }
  if (empty(resp->user_id) || empty(resp->email) || empty(resp->session_token)) {
    error_emit(offer, "USB login failed: malformed server response");
    return;
  }
  auto done = auth::finalize_login(auth::SignInOutcome{*resp->user_id, *resp->email, *resp->session_token,
                                                       auth::device_fingerprint_compute(), resp->message,
                                                       "UsbLogin"});
  if (!done) {
    app::session_log_line(app::LogLevel::Warn, kLogTarget, "finalize_login failed: " + done.error());
    error_emit(offer, "USB login failed: " + done.error());
    return;
  }
  app::session_log_line(app::LogLevel::Info, kLogTarget, "USB login complete");
  status_emit("done", *resp->email, std::nullopt);
  shell::emit("usb-login-complete", nlohmann::json{{"email", *resp->email}});
  cue();
}

}  // namespace

core::Result<RedeemResponse> usb_login_redeem_reply(const net::BackendReply& reply) {
  auto v = core::parse_json(reply.body, core::JsonForm::Text);
  std::string parse_error;
  if (v) {
    auto r = read_redeem_response(*v);
    if (r) return std::move(r).value();
    parse_error = core::json_error_text(r.error(), reply.body);
  } else {
    parse_error = core::json_error_text(v.error(), reply.body);
  }
  if (reply.status >= 200 && reply.status <= 299) return core::err("Failed to parse response: " + parse_error);
  return core::err("Server error (" + net::http_status_text(reply.status) + ")");
}

core::Result<RedeemResponse> usb_login_redeem(const std::string& key) {
  auto client = net::http_client_with_proxy();
  if (!client) return core::err(client.error());
  nlohmann::ordered_json body;
  body["usb_key"] = key;
  body["device_fingerprint"] = auth::device_fingerprint_compute();
  body["device_name"] = auth::device_name_compute();
  auto reply = net::backend_post(**client, "auth-usb-login",
                                 body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!reply) return core::err(reply.error());
  return usb_login_redeem_reply(*reply);
}

bool usb_login_in_progress() { return in_progress().load(); }

void usb_login_worker(PendingUsbLogin offer) {
  if (in_progress().exchange(true)) return;
  sign_in(offer);
  in_progress().store(false);
}

void usb_login_retry_worker(PendingUsbLogin offer) {
  if (in_progress().exchange(true)) {
    status_emit("failed", offer.email, "Another USB login is already running \u2014 try again in a moment.");
    return;
  }
  // Signing in again needs the stick, found by the volume listing; this
  // platform lists none, so the stick counts as removed.
  (void)usb_volumes_list();
  status_emit("canceled", offer.email, "USB key was removed \u2014 nothing was switched.");
  in_progress().store(false);
}

}  // namespace quillon::usb_login
