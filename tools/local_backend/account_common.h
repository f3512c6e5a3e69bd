// What the account functions share: reading the body, the time stamps, the
// refusal form, and opening a device
// session for a signed-in account (one per account and device fingerprint,
// at most kMaxDevices devices per account unless forced, which ends the
// account's other sessions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "local_backend/store.h"
#include "net/http_types.h"

namespace quillon::local_backend {

inline constexpr size_t kMaxDevices = 4;
inline constexpr int64_t kSessionLifetimeSeconds = 30LL * 24 * 3600;

// The body member's text, "" when absent or not a string.
std::string body_string(const nlohmann::json& body, const char* key);
// The body member's truth value: false when absent or null, none when it is
// something else than a boolean (the caller answers 400).
std::optional<bool> body_bool(const nlohmann::json& body, const char* key);
std::string now_rfc3339();
int64_t now_unix();
bool live(const Session& s, int64_t now);
// Lower-case hex SHA-256 of the bytes.
std::string sha256_hex(std::string_view data);
// base64url without padding of SHA-256 of the bytes (the PKCE S256 challenge).
std::string s256_challenge(std::string_view verifier);
// {success: false, message, error_code}
net::HttpResponse refuse(int status, std::string_view message, std::string_view code);

// Opens the device session and answers {success: true, message: "Login
// successful", user_id, email, session_token}, or the refusal (403
// DEVICE_LIMIT, 400 without a fingerprint, 500 for an unreadable folder).
// Takes the folder's lock itself.
net::HttpResponse device_sign_in(const Store& store, const User& user, const std::string& fingerprint,
                                 const std::string& device_name, bool force);

}  // namespace quillon::local_backend
