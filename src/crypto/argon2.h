// Argon2 as the system uses it: raw Argon2id keys (version 19, 65536 KiB, 4
// iterations, 4 lanes, 32 bytes, no secret key, no associated data) for the
// vault key, the key-encryption keys of wraps and auth.dat; and PHC strings
// ("$argon2id$v=19$m=65536,t=4,p=4$<salt>$<hash>", salt and hash in unpadded
// base64) for the master-password hash. Each derivation works through 64 MiB
// in 4 passes: callers derive once per unlock, wrap or file, never per
// record. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::crypto {

struct Argon2Params {
  uint32_t memory_kib = 65536;
  uint32_t iterations = 4;
  uint32_t lanes = 4;
};
// The parameters of every key and of a new password hash.
inline constexpr Argon2Params kStrongArgon2{};

// Error: "Key derivation failed: " + the reason ("salt is too short" for a
// salt under 8 bytes).
core::Result<Key32> argon2id_derive_key(ByteView secret, ByteView salt);

// Argon2id version 19 in full (RFC 9106): any parameters, an optional secret
// key and associated data, `out_len` bytes. The same errors.
core::Result<Bytes> argon2id_raw(ByteView password, ByteView salt, const Argon2Params& params, size_t out_len,
                                 ByteView secret = {}, ByteView associated = {});

// A PHC string of the password over a fresh random 16-byte salt, with a
// 32-byte output. Error: "Key derivation failed: " + reason.
core::Result<std::string> argon2id_phc_hash(std::string_view password, const Argon2Params& params = kStrongArgon2);
// The same over a given salt (tests build known hashes with it).
core::Result<std::string> argon2id_phc_hash_with_salt(std::string_view password, ByteView salt,
                                                      const Argon2Params& params);

// What a PHC string says about itself; none when it does not parse.
struct PhcInfo {
  std::string algorithm;  // "argon2d", "argon2i" or "argon2id"
  uint32_t version = 0;   // 16 or 19 ("v=" absent means 16)
  Argon2Params params;
  size_t salt_len = 0;
  size_t hash_len = 0;
};
std::optional<PhcInfo> argon2_phc_parse(std::string_view phc);

// Standard PHC verification: algorithm from the identifier, version 16 or
// 19, parameters, salt and output (10 to 64 bytes) from the string. False
// for an unparsable string, an unknown identifier or a mismatch.
bool argon2_phc_verify(std::string_view password, std::string_view phc);

}  // namespace quillon::crypto
