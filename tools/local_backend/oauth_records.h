// oauth.json: the one-time codes of the authorization page (valid
// kCodeLifetimeSeconds, with the proof key's challenge, the provider and the
// e-mail given) and the access tokens the token endpoint hands out for them
// (valid kAccessTokenLifetimeSeconds; the user id is the account's, or the id
// an account made at its first sign-in will get).
//
//   {"codes": [{"code", "challenge", "provider", "email", "expiresAt"}],
//    "accessTokens": [{"token", "userId", "email", "provider", "expiresAt"}]}
//
// Times are Unix seconds. Read and written under the folder's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "local_backend/store.h"

namespace quillon::local_backend {

inline constexpr int64_t kCodeLifetimeSeconds = 300;
inline constexpr int64_t kAccessTokenLifetimeSeconds = 3600;

struct OAuthCode {
  std::string code, challenge, provider, email;
  int64_t expires_at = 0;
};
struct AccessToken {
  std::string token, user_id, email, provider;
  int64_t expires_at = 0;
};
struct OAuthDoc {
  std::vector<OAuthCode> codes;
  std::vector<AccessToken> tokens;
};

core::Result<OAuthDoc> oauth_doc_read(const Store& store);
// Writes the document without the entries that expired.
core::Status oauth_doc_write(const Store& store, OAuthDoc doc, int64_t now);

}  // namespace quillon::local_backend
