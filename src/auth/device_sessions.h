// The account's device sessions: listing them and ending all but this
// device's, through the backend function "auth-sessions" (actions "list" and
// "clear_others"). No sign-in gate: a stored session token is enough. Nothing
// is stored or logged; a refused token does not sign out here (verification
// does that). Commands run as asynchronous tasks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::auth {

struct DeviceSession {
  std::string id;
  std::string device_fingerprint;
  std::optional<std::string> device_name;
  std::string last_verified;
  std::string created_at;
  bool is_current = false;
};

struct SessionsResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<std::vector<DeviceSession>> sessions;
};

// Errors: "Not logged in", the client's text, "Network error: ", "Server
// error: " + status, "Failed to parse response: ", the refusal's message or
// "Unknown error".
core::Result<SessionsResponse> sessions_api_call(const std::string& action);

// Commands. Entries keep the backend's snake_case keys and order.
core::Result<nlohmann::ordered_json> auth_list_sessions();
core::Status auth_clear_other_sessions();

}  // namespace quillon::auth
