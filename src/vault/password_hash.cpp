#include "vault/password_hash.h"

#include <memory>

#include <fmt/core.h>

#include "app/logger.h"
#include "core/thread_group.h"
#include "crypto/aead.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"

namespace quillon::vault {

namespace {

constexpr size_t kKeySaltLen = 32;

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, "vault", message); }

}  // namespace

core::Result<VaultMaterial> vault_create_material(std::string_view password) {
  auto phc = crypto::argon2id_phc_hash(password);
  if (!phc) return core::err(phc.error());
  crypto::Bytes salt = crypto::random_bytes(kKeySaltLen);
  return VaultMaterial{std::move(*phc), crypto::base64_encode(salt)};
}

bool password_hash_needs_upgrade(std::string_view phc) {
  auto info = crypto::argon2_phc_parse(phc);
  if (!info) return true;
  return info->params.memory_kib < crypto::kStrongArgon2.memory_kib ||
         info->params.iterations < crypto::kStrongArgon2.iterations;
}

void vault_password_hash_upgrade(std::string& password) {
  crypto::WipeOnExit wipe_password(password);
  auto phc = crypto::argon2id_phc_hash(password);
  if (!phc) {
    log(app::LogLevel::Warn, "password-hash upgrade: re-hash failed: " + phc.error());
    return;
  }
  auto lock = vault_config_lock();
  auto config = vault_config_load();
  if (!config) {
    log(app::LogLevel::Warn, "password-hash upgrade: config reload failed: " + config.error());
    return;
  }
  if (vault_stored_epoch().twofa) return;
  if (config->password_hash && !password_hash_needs_upgrade(*config->password_hash)) return;
  if (!config->password_hash && !config->salt) return;
  config->password_hash = std::move(*phc);
  if (auto st = vault_config_save(*config); !st) {
    log(app::LogLevel::Warn, "password-hash upgrade: save failed: " + st.error());
    return;
  }
  const auto& p = crypto::kStrongArgon2;
  log(app::LogLevel::Info, fmt::format("password-hash upgraded to strong Argon2id params (m={} KiB, t={}, p={})",
                                       p.memory_kib, p.iterations, p.lanes));
}

core::ThreadGroup& vault_password_hash_upgrade_threads() {
  // Never destroyed: an upgrade may still run while the process exits.
  static auto* g = new core::ThreadGroup("vault-hash-upgrade");
  return *g;
}

void vault_password_hash_upgrade_start(std::string_view password) {
  // One copy, shared with the thread, wiped by whoever ends with it.
  auto copy = std::make_shared<std::string>(password);
  auto body = [copy] { vault_password_hash_upgrade(*copy); };
  if (auto st = vault_password_hash_upgrade_threads().spawn(std::move(body)); !st) {
    crypto::wipe(*copy);
    log(app::LogLevel::Warn, "password-hash upgrade: thread spawn failed: " + st.error());
  }
}

}  // namespace quillon::vault
