// The phone book: the backend function "tether" that lists the account's
// devices running tether. One request shape for its three actions:
//
//   POST <backend>/functions/v1/tether, headers apikey and "Bearer <key>"
//   (the anonymous key), 15-second limit, body (keys in this order, absent
//   optional keys left out):
//     session_token       the signed-in session's token (in the body only)
//     device_fingerprint  this device's fingerprint
//     action              "announce", "withdraw" or "peers"
//     lan_pubkey          announce: base64 of this run's X25519 public key
//     lan_label           announce: this device's label
//     os                  "macos"
//     device_key, key_cert, cert_at   announce with an identity
//
// Every answer is first read as the envelope {success, error_code, message}
// (all optional, unknown keys skipped). The errors and their texts, which
// the runtime logs, keeps as the last error and the status shows:
//   invalid session     "invalid session" (no token: nothing is sent; or
//                       error_code "INVALID_SESSION", whatever the status)
//   network             "network: <cause>"
//   server              "server <status> <code or -> : <message>" (written
//                       "server 500 CODE: message"), also a 2xx answer
//                       whose success is not true
//   malformed response  "malformed response: <detail>", the detail of an
//                       envelope that does not read starting with
//                       "(<status>) "
// The phone book never retries; it keeps no state. Any thread (blocking).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "tether/api/peer.h"
#include "tether/identity/certificate.h"

namespace quillon::tether {

inline constexpr std::chrono::seconds kPhoneBookTimeout{15};
inline constexpr const char* kTetherFunction = "tether";
inline constexpr const char* kInvalidSession = "invalid session";

// What an announce carries besides the common keys.
struct AnnounceFields {
  std::string lan_pubkey;
  std::string lan_label;
  std::optional<TetherKeyCert> cert;
};

struct ApiReply {
  int status = 0;
  std::string body;
};

// The request body (compact JSON, keys in the order above).
std::string tether_api_request_body(std::string_view session_token, std::string_view device_fingerprint,
                                    std::string_view action, const std::optional<AnnounceFields>& announce);

// Sends one request; the answer whatever its status, or "invalid session" /
// "network: <cause>".
core::Result<ApiReply> tether_api_post(std::string_view action, const std::optional<AnnounceFields>& announce = {});
// Classifies an answer: success, or the error's text.
core::Status tether_api_error(int status, std::string_view body);
// Classifies, then reads the peers.
core::Result<PeersBody> tether_api_parse_peers(int status, std::string_view body);
// "peers": post, then read.
core::Result<PeersBody> tether_fetch_peers();

}  // namespace quillon::tether
