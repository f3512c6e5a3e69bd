// Completing a sign-in: every sign-in path ends here with what the backend
// returned. A different account than the one that last signed in here is a
// user switch: the previous account's local data is kept aside first, and the
// sign-in is refused when that is incomplete. Then the marker,
// auth.dat and the in-memory session are written, the front end is told to
// reload after a switch, and the account's background work restarts.
//
// Blocking; runs on the sign-in command's task.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "auth/auth_session.h"
#include "core/result.h"

namespace quillon::auth {

struct SignInOutcome {
  std::string user_id;
  std::string email;
  std::string session_token;
  std::string device_fingerprint;
  std::string message;
  std::string log_label;  // "Auth", "OAuth", "UsbLogin"
};

struct LoginResult {
  bool success = false;
  std::string message;
  std::optional<std::string> errorCode;
  std::optional<std::string> userEmail;
};
// {"success","message"[,"errorCode"],"userEmail"} in that order.
nlohmann::ordered_json login_result_json(const LoginResult& r);

// A sign-in whose outcome lacks the user id or the session token is refused
// with this text before anything local changes.
inline constexpr const char* kIncompleteSignIn =
    "Sign-in failed: the server's reply carries no user id or session token";

core::Result<LoginResult> finalize_login(SignInOutcome outcome);

// The session restored from auth.dat at start, taken up as a sign-in's is:
// the data folder is made its account's first (other accounts' data kept
// for them, its own brought back), then the marker names it, and the session
// and the account's context are installed. When another account's data
// cannot be set aside the session is not taken up (start-up goes on signed
// out, auth.dat stays) and the answer is the error. Called by the start-up
// load while the session's readers wait (auth_session_loading_begin).
core::Status restored_session_take_up(AuthState state);

}  // namespace quillon::auth
