// vault.json: the sealed envelope around an account's entry list. Members,
// in the order written (two-space pretty JSON, no final line break):
//
//   nonce       text, required   base64 of the 12-byte AES-GCM nonce
//   ciphertext  text, required   base64 of the AES-256-GCM ciphertext of the
//                                entries' compact JSON array, tag appended,
//                                under the vault key, no associated data
//   salt        text, required   base64 of the salt the unlocked session holds
//                                (a password unlock's), else of 32 fresh
//                                random bytes; readers require it and do not
//                                use it
//   epoch       u32, optional (missing = 0)  epoch of the sealing key
//   twofa       bool, optional (missing = false)  two-factor mode is on
//
// Every write replaces the whole file atomically (0600, a new nonce each
// time) while holding vault_file_lock, which the sync's own writes of
// vault.json take too. An unreadable file stays where it is.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "crypto/bytes.h"
#include "vault/storage/vault_entry.h"

namespace quillon::vault {

struct EncryptedVaultData {
  std::string nonce;
  std::string ciphertext;
  std::string salt;
  uint32_t epoch = 0;
  bool twofa = false;
};

// The error is the reader's message with its position.
core::Result<EncryptedVaultData> encrypted_vault_data_from_json_str(std::string_view text);
std::string encrypted_vault_data_to_json(const EncryptedVaultData& data);

// (epoch, twofa) of the stored file; (0, false) when the folder cannot be
// resolved or the file is missing, unreadable or unparsable. Never an error.
struct StoredEpoch {
  uint32_t epoch = 0;
  bool twofa = false;
};
StoredEpoch vault_stored_epoch();

// vault.json read and parsed once, for an unlock that needs both its
// (epoch, twofa) and its entries. `path_error` or `read_error` when the
// file could not be read (each answered by vault_data_open as
// vault_data_load answers it); `present` false when it is missing;
// otherwise the envelope, or the reader's message in `parse_error`.
struct VaultDataFile {
  std::optional<std::string> path_error, read_error;
  bool present = false;
  std::optional<EncryptedVaultData> envelope;
  std::string parse_error;
  // As vault_stored_epoch() answers for this file.
  StoredEpoch stored() const;
};
VaultDataFile vault_data_read();
// vault_data_load on a file already read (its ciphertext is wiped).
core::Result<std::vector<VaultEntry>> vault_data_open(VaultDataFile& file, const crypto::Key32& key);

// Serialises every write of vault.json.
std::unique_lock<std::mutex> vault_file_lock();

// The text of vault.json sealing the entries under the key (a new nonce).
// Errors: "Serialize error: <reason>", the cipher's.
core::Result<std::string> vault_entry_serialize(const std::vector<VaultEntry>& entries, const crypto::Key32& key,
                                                uint32_t epoch, bool twofa);
// Seals the entries under the key and writes vault.json. Errors:
// "Serialize error: <reason>", the cipher's, the path's, "Write error:
// <reason>". The caller records the pending sync change after a success.
core::Status vault_data_save(const std::vector<VaultEntry>& entries, const crypto::Key32& key, uint32_t epoch,
                             bool twofa);
// The entries under the key; an empty list when the file does not exist.
// Errors: the path's, "Read data error: <reason>", "Parse data error:
// <reason>", the base64 decoder's, "Decryption error: ...", "Parse entries
// error: <reason>".
core::Result<std::vector<VaultEntry>> vault_data_load(const crypto::Key32& key);

// Saves the session's entries under its key, epoch and mode, then records the
// pending sync change of vault.json. Error "Vault is locked" without a key.
core::Status vault_save_current();

}  // namespace quillon::vault
