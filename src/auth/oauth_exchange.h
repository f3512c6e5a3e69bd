// The second half of an OAuth sign-in: the authorization code is exchanged
// for the backend's access token ("/auth/v1/token?grant_type=pkce"), the
// sign-in is registered with the account service ("auth-oauth") and
// completed by finalize_login. The outcome reaches the pages as exactly one
// "oauth-complete" event (after "oauth-authenticated" once the token is in).
// Neither the code, the verifier nor any token reaches a log or the console.
//
// Blocking; runs on the flow's own exchange thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/json_value.h"
#include "core/result.h"
#include "core/strict_json.h"

namespace quillon::auth {

// Each of the two requests gives up after this long, so a hung backend
// cannot keep the flow (and every later sign-in) waiting for ever.
inline constexpr std::chrono::seconds kOAuthRequestTimeout{30};

struct OAuthUserInfo {
  std::string id;
  std::optional<std::string> email;
};
struct TokenResponse {
  std::string access_token;
  OAuthUserInfo user;
};
core::JsonResult<TokenResponse> read_token_response(const core::JsonValue& v);

struct OAuthRegisterResponse {
  bool success = false;
  std::string message;
  std::optional<std::string> user_id, email, session_token;
};
core::JsonResult<OAuthRegisterResponse> read_oauth_register_response(const core::JsonValue& v);

// Exchanges, registers and completes the sign-in; answers the e-mail of the
// completed sign-in or the failure's reason. Emits "oauth-authenticated" once
// the token response is read.
core::Result<std::string> oauth_exchange_and_register(const std::string& code, const std::string& verifier);

}  // namespace quillon::auth
