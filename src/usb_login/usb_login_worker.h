// USB sign-in: the worker that redeems an offer's key at the backend
// ("auth-usb-login") and completes the sign-in with finalize_login, and the
// retry worker. Progress reaches the pages as "usb-login-status" {phase,
// email, currentEmail (always null), message}, "usb-login-error" {message}
// after every failure, and "usb-login-complete" {email} after a success. One
// worker at a time across both kinds; every failure leaves a `retry` offer.
//
// The workers are the bodies of the detached threads "usb-login-confirm" and
// "usb-login-retry"; they block on the network.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "net/backend.h"
#include "usb_login/usb_login_offer.h"

namespace quillon::usb_login {

inline constexpr std::chrono::milliseconds kCueGap{90};

struct RedeemResponse {
  bool success = false;
  std::string message;
  std::optional<std::string> error_code, user_id, email, session_token;
};
// The reply's meaning: a body that reads as a RedeemResponse whatever the
// status; otherwise "Failed to parse response: <parse error>" (2xx) or
// "Server error (<code> <reason>)".
core::Result<RedeemResponse> usb_login_redeem_reply(const net::BackendReply& reply);
core::Result<RedeemResponse> usb_login_redeem(const std::string& key);

void usb_login_worker(PendingUsbLogin offer);
void usb_login_retry_worker(PendingUsbLogin offer);
// True while a worker runs.
bool usb_login_in_progress();

}  // namespace quillon::usb_login
