// Opening the vault key with an enrolled key: every usable wrap is tried (PIV
// wraps first, then challenge-response wraps, those of keys that are plugged
// in before the others) and the first that opens wins.
// Re-authentication with an enrolled key is built on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "crypto/bytes.h"
#include "vault/storage/vault_config.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/key_buses.h"

namespace quillon::vault::yubikey {

// The prefix of the texts saying that usable wraps were tried and none opened.
inline constexpr std::string_view kNoWrapMatched = "No YubiKey wrap matched: ";

struct YubiKeyUnlock {
  crypto::Key32 key{};
  std::optional<uint32_t> serial;
  bool via_piv = false;
};

// A wrap may be tried when (no epoch is asked for or it has that epoch) and
// (it needs no password or one was given).
bool wrap_usable(uint32_t wrap_epoch, bool requires_password, bool password_given, std::optional<uint32_t> epoch);

core::Result<YubiKeyUnlock> vault_try_unlock_with_yubikey(const KeyBuses& keys, const VaultConfig& config,
                                                          const std::optional<std::string>& password,
                                                          std::optional<uint32_t> epoch, ChallengeTimings timings = {});

// Proves that an enrolled key is present (a touch); the opened key is wiped.
core::Status vault_yubikey_reauth(const KeyBuses& keys, const VaultConfig& config, ChallengeTimings timings = {});

}  // namespace quillon::vault::yubikey
