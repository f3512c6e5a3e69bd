#include "usb_login/usb_login_offer.h"

#include <mutex>
#include <optional>

#include "app/logger.h"
#include "core/thread.h"
#include "usb_login/usb_login_worker.h"
#include "usb_login/usb_login_threads.h"

namespace quillon::usb_login {

namespace {

struct Slot {
  std::mutex mu;
  std::optional<PendingUsbLogin> offer;
};

Slot& slot() {
  static Slot* s = new Slot;
  return *s;
}

core::Status start_worker(OfferKind kind) {
  auto offer = usb_login_confirm_pending(kind);
  if (!offer) return core::err(offer.error());
  const bool retry = kind == OfferKind::Retry;
  auto started = usb_login_threads().spawn_named(retry ? "usb-login-retry" : "usb-login-confirm",
                                      [retry, o = std::move(*offer)]() mutable {
                                        if (retry) usb_login_retry_worker(std::move(o));
                                        else usb_login_worker(std::move(o));
                                      });
  if (!started) return core::err("Failed to spawn: " + started.error());
  return {};
}

}  // namespace

void usb_login_offer_put(PendingUsbLogin offer) {
  std::lock_guard g(slot().mu);
  slot().offer = std::move(offer);
}

core::Result<PendingUsbLogin> usb_login_confirm_pending(OfferKind kind) {
  std::optional<PendingUsbLogin> taken;
  {
    std::lock_guard g(slot().mu);
    taken.swap(slot().offer);
    if (taken && taken->kind != kind) {
      slot().offer.swap(taken);
      return core::err(kNoPendingLogin);
    }
  }
  if (!taken) return core::err(kNoPendingLogin);
  auto age = std::chrono::duration_cast<std::chrono::seconds>(core::clock().now() - taken->created);
  if (age > kOfferLifetime) return core::err(kOfferExpired);
  return std::move(*taken);
}

bool usb_login_offer_waiting(OfferKind kind) {
  std::lock_guard g(slot().mu);
  return slot().offer && slot().offer->kind == kind;
}

core::Status usb_login_confirm_switch() { return start_worker(OfferKind::Switch); }
core::Status usb_login_retry_switch() { return start_worker(OfferKind::Retry); }

void usb_login_dismiss_switch() {
  std::lock_guard g(slot().mu);
  slot().offer.reset();
}

void usb_login_cancel_swap() { app::session_log_line(app::LogLevel::Info, "auth/usb", "Swap cancel requested"); }

}  // namespace quillon::usb_login
