// PIV wraps: the vault key sealed under a key derived from the P-256
// Diffie-Hellman secret of a key held in a retired slot of the card and an
// ephemeral key forgotten after creation. Only the card (touched) can make
// the secret again. Re-randomisation renews the ephemeral half of every
// current wrap without the card. Log lines use the target "vault/piv".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/result.h"
#include "crypto/bytes.h"
#include "platform/host/pcsc_seam.h"
#include "vault/storage/vault_config.h"

namespace quillon::vault::piv {

using platform::host::PcscApi;

// Argon2id of "piv1:" + base64(secret) [+ ":" + password] under the salt.
core::Result<crypto::Key32> piv_kek_derive(crypto::ByteView secret, const std::optional<std::string>& password,
                                           crypto::ByteView salt);

core::Result<PivWrap> piv_wrap_create(const crypto::Key32& vault_key, crypto::ByteView card_point,
                                      const std::optional<std::string>& password, uint32_t epoch,
                                      const std::string& label, uint32_t serial, uint8_t slot);

// One wrap tried on its card: opened, its key not plugged in (no error of
// its own), or failed with a text.
struct PivOpened {
  crypto::Key32 key{};
};
struct PivUnavailable {};
struct PivFailed {
  std::string error;
};
using PivAttempt = std::variant<PivOpened, PivUnavailable, PivFailed>;
// Takes the YubiKey lock ("piv") around the card connection.
PivAttempt piv_wrap_open(PcscApi& pcsc, const PivWrap& wrap, const std::optional<std::string>& password);

// Renews the ephemeral half of every current PIV wrap (those of the stored
// epoch whose password needs are met) in place; only logs.
void piv_rerandomize(const crypto::Key32& vault_key, const std::optional<std::string>& password);

}  // namespace quillon::vault::piv
