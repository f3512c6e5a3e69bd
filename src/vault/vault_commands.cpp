#include "vault/vault_commands.h"

#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/env.h"
#include "core/json_writer.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"
#include "crypto/uuid.h"
#include "sync/cloud_vault_exists.h"
#include "sync/utc_stamp.h"
#include "vault/content_keys.h"
#include "vault/password_hash.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"
#include "vault/storage/vault_paths.h"
#include "vault/vault_session.h"

namespace quillon::vault {

namespace {

constexpr std::string_view kCloudVaultExists =
    "CLOUD_VAULT_EXISTS: A vault for this account already exists in the cloud. Sync first to download it \u2014 "
    "creating a new vault here would replace it everywhere.";

// The entry commands' common checks after the gate: the idle lock, then the
// use counted as activity.
core::Status entries_ready() {
  if (!vault_auto_lock_check()) return core::err(std::string(kVaultIsLocked));
  vault_session_touch();
  return {};
}

// Puts the changed list back into the session it came from and saves it.
core::Status replace_and_save(uint64_t generation, std::vector<VaultEntry> entries) {
  if (!vault_session_replace_entries_if(generation, std::move(entries))) return core::err(std::string(kVaultIsLocked));
  return vault_save_current();
}

bool abbreviation_taken(const std::vector<VaultEntry>& entries, const std::string& abbreviation,
                        const std::string& except_id) {
  for (const auto& e : entries)
    if (e.id != except_id && e.abbreviation == abbreviation) return true;
  return false;
}

}  // namespace

VaultStatus vault_get_status(bool signed_in) {
  VaultStatus st;
  if (!signed_in) return st;
  StoredEpoch stored = vault_stored_epoch();
  if (auto config = vault_config_load()) {
    st.has_yubikey_wraps = !config->yubikeyWraps.empty() || !config->pivWraps.empty();
    st.yubikey_wrap_count = config->yubikeyWraps.size() + config->pivWraps.size();
    st.has_password = config->password_hash.has_value() || stored.twofa;
    for (const auto& w : config->yubikeyWraps)
      if (w.epoch != stored.epoch) st.stale_wrap_labels.push_back(w.label);
    for (const auto& w : config->pivWraps)
      if (w.epoch != stored.epoch) st.stale_wrap_labels.push_back(w.label);
  }
  st.yubikey_awaiting_tap = yubikey_awaiting_tap().load();
  st.exists = vault_config_exists();
  st.unlocked = vault_auto_lock_check();
  st.entry_count = vault_auto_lock_check() ? vault_entries_snapshot().size() : 0;
  st.lock_timeout_secs = vault_session_lock_timeout_secs();
  st.cloud_vault_exists = sync::cloud_vault_exists_cached();
  st.twofa_enabled = stored.twofa;
  st.yubikey_present = false;
  return st;
}

core::JsonText vault_get_status_reply() {
  return core::JsonText{vault_status_json(vault_get_status(auth::session_verified_recently()))};
}

std::string vault_status_json(const VaultStatus& s) {
  std::string out;
  core::JsonWriter w(out, false);
  w.begin_object();
  w.member("exists", s.exists);
  w.member("unlocked", s.unlocked);
  w.key("entry_count");
  w.uint(s.entry_count);
  w.key("lock_timeout_secs");
  w.uint(s.lock_timeout_secs);
  w.member("has_yubikey_wraps", s.has_yubikey_wraps);
  w.member("has_password", s.has_password);
  w.member("yubikey_present", s.yubikey_present);
  w.member("yubikey_awaiting_tap", s.yubikey_awaiting_tap);
  w.key("yubikey_wrap_count");
  w.uint(s.yubikey_wrap_count);
  w.member("cloud_vault_exists", s.cloud_vault_exists);
  w.member("twofa_enabled", s.twofa_enabled);
  w.key("stale_wrap_labels");
  w.begin_array();
  for (const auto& l : s.stale_wrap_labels) w.string(l);
  w.end_array();
  w.end_object();
  return out;
}

core::Status vault_create(const std::string& password, std::optional<bool> force) {
  auto lock = vault_config_lock();
  if (vault_config_exists()) return core::err("Vault already exists");
  if (!force.value_or(false) && sync::cloud_vault_exists_cached()) {
    app::session_log_line(app::LogLevel::Warn, "vault",
                          "create_vault refused: cloud metadata reports an existing vault (pass force to override)");
    return core::err(std::string(kCloudVaultExists));
  }
  auto config_path = vault_config_path();
  if (!config_path) return core::err(config_path.error());
  // Entries without their key record: a new vault would write an empty list
  // over them.
  if (auto data_path = vault_data_path(); data_path && core::env().exists(*data_path))
    return core::err("Vault already exists: vault.json is here but vault_config.json is missing \u2014 sync to "
                     "restore it, or reset the vault");

  auto material = vault_create_material(password);
  if (!material) return core::err(material.error());
  VaultConfig config;
  config.createdAt = sync::utc_stamp_now();
  config.version = 2;
  config.password_hash = material->password_hash;
  config.salt = material->salt;
  if (auto st = core::env().write_file_atomic(*config_path, vault_config_to_json(config)); !st)
    return core::err("Write error: " + st.error());

  auto finish = [&]() -> core::Status {
    auto salt = crypto::base64_decode(material->salt);
    if (!salt) return core::err(salt.error());
    auto key = crypto::argon2id_derive_key(crypto::as_bytes(password), *salt);
    if (!key) return core::err(key.error());
    crypto::WipeOnExit wipe_key(*key);
    return vault_data_save({}, *key, 0, false);
  };
  auto st = finish();
  // A key record without its vault.json would read as a vault that cannot be
  // unlocked: a failed create leaves no vault behind.
  if (!st) (void)core::env().remove_file(*config_path);
  return st;
}

core::Result<core::JsonText> vault_unlock(const std::string& password) {
  return vault_unlock_derived(password, crypto::argon2id_derive_key);
}

core::Result<core::JsonText> vault_unlock_derived(const std::string& password, VaultKeyDerivation derive) {
  // vault.json is read once: its mode here, its entries after the key.
  VaultDataFile data = vault_data_read();
  StoredEpoch stored = data.stored();
  if (stored.twofa)
    return core::err("Two-factor unlock is enabled: this vault requires your YubiKey tap AND the master password. "
                     "Insert an enrolled YubiKey to unlock.");
  auto config = vault_config_load();
  if (!config) return core::err(config.error());
  if (!config->salt) {
    if (!config->password_hash) return core::err("Vault has no password \u2014 use YubiKey to unlock");
    return core::err("Vault config missing salt");
  }
  auto data_path = vault_data_path();
  if (!data_path) return core::err(data_path.error());
  if (!data.present && !data.read_error)
    return core::err("Vault data hasn't been downloaded yet \u2014 sync first, then unlock");
  // A file that cannot be read (its permissions, an I/O error) is no sign of
  // corruption: say so, whatever the password.
  if (data.read_error) {
    app::session_log_line(app::LogLevel::Error, "vault", "vault.json cannot be read: " + *data.read_error);
    return core::err("The vault data file cannot be read (" + *data.read_error +
                     "). Check that this user may read " + data_path->string() + ", then unlock again.");
  }

  auto salt = crypto::base64_decode(*config->salt);
  if (!salt) return core::err(salt.error());
  auto key = derive(crypto::as_bytes(password), *salt);
  if (!key) return core::err(key.error());
  crypto::WipeOnExit wipe_key(*key);

  auto entries = vault_data_open(data, *key);
  if (!entries) {
    if (config->password_hash && crypto::argon2_phc_verify(password, *config->password_hash))
      return core::err("Vault data could not be decrypted (the password is correct \u2014 the data file may be "
                       "corrupt): " +
                       entries.error());
    return core::err("Invalid password");
  }
  std::string reply = vault_entries_display_json(*entries);
  if (auto st = vault_session_open_password(*key, std::move(*salt), std::move(*entries), stored.epoch); !st)
    return core::err(st.error());

  content_keys_unlock_pass();
  if (!config->password_hash || password_hash_needs_upgrade(*config->password_hash))
    vault_password_hash_upgrade_start(password);
  return core::JsonText{std::move(reply)};
}

void vault_lock() { vault_lock_session(); }

core::Status vault_reset() {
  auto config_path = vault_config_path();
  if (!config_path) return core::err(config_path.error());
  auto data_path = vault_data_path();
  if (!data_path) return core::err(data_path.error());
  vault_lock_session();
  auto config_lock = vault_config_lock();
  auto file_lock = vault_file_lock();
  core::Env& env = core::env();
  if (env.exists(*config_path))
    if (auto st = env.remove_file(*config_path); !st) return core::err("Delete config error: " + st.error());
  if (env.exists(*data_path))
    if (auto st = env.remove_file(*data_path); !st) return core::err("Delete data error: " + st.error());
  return {};
}

core::Result<core::JsonText> vault_get_all_entries() {
  if (auto st = entries_ready(); !st) return core::err(st.error());
  return core::JsonText{vault_entries_display_json(vault_entries_snapshot())};
}

core::Result<core::JsonText> vault_create_entry(const VaultEntryCreate& c) {
  if (auto st = entries_ready(); !st) return core::err(st.error());
  auto lock = vault_entries_lock();
  auto snap = vault_entries_snapshot_tagged();
  if (abbreviation_taken(snap.entries, c.abbreviation, "")) return core::err("Abbreviation already exists");
  VaultEntry e = password_record_new(c, crypto::new_uuid_v4(), sync::utc_stamp_now());
  std::string reply = vault_entry_display_json(e);
  snap.entries.push_back(std::move(e));
  if (auto st = replace_and_save(snap.generation, std::move(snap.entries)); !st) return core::err(st.error());
  return core::JsonText{std::move(reply)};
}

core::Result<core::JsonText> vault_update_entry(const std::string& id, const VaultEntryUpdate& u) {
  if (auto st = entries_ready(); !st) return core::err(st.error());
  auto lock = vault_entries_lock();
  auto snap = vault_entries_snapshot_tagged();
  auto it = std::find_if(snap.entries.begin(), snap.entries.end(), [&](const VaultEntry& e) { return e.id == id; });
  if (it == snap.entries.end()) return core::err("Entry not found");
  if (u.abbreviation && abbreviation_taken(snap.entries, *u.abbreviation, id))
    return core::err("Abbreviation already exists");
  VaultEntry& e = *it;
  password_record_apply(e, u, sync::utc_stamp_now());
  std::string reply = vault_entry_display_json(e);
  if (auto st = replace_and_save(snap.generation, std::move(snap.entries)); !st) return core::err(st.error());
  return core::JsonText{std::move(reply)};
}

core::Status vault_delete_entry(const std::string& id) {
  if (auto st = entries_ready(); !st) return st;
  auto lock = vault_entries_lock();
  auto snap = vault_entries_snapshot_tagged();
  size_t before = snap.entries.size();
  std::erase_if(snap.entries, [&](const VaultEntry& e) { return e.id == id; });
  if (snap.entries.size() == before) return core::err("Entry not found");
  return replace_and_save(snap.generation, std::move(snap.entries));
}

}  // namespace quillon::vault
