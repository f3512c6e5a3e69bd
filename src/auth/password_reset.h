// The password-reset request: asks the backend's authentication service
// ("/auth/v1/recover") to mail a reset link for an address, which redirects
// to the maker's reset page (net/site_config.h). Works signed out: the
// request carries no session token, no fingerprint and no Authorization
// header. The command runs as an asynchronous task.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::auth {

inline constexpr const char* kResetPagePath = "/en/auth/reset-password";

// The answer to a reply of the recover endpoint: success for 2xx (the body
// is not read), the fixed rate-limit text for 429, otherwise the body's `msg`
// or `error_description` (when a string) or "Failed to request password
// reset", followed by " (<code> <reason>)".
core::Status password_reset_reply(int status, std::string_view body);

// Command. "Please enter a valid email address" when `email` has no at sign
// (nothing is sent); the client's errors; "Network error: ..."; the reply's.
core::Status auth_request_password_reset(const std::string& email);

}  // namespace quillon::auth
