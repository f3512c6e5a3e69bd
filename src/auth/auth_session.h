// The account session: the one process-wide slot holding the signed-in state
// (empty = signed out), and the accessors every module reads it through,
// among them the sign-in gate that gated commands consult before their body.
//
// The slot starts empty. Signing in, loading auth.dat, verification and
// sign-out (the account feature) fill, renew and empty it through
// auth_session_set / auth_session_clear. Accessors take the slot's lock for
// reading only while they copy. While start-up loads auth.dat beside the
// rest of start-up (its key derivation takes a while), the readers wait for
// that load's outcome, so none sees a signed-out slot that is about to be
// filled. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/result.h"

namespace quillon::auth {

// The signed-in state. Field order is also the key order of its JSON form;
// `lastVerified` is RFC 3339 text.
struct AuthState {
  std::string user_id;
  std::string email;
  std::string session_token;
  std::string device_fingerprint;
  std::string lastVerified;
};

// A session verified this long ago (or longer) no longer opens the gate.
inline constexpr long long kSessionVerifiedWindowSeconds = 604800;

// Between begin and end, every reader below waits (the writers do not: the
// load fills the slot with auth_session_set). The loader must not read the
// slot in between, and must always end.
void auth_session_loading_begin();
void auth_session_loading_end();

std::optional<AuthState> auth_session_get();
void auth_session_set(AuthState state);
void auth_session_clear();
// Runs `fn` on the slot under the write lock (the verification update, which
// saves auth.dat before readers see the renewed state). `fn` must not take
// the session lock again.
void auth_session_update(const std::function<void(std::optional<AuthState>&)>& fn);

std::optional<std::string> session_token_current();
std::optional<std::string> current_user_id();
// The signed-in user's id, or the error "Not authenticated".
core::Result<std::string> current_user_id_or_error();

// The sign-in gate: a session exists, its lastVerified reads as RFC 3339 and
// fewer than 604800 whole seconds (truncated toward zero) have passed since
// then by core::clock(); a time in the future counts as verified. Changes
// nothing.
bool session_verified_recently();
// The same rule applied to one state (for status answers built from one
// consistent view).
bool session_state_verified_recently(const AuthState& state);

}  // namespace quillon::auth
