// The proof key of the OAuth authorization-code flow (PKCE, method S256), the
// flow's state value, and the provider names. Pure functions apart from the
// random draws (the system's secure generator, whose failure is an error);
// any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::auth {

inline constexpr size_t kCodeVerifierLen = 64;

struct PkcePair {
  std::string verifier;   // 64 characters of 0-9, A-Z, a-z
  std::string challenge;  // base64url (no padding) of SHA-256(verifier): 43 characters
};

core::Result<PkcePair> oauth_pkce_make();
std::string oauth_code_challenge(std::string_view verifier);
// 32 lower-case hex digits, fresh for every flow.
core::Result<std::string> oauth_state_make();

// The provider's lower-cased name to its name on the wire: "google" is
// "google", "microsoft" is "azure"; none for any other name ("azure" too).
std::optional<std::string> oauth_wire_provider(std::string_view lowered);
// ASCII letters lowered, other bytes kept.
std::string ascii_lower(std::string_view s);

}  // namespace quillon::auth
