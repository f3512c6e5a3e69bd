#include "vault/storage/vault_data.h"

#include "core/env.h"
#include "core/json_record.h"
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
using core::json_field;
using enum core::JsonPresence;

namespace {

// A text moved out of the parsed tree, which the envelope's reader owns: the
// ciphertext of a large vault is megabytes long and is not copied.
struct TakenText {
  using type = std::string;
  static JsonStatus read(std::string& out, const JsonValue& v, JsonForm) {
    if (!v.is_string()) return core::json_invalid_type(v, "a string");
    out = std::move(const_cast<JsonValue&>(v).text);
    return {};
  }
  static void write(core::JsonSink& out, const std::string& s) { out.string(s); }
};

constexpr core::JsonField<EncryptedVaultData> kEnvelopeFields[] = {
    json_field<&EncryptedVaultData::nonce, TakenText>("nonce", Required),
    json_field<&EncryptedVaultData::ciphertext, TakenText>("ciphertext", Required),
    json_field<&EncryptedVaultData::salt, TakenText>("salt", Required),
    json_field<&EncryptedVaultData::epoch>("epoch"),
    json_field<&EncryptedVaultData::twofa>("twofa"),
};
constexpr core::JsonRecordShape<EncryptedVaultData> kEnvelope{"struct EncryptedVaultData", kEnvelopeFields};

}  // namespace

core::Result<EncryptedVaultData> encrypted_vault_data_from_json_str(std::string_view text) {
  auto v = core::parse_json(text, JsonForm::Text);
  if (!v) return core::err(core::json_error_text(v.error(), text));
  auto d = core::json_read_new(*v, JsonForm::Text, kEnvelope);
  if (!d) return core::err(core::json_error_text(d.error(), text));
  return std::move(*d);
}

std::string encrypted_vault_data_to_json(const EncryptedVaultData& d) {
  std::string out;
  out.reserve(d.nonce.size() + d.ciphertext.size() + d.salt.size() + 96);
  core::JsonWriter w(out, true);
  core::json_write_record<kEnvelope>(w, d);
  return out;
}

StoredEpoch vault_stored_epoch() { return vault_data_read().stored(); }

std::unique_lock<std::mutex> vault_file_lock() {
  static std::mutex mu;
  return std::unique_lock<std::mutex>(mu);
}

namespace {

// Seals the entries' JSON (wiping it) into the text of vault.json.
core::Result<std::string> seal_plaintext(std::string& plain, const crypto::Key32& key, uint32_t epoch, bool twofa) {
  auto sealed = crypto::aes_gcm_seal(crypto::as_bytes(plain), key);
  crypto::wipe(plain);
  if (!sealed) return core::err(sealed.error());
  auto kept_salt = vault_session_salt();
  crypto::Bytes salt = kept_salt ? std::move(*kept_salt) : crypto::random_bytes(32);
  EncryptedVaultData d{crypto::base64_encode(sealed->nonce), crypto::base64_encode(sealed->ciphertext),
                       crypto::base64_encode(salt), epoch, twofa};
  return encrypted_vault_data_to_json(d);
}

// Seals the entries' JSON (wiping it) and writes vault.json.
core::Status save_plaintext(std::string& plain, const crypto::Key32& key, uint32_t epoch, bool twofa) {
  auto text = seal_plaintext(plain, key, epoch, twofa);
  if (!text) return core::err(text.error());
  auto lock = vault_file_lock();
  auto path = vault_data_path();
  if (!path) return core::err(path.error());
  if (auto st = core::env().write_file_atomic(*path, *text); !st) return core::err("Write error: " + st.error());
  return {};
}

}  // namespace

core::Result<std::string> vault_entry_serialize(const std::vector<VaultEntry>& entries, const crypto::Key32& key,
                                                uint32_t epoch, bool twofa) {
  auto plain = vault_entries_to_json(entries);
  if (!plain) return core::err("Serialize error: " + plain.error());
  return seal_plaintext(*plain, key, epoch, twofa);
}

core::Status vault_data_save(const std::vector<VaultEntry>& entries, const crypto::Key32& key, uint32_t epoch,
                             bool twofa) {
  auto plain = vault_entries_to_json(entries);
  if (!plain) return core::err("Serialize error: " + plain.error());
  return save_plaintext(*plain, key, epoch, twofa);
}

StoredEpoch VaultDataFile::stored() const {
  if (!envelope) return {};
  return {envelope->epoch, envelope->twofa};
}

VaultDataFile vault_data_read() {
  VaultDataFile file;
  auto path = vault_data_path();
  if (!path) {
    file.path_error = path.error();
    return file;
  }
  auto text = core::env().read_file_if_exists(*path);
  if (!text) {
    file.read_error = text.error();
    return file;
  }
  if (!*text) return file;
  file.present = true;
  auto d = encrypted_vault_data_from_json_str(**text);
  if (d) file.envelope = std::move(*d);
  else file.parse_error = d.error();
  return file;
}

core::Result<std::vector<VaultEntry>> vault_data_open(VaultDataFile& file, const crypto::Key32& key) {
  if (file.path_error) return core::err(*file.path_error);
  if (file.read_error) return core::err("Read data error: " + *file.read_error);
  if (!file.present) return std::vector<VaultEntry>{};
  if (!file.envelope) return core::err("Parse data error: " + file.parse_error);
  auto& d = *file.envelope;
  auto nonce = crypto::base64_decode(d.nonce);
  if (!nonce) return core::err(nonce.error());
  auto ciphertext = crypto::base64_decode(d.ciphertext);
  if (!ciphertext) return core::err(ciphertext.error());
  crypto::wipe(d.ciphertext);
  auto plain = crypto::aes_gcm_open(*ciphertext, *nonce, key);
  crypto::wipe(*ciphertext);
  if (!plain) return core::err(plain.error());
  auto entries = vault_entries_from_json(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  crypto::wipe(*plain);
  if (!entries) return core::err("Parse entries error: " + entries.error());
  return entries;
}

core::Result<std::vector<VaultEntry>> vault_data_load(const crypto::Key32& key) {
  auto file = vault_data_read();
  return vault_data_open(file, key);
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
