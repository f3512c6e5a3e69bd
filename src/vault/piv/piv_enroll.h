// PIV enrolment: the one plugged-in key gets a P-256 key made on the card in
// its highest free retired slot (PIN policy "never", touch policy "always"),
// after authenticating to the card with the PIV management key; the slot is
// read back, and a PIV wrap of the unlocked vault key made with that key is
// stored in vault_config.json. The card's management key is never changed.
// Log lines use the target "vault/piv".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "crypto/bytes.h"
#include "vault/storage/vault_config.h"
#include "vault/yubikey/key_buses.h"

namespace quillon::vault::piv {

using ManagementKey = std::array<uint8_t, 24>;

// The management key to authenticate with: piv.json's "managementKey" (48
// hex digits) in the data folder, else the maker's factory default. A file
// that cannot be read as such is set aside and the default applies.
ManagementKey piv_management_key();
bool piv_management_key_is_factory(const ManagementKey& key);

// Enrols the one plugged-in key; `password` is mixed in only in two-factor
// mode (checked against the session). Returns the saved wrap.
core::Result<PivWrap> piv_enroll(const yubikey::KeyBuses& keys, const std::string& label,
                                 const std::optional<std::string>& password);

// Renews the PIV wraps' ephemeral halves on the thread
// "vault-piv-rerandomize" (with copies of the key and password) and returns
// at once; a thread that cannot start is logged.
void piv_rerandomize_start(const crypto::Key32& vault_key, const std::optional<std::string>& password);

}  // namespace quillon::vault::piv
