// A device of the account as the phone book lists it (`Peer`), and the phone
// book's answer to "announce" and "peers" (`PeersBody`).
//
// Wire form of a peer, a JSON object (unknown keys skipped, a repeated key
// or a missing required key refused), or an array of the values in this
// order, the first three required:
//   device_fingerprint  string, required   the device's key everywhere in tether
//   label               string, required   the label it announced (read without
//                                          its bidirectional controls)
//   pubkey              string, required   base64 of its LAN X25519 key
//   os                  string, ""         the system it announced
//   announced_at        string or null     the backend's time of the announcement
//   device_key          string or null     base64 of its Ed25519 device key
//   key_cert            string or null     base64 of its certificate signature
//   cert_at             u64 or null        its certificate time, Unix ms
// PeersBody: {peers: [Peer], heartbeat_secs: u64 or null} (or the array of
// the two), `peers` required. Two peers are equal when all eight fields are.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::tether {

struct Peer {
  std::string device_fingerprint;
  std::string label;
  std::string pubkey;
  std::string os;
  std::optional<std::string> announced_at;
  std::optional<std::string> device_key;
  std::optional<std::string> key_cert;
  std::optional<uint64_t> cert_at;

  bool operator==(const Peer&) const = default;
};

struct PeersBody {
  std::vector<Peer> peers;
  std::optional<uint64_t> heartbeat_secs;
};

// Reads an answer body as PeersBody; the error is the JSON reader's text.
core::Result<PeersBody> peers_body_parse(std::string_view text);

// The peer with all eight keys, absent values as null (the status form).
nlohmann::ordered_json peer_to_json(const Peer& p);

}  // namespace quillon::tether
