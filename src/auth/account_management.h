// Account management: what the signed-in account knows about itself on the
// backend (its e-mail, whether it has a password, its linked sign-in
// identities) and the changes to it: setting a password on an account made
// through an identity provider, changing the password (the backend then ends
// the account's other device sessions), unlinking an identity. All four are
// actions of the backend function "auth-account", reached through
// account_api_call. Nothing here reads or writes a local file or changes the
// local sign-in state; passwords never reach a log line.
//
// The commands run as asynchronous tasks (they block on the network); the
// sign-in gate is applied by the command table before they run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_value.h"
#include "core/result.h"
#include "core/strict_json.h"

namespace quillon::auth {

inline constexpr size_t kMinPasswordChars = 6;
inline constexpr const char* kPasswordTooShort = "Password must be at least 6 characters";

// One linked sign-in identity; the provider names are the backend's.
struct ProviderIdentity {
  std::string provider;
};

// The reply of "auth-account". Other keys are ignored; a repeated key or a
// value of another type makes the reply unreadable.
struct AccountResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<std::string> email;
  std::optional<bool> has_password;
  std::optional<std::vector<ProviderIdentity>> providers;
};
core::JsonResult<AccountResponse> read_account_response(const core::JsonValue& v);

// {session_token, device_fingerprint, action} of the stored session, or "Not
// logged in" without one.
core::Result<nlohmann::ordered_json> account_request_body(const std::string& action);
// POSTs the body to "auth-account". A reply whose body reads as an
// AccountResponse is the answer whatever its status; otherwise "Failed to
// parse response: error decoding response body" (2xx) or "Server error (<code>
// <reason>)". Also the client's own errors and "Network error: ...".
core::Result<AccountResponse> account_api_call(const nlohmann::ordered_json& body);
// The refusal text: the reply's message, or "Unknown error".
std::string api_error_message(const AccountResponse& reply);

// Commands.
// {email, hasPassword, providers: [{provider}]}, every key always present.
core::Result<nlohmann::ordered_json> auth_get_account();
core::Status auth_set_password(const std::string& new_password);
core::Status auth_change_password(const std::string& current_password, const std::string& new_password);
core::Status auth_unlink_identity(const std::string& provider);

}  // namespace quillon::auth
