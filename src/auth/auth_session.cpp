#include "auth/auth_session.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include "core/rfc3339.h"
#include "core/clock.h"

namespace quillon::auth {

namespace {

struct Slot {
  std::shared_mutex mu;
  std::optional<AuthState> state;
  // While the start-up load of auth.dat runs, readers wait for its outcome.
  std::atomic<bool> loading{false};
  std::mutex load_mu;
  std::condition_variable load_cv;
};

Slot& slot() {
  static Slot* s = new Slot();  // lives until the process ends; never destroyed under a reader
  return *s;
}

void wait_for_load() {
  Slot& s = slot();
  if (!s.loading.load(std::memory_order_acquire)) return;
  std::unique_lock lk(s.load_mu);
  s.load_cv.wait(lk, [&] { return !s.loading.load(std::memory_order_acquire); });
}

}  // namespace

void auth_session_loading_begin() {
  std::lock_guard lk(slot().load_mu);
  slot().loading.store(true, std::memory_order_release);
}

void auth_session_loading_end() {
  {
    std::lock_guard lk(slot().load_mu);
    slot().loading.store(false, std::memory_order_release);
  }
  slot().load_cv.notify_all();
}

std::optional<AuthState> auth_session_get() {
  wait_for_load();
  std::shared_lock g(slot().mu);
  return slot().state;
}

void auth_session_set(AuthState state) {
  std::unique_lock g(slot().mu);
  slot().state = std::move(state);
}

void auth_session_clear() {
  std::unique_lock g(slot().mu);
  slot().state.reset();
}

void auth_session_update(const std::function<void(std::optional<AuthState>&)>& fn) {
  wait_for_load();
  std::unique_lock g(slot().mu);
  fn(slot().state);
}

std::optional<std::string> session_token_current() {
  wait_for_load();
  std::shared_lock g(slot().mu);
  if (!slot().state) return std::nullopt;
  return slot().state->session_token;
}

std::optional<std::string> current_user_id() {
  wait_for_load();
  std::shared_lock g(slot().mu);
  if (!slot().state) return std::nullopt;
  return slot().state->user_id;
}

core::Result<std::string> current_user_id_or_error() {
  auto id = current_user_id();
  if (!id) return core::err("Not authenticated");
  return *id;
}

bool session_state_verified_recently(const AuthState& state) {
  auto verified = core::parse_rfc3339(state.lastVerified);
  if (!verified) return false;
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now() - *verified);
  return elapsed.count() < kSessionVerifiedWindowSeconds;
}

bool session_verified_recently() {
  wait_for_load();
  std::shared_lock g(slot().mu);
  return slot().state && session_state_verified_recently(*slot().state);
}

}  // namespace quillon::auth
