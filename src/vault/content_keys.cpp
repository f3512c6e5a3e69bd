#include "vault/content_keys.h"

#include <fmt/core.h>

#include "app/logger.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "crypto/uuid.h"
#include "sync/utc_stamp.h"
#include "vault/notes_walks.h"
#include "vault/vault_session.h"
#include "zcrypt/key_slot.h"

namespace quillon::vault {

namespace {

constexpr std::string_view kTarget = "vault/2fa";
constexpr std::string_view kContentKeyPrefix = "dek:";
constexpr std::string_view kNotesKeyPrefix = "nk:";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTarget, message); }

void pass_failed(const std::string& error) {
  log(app::LogLevel::Error,
      "content-key unlock pass failed (vault stays unlocked; notes fall back to vault-key encryption): " + error);
}

void wipe_all(std::vector<UnwrappedKey>& keys) {
  for (auto& k : keys) crypto::wipe(k.key);
}

// The key of one record under a vault key; none when it does not unwrap.
std::optional<crypto::Key32> unwrap(const ContentKey& r, const crypto::Key32& vault_key) {
  auto nonce = crypto::base64_decode(r.wrapNonce);
  auto wrapped = crypto::base64_decode(r.wrappedKey);
  if (!nonce || !wrapped) return std::nullopt;
  auto key = crypto::wrapped_key_open(*wrapped, *nonce, vault_key);
  if (!key) return std::nullopt;
  return *key;
}

// A record of `key` wrapped under the vault key.
core::Result<ContentKey> wrap_record(const std::string& key_id, const crypto::Key32& key,
                                     const crypto::Key32& vault_key, uint32_t epoch) {
  auto sealed = crypto::key_seal32(key, vault_key);
  if (!sealed) return core::err(sealed.error());
  return ContentKey{key_id, crypto::base64_encode(sealed->nonce), crypto::base64_encode(sealed->ciphertext), epoch,
                    sync::utc_stamp_now()};
}

// A new content key wrapped under the vault key, with its plain key.
core::Result<std::pair<ContentKey, crypto::Key32>> create_content_key(const crypto::Key32& vault_key) {
  crypto::Key32 key = crypto::random_key_32();
  auto record = wrap_record(content_key_id_new(), key, vault_key, vault_session_epoch().epoch);
  if (!record) {
    crypto::wipe(key);
    return core::err(record.error());
  }
  return std::pair{std::move(*record), key};
}

bool has_record(const VaultConfig& c, std::string_view key_id) {
  for (const auto& r : c.contentKeys)
    if (r.keyId == key_id) return true;
  return false;
}

// Steps 1 to 3 of the pass: load, bootstrap, notes-key wrap; the config as
// it stands afterwards, or the pass failure's text.
core::Result<VaultConfig> prepare_records(const crypto::Key32& vault_key) {
  auto lock = vault_config_lock();
  auto config = vault_config_load();
  if (!config) return config;

  bool has_dek = false;
  for (const auto& r : config->contentKeys) has_dek = has_dek || r.keyId.starts_with(kContentKeyPrefix);
  if (!has_dek) {
    auto created = create_content_key(vault_key);
    if (!created) return core::err(created.error());
    crypto::wipe(created->second);
    config->contentKeys.push_back(created->first);
    if (auto st = vault_config_save(*config); !st) return core::err(st.error());
    log(app::LogLevel::Info, "content keys: bootstrapped " + created->first.keyId);
  }

  auto notes_key_id = zcrypt::zcrypt_key_id();
  auto notes_key = zcrypt::zcrypt_key();
  if (notes_key_id && notes_key && !has_record(*config, *notes_key_id)) {
    auto record = wrap_record(*notes_key_id, *notes_key, vault_key, vault_session_epoch().epoch);
    if (!record) {
      log(app::LogLevel::Warn, "notes-key wrap failed (retried next unlock): " + record.error());
    } else {
      config->contentKeys.push_back(*record);
      if (auto st = vault_config_save(*config); !st) {
        crypto::wipe(*notes_key);
        return core::err(st.error());
      }
      log(app::LogLevel::Info, "content keys: added notes-key wrap " + *notes_key_id);
    }
  }
  if (notes_key) crypto::wipe(*notes_key);
  return config;
}

}  // namespace

std::string content_key_id_new() { return std::string(kContentKeyPrefix) + crypto::new_uuid_v4(); }

UnwrapResult content_keys_unwrap_all(const std::vector<ContentKey>& records, const crypto::Key32& vault_key) {
  UnwrapResult out;
  for (const auto& r : records) {
    if (auto key = unwrap(r, vault_key)) {
      out.keys.push_back({r.keyId, *key});
      crypto::wipe(*key);
      continue;
    }
    ++out.failed;
    log(app::LogLevel::Warn, fmt::format("content key '{}' (epoch {}) does not unwrap under the session vault key \u2014 "
                                         "items stamped with it are unreadable until a ceremony/recovery re-wraps it",
                                         r.keyId, r.epoch));
  }
  return out;
}

std::optional<std::string> content_key_pick_current(const std::vector<UnwrappedKey>& keys,
                                                    const std::vector<ContentKey>& records) {
  auto created_at = [&](const std::string& id) -> std::string {
    for (const auto& r : records)
      if (r.keyId == id) return r.createdAt;
    return "";
  };
  std::optional<std::pair<std::string, std::string>> best;  // (createdAt, keyId)
  for (const auto& k : keys) {
    if (k.key_id.starts_with(kNotesKeyPrefix)) continue;
    std::pair<std::string, std::string> candidate{created_at(k.key_id), k.key_id};
    if (!best || *best <= candidate) best = std::move(candidate);
  }
  if (!best) return std::nullopt;
  return best->second;
}

bool content_key_cache_install(std::vector<UnwrappedKey>& keys, std::optional<std::string> current_id) {
  std::vector<std::pair<std::string, crypto::Key32>> plain;
  plain.reserve(keys.size());
  for (auto& k : keys) plain.emplace_back(k.key_id, k.key);
  wipe_all(keys);
  return vault_session_cache_install(plain, std::move(current_id));
}

void content_key_cache_reload() {
  auto vault_key = vault_unlocked_key();
  if (!vault_key) return;
  crypto::WipeOnExit wipe_key(*vault_key);
  auto config = vault_config_load();
  if (!config) return;
  auto unwrapped = content_keys_unwrap_all(config->contentKeys, *vault_key);
  auto current = content_key_pick_current(unwrapped.keys, config->contentKeys);
  content_key_cache_install(unwrapped.keys, std::move(current));
}

std::optional<std::pair<std::string, crypto::Key32>> content_key_current() {
  auto id = vault_session_current_content_key_id();
  if (!id) return std::nullopt;
  auto key = vault_session_cached_key(*id);
  if (!key) return std::nullopt;
  return std::pair{*id, *key};
}

std::optional<SealingKey> vault_sealing_key() {
  if (auto current = content_key_current()) return SealingKey{current->second, current->first};
  auto vault_key = vault_unlocked_key();
  if (!vault_key) return std::nullopt;
  return SealingKey{*vault_key, std::nullopt};
}

RewrapCounts content_keys_rewrap(std::vector<ContentKey>& records, const crypto::Key32& old_key,
                                 const crypto::Key32& new_key, uint32_t epoch) {
  RewrapCounts counts;
  for (auto& r : records) {
    if (!crypto::base64_decode(r.wrapNonce) || !crypto::base64_decode(r.wrappedKey)) {
      ++counts.failed;
      continue;
    }
    if (auto current = unwrap(r, new_key)) {
      crypto::wipe(*current);
      continue;
    }
    auto key = unwrap(r, old_key);
    if (!key) {
      ++counts.failed;
      log(app::LogLevel::Warn, "ceremony: content key '" + r.keyId +
                                   "' unwraps under neither old nor new vault key \u2014 left as-is");
      continue;
    }
    auto record = wrap_record(r.keyId, *key, new_key, epoch);
    crypto::wipe(*key);
    if (!record) {
      ++counts.failed;
      continue;
    }
    r = std::move(*record);
    ++counts.rewrapped;
  }
  return counts;
}

core::Result<RotateReport> content_key_rotate() {
  auto vault_key = vault_unlocked_key();
  if (!vault_key) return core::err("Vault is locked");
  crypto::WipeOnExit wipe_vault_key(*vault_key);
  std::pair<ContentKey, crypto::Key32> created;
  {
    auto lock = vault_config_lock();
    auto config = vault_config_load();
    if (!config) return core::err(config.error());
    auto made = create_content_key(*vault_key);
    if (!made) return core::err(made.error());
    created = std::move(*made);
    config->contentKeys.push_back(created.first);
    if (auto st = vault_config_save(*config); !st) {
      crypto::wipe(created.second);
      return core::err(st.error());
    }
  }
  crypto::WipeOnExit wipe_new_key(created.second);
  content_key_cache_reload();

  RotateReport report;
  report.new_key_id = created.first.keyId;
  if (auto walks = notes_walks(); walks.rekey_all) {
    RekeyRequest req{RekeyMode::Rotate, *vault_key, std::nullopt, created.second, report.new_key_id};
    auto counts = walks.rekey_all(req);
    crypto::wipe(req.vault_key);
    crypto::wipe(req.new_key);
    if (!counts) return core::err(counts.error());
    report.notes_rotated = counts->notes;
    report.folders_rotated = counts->folders;
    report.already_current = counts->already_current;
    report.failed = counts->failed;
  }
  log(app::LogLevel::Info,
      fmt::format("content key ROTATED to {}: {} note(s) + {} folder(s) re-encrypted, {} already current, {} failed",
                  report.new_key_id, report.notes_rotated, report.folders_rotated, report.already_current,
                  report.failed));
  return report;
}

void content_keys_unlock_pass() {
  auto vault_key = vault_unlocked_key();
  if (!vault_key) return;
  crypto::WipeOnExit wipe_key(*vault_key);

  auto config = prepare_records(*vault_key);
  if (!config) {
    pass_failed(config.error());
    return;
  }

  auto unwrapped = content_keys_unwrap_all(config->contentKeys, *vault_key);
  if (unwrapped.failed > 0)
    log(app::LogLevel::Warn, fmt::format("content keys: {} of {} failed to unwrap this session", unwrapped.failed,
                                         config->contentKeys.size()));
  auto current_id = content_key_pick_current(unwrapped.keys, config->contentKeys);
  content_key_cache_install(unwrapped.keys, current_id);

  NotesWalks walks = notes_walks();
  if (auto current = content_key_current(); current && walks.rekey_all) {
    RekeyRequest req{RekeyMode::Migrate, *vault_key, std::nullopt, current->second, current->first};
    crypto::wipe(current->second);
    auto counts = walks.rekey_all(req);
    crypto::wipe(req.vault_key);
    crypto::wipe(req.new_key);
    if (!counts) {
      pass_failed(counts.error());
      return;
    }
    if (counts->notes + counts->folders > 0)
      log(app::LogLevel::Info, fmt::format("content keys: migrated {} note(s) + {} folder(s) onto {} ({} failed)",
                                           counts->notes, counts->folders, current->first, counts->failed));
  }
  if (walks.fold_locked_extras) {
    if (auto st = walks.fold_locked_extras(*vault_key); !st)
      log(app::LogLevel::Warn, "locked-extras fold pass failed: " + st.error());
  }
}

}  // namespace quillon::vault
