// The pending USB sign-in offer: one process-wide slot holding at most one
// offer. A stick reader places a `switch` offer (none exists on this
// platform, so the slot stays empty there); the front end takes it with
// usb_login_confirm_switch, which starts the sign-in worker, or drops it with
// usb_login_dismiss_switch. Each failed sign-in leaves a `retry` offer that
// usb_login_retry_switch takes. An offer older than 600 s is refused and
// discarded when taken. None of these commands asks the sign-in gate; they
// run directly in the command handler.
//
// The slot's lock is held only to take, put back or replace; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/result.h"

namespace quillon::usb_login {

inline constexpr std::chrono::seconds kOfferLifetime{600};
inline constexpr const char* kNoPendingLogin = "No pending USB login";
inline constexpr const char* kOfferExpired = "The USB login prompt expired \u2014 re-insert the stick";

enum class OfferKind { Switch, Retry };

struct PendingUsbLogin {
  std::string key;  // the stick's key secret; never logged
  std::string email;
  core::SteadyTime created{};
  uint32_t volume_serial = 0;
  OfferKind kind = OfferKind::Switch;
};

// Puts an offer into the slot, replacing what it held.
void usb_login_offer_put(PendingUsbLogin offer);
// Takes the offer of that kind: "No pending USB login" when the slot is empty
// or holds the other kind (which stays), the expiry text (the offer is
// discarded) when its age on the clock exceeds 600 whole seconds.
core::Result<PendingUsbLogin> usb_login_confirm_pending(OfferKind kind);
// Whether an offer waits (tests, diagnostics).
bool usb_login_offer_waiting(OfferKind kind);

// Commands.
core::Status usb_login_confirm_switch();
core::Status usb_login_retry_switch();
void usb_login_dismiss_switch();
void usb_login_cancel_swap();

}  // namespace quillon::usb_login
