// What the front end asks about the sign-in state at start: `auth_init`
// (restore auth.dat and start sync for a verified session) and `auth_check`
// (the AuthStatus record). Neither asks the sign-in gate.
#pragma once

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::auth {

// A session older than this (or with an unreadable lastVerified) is shown as
// offline.
inline constexpr long long kOfflineAfterSeconds = 86400;

struct AuthStatus {
  bool authenticated = false;
  std::optional<std::string> email;
  bool offlineMode = false;
  std::optional<std::string> lastVerified;
};

// From one consistent view of the session.
AuthStatus auth_check_status();
// {"authenticated","email","offlineMode","lastVerified"} in that order.
nlohmann::ordered_json auth_status_json(const AuthStatus& status);

// Commands. auth_init runs as an asynchronous task; auth_check is direct.
core::Status auth_init();
nlohmann::ordered_json auth_check();

}  // namespace quillon::auth
