#include "vault/yubikey/removal_guard.h"

#include <algorithm>

#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"

namespace quillon::vault::yubikey {

std::optional<std::string> vault_wrap_removal_blocker(const std::string& label) {
  auto config = vault_config_load();
  if (!config) return std::nullopt;
  const VaultConfig& c = config.value();
  const StoredEpoch stored = vault_stored_epoch();
  if (stored.twofa) {
    auto current = current_wrap_labels(c, stored.epoch);
    if (current.size() == 1 && current[0] == label)
      return "Cannot remove the last current YubiKey wrap while 2FA is on — the master password alone can never "
             "unlock, so the vault would become permanently inaccessible. Disable 2FA or re-enroll another key first.";
    return std::nullopt;
  }
  const bool named = std::any_of(c.yubikeyWraps.begin(), c.yubikeyWraps.end(),
                                 [&](const YubiKeyWrap& w) { return w.label == label; }) ||
                     std::any_of(c.pivWraps.begin(), c.pivWraps.end(),
                                 [&](const PivWrap& w) { return w.label == label; });
  if (named && c.yubikeyWraps.size() + c.pivWraps.size() == 1 && !c.password_hash)
    return "Cannot remove the only YubiKey wrap without a master password — vault would become permanently "
           "inaccessible. Set a master password first.";
  return std::nullopt;
}

}  // namespace quillon::vault::yubikey
