#include "vault/storage/vault_data.h"

#include <algorithm>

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
  // The texts are moved out of the tree, which is this function's own: the
  // ciphertext of a large vault is megabytes long.
  auto take_text = [](std::string& out, const JsonValue& f) -> JsonStatus {
    if (!f.is_string()) return core::json_invalid_type(f, "a string");
    out = std::move(const_cast<JsonValue&>(f).text);
    return {};
  };
  auto s = core::json_read_record(*v, JsonForm::Text, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return take_text(d.nonce, f);
      case 1: return take_text(d.ciphertext, f);
      case 2: return take_text(d.salt, f);
      case 3: return core::json_store(d.epoch, core::json_u32(f));
      default: return core::json_store(d.twofa, core::json_bool(f));
    }
  });
  if (!s) return core::err(core::json_error_text(s.error(), text));
  return d;
}

std::string encrypted_vault_data_to_json(const EncryptedVaultData& d) {
  // The writer's pretty form, member by member. Base64 texts need no
  // escaping, so the megabytes of a large vault's ciphertext are copied
  // whole; any other text goes through the writer.
  auto quoted = [](std::string& out, std::string_view text) {
    bool plain = std::all_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\' && static_cast<unsigned char>(c) < 0x80;
    });
    if (plain) {
      out += '"';
      out += text;
      out += '"';
    } else {
      core::JsonWriter w(out, false);
      w.string(text);
    }
  };
  std::string out;
  out.reserve(d.nonce.size() + d.ciphertext.size() + d.salt.size() + 96);
  out += "{\n  \"nonce\": ";
  quoted(out, d.nonce);
  out += ",\n  \"ciphertext\": ";
  quoted(out, d.ciphertext);
  out += ",\n  \"salt\": ";
  quoted(out, d.salt);
  out += ",\n  \"epoch\": " + std::to_string(d.epoch);
  out += d.twofa ? ",\n  \"twofa\": true\n}" : ",\n  \"twofa\": false\n}";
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

namespace {

// Seals the entries' JSON (wiping it) and writes vault.json.
core::Status save_plaintext(std::string& plain, const crypto::Key32& key, uint32_t epoch, bool twofa) {
  auto sealed = crypto::aes_gcm_seal(crypto::as_bytes(plain), key);
  crypto::wipe(plain);
  if (!sealed) return core::err(sealed.error());
  auto kept_salt = vault_session_salt();
  crypto::Bytes salt = kept_salt ? std::move(*kept_salt) : crypto::random_bytes(32);
  EncryptedVaultData d{crypto::base64_encode(sealed->nonce), crypto::base64_encode(sealed->ciphertext),
                       crypto::base64_encode(salt), epoch, twofa};
  std::string text = encrypted_vault_data_to_json(d);
  auto lock = vault_file_lock();
  auto path = vault_data_path();
  if (!path) return core::err(path.error());
  if (auto st = core::env().write_file_atomic(*path, text); !st) return core::err("Write error: " + st.error());
  return {};
}

}  // namespace

core::Status vault_data_save(const std::vector<VaultEntry>& entries, const crypto::Key32& key, uint32_t epoch,
                             bool twofa) {
  auto plain = vault_entries_to_json(entries);
  if (!plain) return core::err("Serialize error: " + plain.error());
  return save_plaintext(*plain, key, epoch, twofa);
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
  crypto::wipe(d->ciphertext);
  auto plain = crypto::aes_gcm_open(*ciphertext, *nonce, key);
  crypto::wipe(*ciphertext);
  if (!plain) return core::err(plain.error());
  auto entries = vault_entries_from_json(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  crypto::wipe(*plain);
  if (!entries) return core::err("Parse entries error: " + entries.error());
  return entries;
}

core::Status vault_save_current() {
  auto key = vault_unlocked_key();
  if (!key) return core::err("Vault is locked");
  crypto::WipeOnExit wipe_key(*key);
  SessionEpoch e = vault_session_epoch();
  auto plain = vault_session_entries_json();
  if (!plain) return core::err("Serialize error: " + plain.error());
  if (auto st = save_plaintext(*plain, *key, e.epoch, e.twofa); !st) return st;
  vault_sync_mark_pending_if_enabled(sync::SyncFileType::Vault);
  return {};
}

}  // namespace quillon::vault
