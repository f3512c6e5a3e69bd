// Verification of minisign signatures, the format in which update archives
// are signed: Ed25519 over the file ("Ed") or over its BLAKE2b-512 digest
// ("ED"), plus the global signature over the signature and its trusted
// comment. Any thread.
//
// Public key: the key line (base64 of "Ed" + key id + 32-byte key), or the
// whole public-key file ("untrusted comment: ..." then the key line), or
// that file in base64, as the application configuration carries it.
// Signature: the signature file (four lines), or that file in base64, as an
// update manifest carries it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::shell {

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

core::Result<MinisignPublicKey> minisign_public_key_parse(std::string_view text);

// Ok when `signature` is a valid signature of `message` by `key`; otherwise
// the reason ("the signature is not in the minisign format", "the update was
// signed with another key", "the signature does not match the file", ...).
core::Status minisign_verify(const MinisignPublicKey& key, std::string_view signature, std::string_view message);

}  // namespace quillon::shell
