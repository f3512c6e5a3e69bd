// Password sign-in, verification and sign-out: the three commands that carry
// a password session, and the local part of a sign-out that sync's refused
// session also runs. Requests follow the backend convention (net/backend.h);
// the session token travels only in the body and never reaches a log line.
//
// All three commands run as asynchronous tasks (they block on the network).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::auth {

// How long the last sync pass before a sign-out may take.
inline constexpr int kPreLogoutSyncSeconds = 3;
// The logout request's own limit (shorter than the client's 30 s).
inline constexpr int kLogoutRequestSeconds = 5;

// auth_login: answers the LoginResult as JSON; a refusal is a LoginResult
// with success false, not an error.
core::Result<nlohmann::ordered_json> auth_login(const std::string& email, const std::string& password,
                                                std::optional<bool> force);
// true = confirmed (lastVerified renewed), false = signed out or rejected.
core::Result<bool> auth_verify();
core::Status auth_logout();

// Empties the session, resets every per-user store (the unprotected
// passwords reload, the pairing answers empty) and deletes auth.dat
// ("Failed to delete auth file: " + text).
core::Status sign_out_local_cleanup();

}  // namespace quillon::auth
