#include "vault/storage/vault_data.h"

#include "core/env.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "vault/storage/vault_paths.h"
#include "vault/vault_session.h"
#include "vault/vault_sync.h"

namespace quillon::vault {

using core::JsonForm;
using core::JsonStatus;
using core::JsonValue;

core::Result<EncryptedVaultData> encrypted_vault_data_from_json_str(std::string_view text) {
  auto v = core::parse_json(text, JsonForm::Text);
  if (!v) return core::err(core::json_error_text(v.error(), text));
  static constexpr std::string_view kFields[] = {"nonce", "ciphertext", "salt", "epoch", "twofa"};
  static const core::JsonRecordShape kShape{"struct EncryptedVaultData", kFields, 0b00111};
  EncryptedVaultData d;
  auto s = core::json_read_record(*v, JsonForm::Text, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(d.nonce, core::json_string(f));
      case 1: return core::json_store(d.ciphertext, core::json_string(f));
      case 2: return core::json_store(d.salt, core::json_string(f));
      case 3: return core::json_store(d.epoch, core::json_u32(f));
      default: return core::json_store(d.twofa, core::json_bool(f));
    }
  });
  if (!s) return core::err(core::json_error_text(s.error(), text));
  return d;
}

std::string encrypted_vault_data_to_json(const EncryptedVaultData& d) {
  std::string out;
  core::JsonWriter w(out, true);
  w.begin_object();
  w.member("nonce", d.nonce);
  w.member("ciphertext", d.ciphertext);
  w.member("salt", d.salt);
  w.key("epoch");
  w.uint(d.epoch);
  w.member("twofa", d.twofa);
  w.end_object();
  return out;
}

StoredEpoch vault_stored_epoch() {
  auto path = vault_data_path();
  if (!path) return {};
  auto text = core::env().read_file(*path);
  if (!text) return {};
  auto d = encrypted_vault_data_from_json_str(*text);
  if (!d) return {};
  return {d->epoch, d->twofa};
}

std::unique_lock<std::mutex> vault_file_lock() {
  static std::mutex mu;
  return std::unique_lock<std::mutex>(mu);
}

core::Status vault_data_save(const std::vector<VaultEntry>& entries, const crypto::Key32& key, uint32_t epoch,
                             bool twofa) {
  auto plain = vault_entries_to_json(entries);
  if (!plain) return core::err("Serialize error: " + plain.error());
  auto sealed = crypto::aes_gcm_seal(crypto::as_bytes(*plain), key);
  crypto::wipe(*plain);
  if (!sealed) return core::err(sealed.error());
  crypto::Bytes salt = vault_session_salt().value_or(crypto::random_bytes(32));
  EncryptedVaultData d{crypto::base64_encode(sealed->nonce), crypto::base64_encode(sealed->ciphertext),
                       crypto::base64_encode(salt), epoch, twofa};
  std::string text = encrypted_vault_data_to_json(d);
  auto lock = vault_file_lock();
  auto path = vault_data_path();
  if (!path) return core::err(path.error());
  if (auto st = core::env().write_file_atomic(*path, text); !st) return core::err("Write error: " + st.error());
  return {};
}

core::Result<std::vector<VaultEntry>> vault_data_load(const crypto::Key32& key) {
  auto path = vault_data_path();
  if (!path) return core::err(path.error());
  auto text = core::env().read_file_if_exists(*path);
  if (!text) return core::err("Read data error: " + text.error());
  if (!*text) return std::vector<VaultEntry>{};
  auto d = encrypted_vault_data_from_json_str(**text);
  if (!d) return core::err("Parse data error: " + d.error());
  auto nonce = crypto::base64_decode(d->nonce);
  if (!nonce) return core::err(nonce.error());
  auto ciphertext = crypto::base64_decode(d->ciphertext);
  if (!ciphertext) return core::err(ciphertext.error());
  auto plain = crypto::aes_gcm_open(*ciphertext, *nonce, key);
  if (!plain) return core::err(plain.error());
  std::string json = crypto::as_text(*plain);
  crypto::wipe(*plain);
  auto entries = vault_entries_from_json(json);
  crypto::wipe(json);
  if (!entries) return core::err("Parse entries error: " + entries.error());
  return entries;
}

core::Status vault_save_current() {
  auto key = vault_unlocked_key();
  if (!key) return core::err("Vault is locked");
  crypto::WipeOnExit wipe_key(*key);
  std::vector<VaultEntry> entries = vault_entries_snapshot();
  SessionEpoch e = vault_session_epoch();
  auto st = vault_data_save(entries, *key, e.epoch, e.twofa);
  for (auto& entry : entries) crypto::wipe(entry.password);
  if (!st) return st;
  vault_sync_mark_pending_if_enabled(sync::SyncFileType::Vault);
  return {};
}

}  // namespace quillon::vault
