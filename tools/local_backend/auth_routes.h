// The authentication service, /auth/v1/<route>:
//
//   GET  authorize?provider=google|azure&redirect_to=<loopback URL>&code_challenge=<S256>
//        &code_challenge_method=S256[&flow_type=pkce&prompt=...]
//        A small page that stands for the identity provider: it asks the
//        provider account's e-mail and submits (GET, the same address plus
//        `email`). With `email`, a one-time code (oauth_records.h) is stored
//        and the answer is 302 to redirect_to with `code` added to its query;
//        the page's Cancel goes back with error=access_denied. redirect_to
//        must be an http address on localhost or 127.0.0.1.
//   POST token?grant_type=pkce  {auth_code, code_verifier}
//        Spends the code, checks the verifier against its S256 challenge and
//        answers {access_token, token_type, expires_in, user: {id, email}}.
//        400 {error: "invalid_grant" | "unsupported_grant_type", error_description}.
//   POST recover?redirect_to=<URL>  {email}
//        Writes the reset mail (with its link to the reset page) into mail/ of
//        the data folder when the account exists, and answers 200 {} either
//        way; past kRecoverLimit requests for one address in
//        kRecoverWindowSeconds, 429 {code, msg}.
//   GET  reset?token=...  the reset page; POST reset (a form: token, password,
//        confirm) sets the account's new password, spends the token and ends
//        the account's sessions.
//
// token and recover need a non-empty `apikey` header (equal to the configured
// key when one is set); authorize and reset are pages a browser opens.
#pragma once

#include <string_view>

#include "local_backend/store.h"
#include "net/http_types.h"

namespace quillon::local_backend {

inline constexpr size_t kRecoverLimit = 5;
inline constexpr int64_t kRecoverWindowSeconds = 600;
inline constexpr int64_t kResetTokenLifetimeSeconds = 3600;

// `route` is the path after "/auth/v1/".
net::HttpResponse auth_route(const net::HttpRequest& req, std::string_view route, const Store& store,
                             bool api_key_ok);

}  // namespace quillon::local_backend
