// This device's long-lived signing identity: a 32-byte seed kept sealed in
// identity.zc (a ZCRY container, payload type 4, under the account's zcrypt
// key) in the account folder, and the Ed25519 device key derived from it.
//
// identity.zc's plaintext, one compact JSON object, keys in this order:
//   {"version":1,"seed":"<key text of the seed>","wrap":"none","createdAt":"<RFC 3339 UTC>"}
// Read: all four required, `version` any number, `seed` exactly 32 bytes,
// `wrap` exactly "none"; unknown keys skipped, a repeated key refused, the
// array of the four values accepted too.
//
// tether_identity_load: the cached identity, or (only while the zcrypt key is
// held) the file's, or a new one written when there is no file. A file that
// exists but does not open or read is set aside ("identity.zc.invalid-<UTC
// time>", logged at ERROR) before a new seed replaces it, so the old key is
// never lost; a read error other than "not found", a missing account folder
// or a failed save give no identity this time (the next run tries again).
// Log target "tether". The seed, its text and the decrypted file are wiped
// after use and never logged.
//
// Any thread; load and the cache share one lock, so two runs never create
// two seeds.
#pragma once

#include <memory>
#include <string>

#include "core/result.h"
#include "tether/identity/certificate.h"

namespace quillon::tether {

using IdentityPtr = std::shared_ptr<const DeviceIdentity>;

IdentityPtr tether_identity_load();
// The cached identity without loading (the status's own key number).
IdentityPtr tether_identity_cached();
void tether_identity_cache_clear();

Key32 tether_identity_new_seed();
core::Status tether_identity_save(const Key32& seed);

// identity.zc's plaintext of a seed, and the seed of a plaintext (the error
// says why it is refused: the JSON reader's text, "unsupported wrap '<w>'",
// the base64 error or "seed is not 32 bytes").
std::string tether_identity_file_text(const Key32& seed, const std::string& created_at);
core::Result<Key32> tether_identity_file_seed(std::string_view text);

}  // namespace quillon::tether
