#include "auth/auth_status.h"

#include <chrono>
#include <cstdio>

#include "auth/auth_file.h"
#include "auth/auth_session.h"
#include "auth/device_fingerprint.h"
#include "core/rfc3339.h"
#include "core/clock.h"
#include "core/console.h"
#include "sync/sync_loop.h"
#include "sync/sync_manager.h"

namespace quillon::auth {

AuthStatus auth_check_status() {
  auto state = auth_session_get();  // one read of the slot
  AuthStatus st;
  if (!state) return st;
  st.authenticated = session_state_verified_recently(*state);
  st.email = state->email;
  st.lastVerified = state->lastVerified;
  auto verified = core::parse_rfc3339(state->lastVerified);
  if (!verified) {
    st.offlineMode = true;
  } else {
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now() - *verified);
    st.offlineMode = elapsed.count() >= kOfflineAfterSeconds;
  }
  return st;
}

nlohmann::ordered_json auth_status_json(const AuthStatus& s) {
  nlohmann::ordered_json j;
  j["authenticated"] = s.authenticated;
  j["email"] = s.email ? nlohmann::ordered_json(*s.email) : nlohmann::ordered_json(nullptr);
  j["offlineMode"] = s.offlineMode;
  j["lastVerified"] = s.lastVerified ? nlohmann::ordered_json(*s.lastVerified) : nlohmann::ordered_json(nullptr);
  return j;
}

core::Status auth_init() {
  if (auto st = auth_state_load(); !st) return st;
  if (!session_verified_recently()) return {};
  // Sync for the restored session, unless start-up's own task started it.
  if (sync::sync_is_initialized()) return {};
  auto user = current_user_id();
  auto token = session_token_current();
  if (!user || !token) return {};
  if (auto st = sync::sync_init(*user, *token, device_fingerprint_compute()); !st)
    core::print_err("[Auth] Failed to initialize sync on startup: {}", st.error());
  return {};
}

nlohmann::ordered_json auth_check() { return auth_status_json(auth_check_status()); }

}  // namespace quillon::auth
