// vault_config.json: an account's key record. Its members, in the order
// written (two-space pretty JSON, no final line break; unknown members are
// dropped on reading; a repeated member, a missing required one, null where
// null does not mean none, or a number out of range makes the file
// unreadable):
//
//   VaultConfig
//     password_hash    text, optional (missing or null: none; left out when none)
//                      PHC string of the master password
//     salt             text, optional (likewise) base64 salt of the
//                      master-password vault key (32 bytes when created)
//     createdAt        text, required   RFC 3339 UTC, "+00:00"
//     version          u32, required    2 in every file written here
//     yubikeyWraps     [YubiKeyWrap], optional, always written (also [])
//     contentKeys      [ContentKey], optional, left out when empty
//     pivWraps         [PivWrap], optional, left out when empty
//   YubiKeyWrap   label, serial (u32, optional: left out when none; 0 is a
//                 value), challenge, kekSalt, wrapNonce, wrappedVaultKey,
//                 createdAt, epoch (u32, missing = 0), requiresPassword
//                 (missing = false)
//   ContentKey    keyId, wrapNonce, wrappedKey, epoch (missing = 0; written
//                 before createdAt), createdAt
//   PivWrap       label, serial (u32), slot (u8), cardPublicKey,
//                 ephemeralPublicKey, kekSalt, wrapNonce, wrappedVaultKey,
//                 createdAt, epoch (missing = 0), requiresPassword
//                 (missing = false)
//
// Nothing is cached: every load reads the disk, every save replaces the file
// atomically (0600). Every load-change-save of the file holds the one
// process-wide config lock (vault_config_lock), so two writers never lose
// each other's wrap or content key. An unreadable file stays where it is:
// every operation answers its error and nothing writes over it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_sink.h"
#include "core/result.h"

namespace quillon::vault {

struct YubiKeyWrap {
  std::string label;
  std::optional<uint32_t> serial;
  std::string challenge;
  std::string kekSalt;
  std::string wrapNonce;
  std::string wrappedVaultKey;
  std::string createdAt;
  uint32_t epoch = 0;
  bool requiresPassword = false;
  bool operator==(const YubiKeyWrap&) const = default;
};

struct ContentKey {
  std::string keyId;
  std::string wrapNonce;
  std::string wrappedKey;
  uint32_t epoch = 0;
  std::string createdAt;
  bool operator==(const ContentKey&) const = default;
};

struct PivWrap {
  std::string label;
  uint32_t serial = 0;
  uint8_t slot = 0;
  std::string cardPublicKey;
  std::string ephemeralPublicKey;
  std::string kekSalt;
  std::string wrapNonce;
  std::string wrappedVaultKey;
  std::string createdAt;
  uint32_t epoch = 0;
  bool requiresPassword = false;
  bool operator==(const PivWrap&) const = default;
};

struct VaultConfig {
  std::optional<std::string> password_hash;
  std::optional<std::string> salt;
  std::string createdAt;
  uint32_t version = 2;
  std::vector<YubiKeyWrap> yubikeyWraps;
  std::vector<ContentKey> contentKeys;
  std::vector<PivWrap> pivWraps;
  bool operator==(const VaultConfig&) const = default;
};

// The record from JSON text; the error is the reader's message with its
// position ("missing field `version` at line 4 column 1").
core::Result<VaultConfig> vault_config_from_json_str(std::string_view text);
void vault_config_write_json(core::JsonSink& out, const VaultConfig& config);
std::string vault_config_to_json(const VaultConfig& config);

// The labels of the wraps of this epoch (not stale): challenge-response
// wraps in list order, then PIV wraps.
std::vector<std::string> current_wrap_labels(const VaultConfig& config, uint32_t epoch);

// Held across every load-change-save of vault_config.json.
std::unique_lock<std::mutex> vault_config_lock();

// Errors: the path's; "Read config error: <reason>" (a missing file too);
// "Parse config error: <reader's message>".
core::Result<VaultConfig> vault_config_load();
// The record with the text it was read from (errors as vault_config_load):
// a ceremony keeps the text so that it can put the file back as it was.
struct LoadedVaultConfig {
  VaultConfig config;
  std::string text;
};
core::Result<LoadedVaultConfig> vault_config_load_with_text();
// Writes the record as it is (callers set version and createdAt), then marks
// the pending sync change when cloud sync of the vault is on. Errors: the
// path's; "Write error: <reason>".
core::Status vault_config_save(const VaultConfig& config);
// Writes an earlier text of the file back, byte for byte, and marks the
// pending sync change like a save. Errors as vault_config_save.
core::Status vault_config_write_text(std::string_view text);

}  // namespace quillon::vault
