#include "vault/twofa/key_only.h"

#include <fmt/core.h>

#include "app/logger.h"
#include "crypto/aead.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"
#include "crypto/digest.h"
#include "settings/store/settings_store.h"
#include "sync/sync_file_type.h"
#include "vault/content_keys.h"
#include "vault/password_hash.h"
#include "vault/storage/vault_data.h"
#include "vault/twofa/ceremony.h"
#include "vault/twofa/task_guard.h"
#include "vault/vault_session.h"
#include "vault/vault_sync.h"
#include "vault/yubikey/enroll.h"
#include "vault/yubikey/watcher.h"
#include "vault/yubikey/wrap_commands.h"

namespace quillon::vault {

namespace {

constexpr std::string_view kPiv = "vault/piv";
constexpr std::string_view kVerifierMissing =
    "Session is missing its password verifier \u2014 lock and unlock the vault, then retry";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kPiv, message); }

// The master password leaves the config: version 2, saved.
core::Status drop_password_material(VaultConfig& config) {
  config.password_hash.reset();
  config.salt.reset();
  config.version = 2;
  return vault_config_save(config);
}

// Best effort: the setting that says the vault opens with a key.
void mark_yubikey_vault() {
  auto settings = settings::settings_current();
  if (!settings || settings->yubikeyVaultEnabled) return;
  settings->yubikeyVaultEnabled = true;
  (void)settings::settings_commit(std::move(*settings));
}

void wipe_entries(std::vector<VaultEntry>& entries) {
  for (auto& e : entries) crypto::wipe(e.password);
  entries.clear();
}

}  // namespace

core::Result<nlohmann::ordered_json> migrate_from_password_task(const yubikey::KeyBuses& keys, const std::string& label,
                                                                bool piv, yubikey::ChallengeTimings timings) {
  const uint32_t epoch = vault_stored_epoch().epoch;
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked to migrate");
  if (vault_stored_epoch().twofa)
    return core::err("2FA requires the master password \u2014 a password-less (YubiKey-only) vault is incompatible. "
                     "Disable 2FA first.");

  if (piv) {
    auto lock = vault_config_lock();
    auto config = vault_config_load();
    if (!config) return core::err(config.error());
    const uint32_t current = vault_stored_epoch().epoch;
    const PivWrap* opener = nullptr;
    for (const auto& w : config->pivWraps)
      if (w.epoch == current && !w.requiresPassword) {
        opener = &w;
        break;
      }
    if (!opener) return core::err("Enroll a YubiKey (PIV) first");
    PivWrap kept = *opener;
    if (auto st = drop_password_material(*config); !st) return core::err(st.error());
    lock.unlock();
    mark_yubikey_vault();
    log(app::LogLevel::Info, "migrated to YubiKey-only (PIV)");
    return yubikey::piv_wrap_info(kept, epoch);
  }

  auto wrap = yubikey::yubikey_hmac_enroll(keys.usb, label, std::nullopt, std::nullopt, timings);
  if (!wrap) return core::err(wrap.error());
  {
    auto lock = vault_config_lock();
    auto config = vault_config_load();
    if (!config) return core::err(config.error());
    if (auto st = drop_password_material(*config); !st) return core::err(st.error());
  }
  mark_yubikey_vault();
  return yubikey::hmac_wrap_info(*wrap, epoch);
}

core::Result<TwofaReport> retire_hmac_task(const yubikey::KeyBuses&, const yubikey::AuthProof& proof) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked to retire HMAC keys");
  auto entries_lock = vault_entries_lock();
  std::vector<VaultEntry> snapshot = vault_entries_snapshot();
  struct WipeEntries {
    std::vector<VaultEntry>& e;
    ~WipeEntries() { wipe_entries(e); }
  } wipe_snapshot{snapshot};
  auto old_key = vault_unlocked_key();
  if (!old_key) return core::err("Vault is locked");
  crypto::WipeOnExit wipe_old(*old_key);

  const StoredEpoch stored = vault_stored_epoch();
  auto config_lock = vault_config_lock();
  auto loaded = vault_config_load_with_text();
  if (!loaded) return core::err(loaded.error());
  VaultConfig& config = loaded->config;

  if (config.pivWraps.empty())
    return core::err("Enroll a YubiKey with PIV first \u2014 retiring the HMAC keys would leave nothing that unlocks "
                     "the vault");
  if (config.pivWraps.size() == 1)
    log(app::LogLevel::Warn, "retire: only ONE PIV wrap \u2014 losing that key would lock the vault (enroll a second)");

  const uint32_t epoch = stored.epoch + 1;
  crypto::Key32 new_key{};
  crypto::WipeOnExit wipe_new(new_key);
  std::optional<std::string> mixed;
  struct WipeMixed {
    std::optional<std::string>& p;
    ~WipeMixed() { wipe_password(p); }
  } wipe_mixed{mixed};
  std::optional<VaultMaterial> material;
  const bool password_mode = !stored.twofa && config.salt.has_value();

  if (stored.twofa) {
    if (proof.kind != yubikey::AuthProof::Kind::Password)
      return core::err("Retiring HMAC keys under 2FA requires the master password");
    switch (vault_session_verifier_check(proof.password)) {
      case VerifierCheck::Missing: return core::err(std::string(kVerifierMissing));
      case VerifierCheck::Mismatch: return core::err("Master password does not match");
      case VerifierCheck::Match: break;
    }
    new_key = crypto::random_key_32();
    mixed = proof.password;
  } else if (!password_mode) {
    new_key = crypto::random_key_32();
  } else {
    if (proof.kind != yubikey::AuthProof::Kind::Password)
      return core::err("Retiring HMAC keys requires the master password");
    auto salt = crypto::base64_decode(*config.salt);
    if (!salt) return core::err(salt.error());
    auto derived = crypto::argon2id_derive_key(crypto::as_bytes(proof.password), *salt);
    if (!derived) return core::err(derived.error());
    const bool same = crypto::equal_in_constant_time(*derived, *old_key);
    crypto::wipe(*derived);
    if (!same) return core::err("Master password does not match");
    auto made = vault_create_material(proof.password);
    if (!made) return core::err(made.error());
    material = std::move(*made);
    auto new_salt = crypto::base64_decode(material->salt);
    if (!new_salt) return core::err(new_salt.error());
    auto key = crypto::argon2id_derive_key(crypto::as_bytes(proof.password), *new_salt);
    if (!key) return core::err(key.error());
    new_key = *key;
    crypto::wipe(*key);
  }

  RewrapLabels labels = piv_wraps_rewrap_all(config.pivWraps, new_key, mixed, epoch);
  if (labels.remade.empty())
    return core::err("No PIV wrap could be re-wrapped (failures: " + join_labels(labels.failed) +
                     ") \u2014 nothing changed");
  config.version = 2;
  if (auto st = vault_config_save(config); !st) return core::err(st.error());
  if (auto st = vault_data_save(snapshot, new_key, epoch, stored.twofa); !st) {
    ceremony_config_restore(loaded->text, kPiv);
    return core::err(st.error());
  }
  vault_sync_mark_pending_if_enabled(sync::SyncFileType::Vault);
  {
    crypto::Key32 held = new_key;
    if (auto st = vault_session_reinstall(held, epoch, stored.twofa); !st)
      log(app::LogLevel::Error, "retire: the new key could not be kept; the vault locked: " + st.error());
  }
  entries_lock.unlock();

  if (material) {
    config.salt = material->salt;
    config.password_hash = material->password_hash;
    if (auto st = vault_config_save(config); !st)
      log(app::LogLevel::Error,
          "retire: new salt save FAILED \u2014 the password won't unlock until retirement reruns; PIV still does: " +
              st.error());
  }
  ceremony_content_rekey(config, *old_key, new_key, epoch);
  config_lock.unlock();

  TwofaReport report;
  report.rewrappedLabel = join_labels(labels.remade);
  NotesReport notes = ceremony_notes_report(ceremony_notes_rekey(*old_key, new_key));
  report.notesRekeyed = notes.rekeyed;
  report.notesFailed = notes.failed;
  report.notesRekeyError = notes.error;
  if (auto rotated = content_key_rotate()) {
    report.dekRotated = true;
    report.notesRotated = rotated->notes_rotated + rotated->folders_rotated;
  } else {
    log(app::LogLevel::Error, "retire: content-key rotation failed (run Rotate content key manually): " +
                                  rotated.error());
  }
  report.staleLabels = stale_labels_collect(config, epoch);
  report.epoch = epoch;
  log(app::LogLevel::Info,
      fmt::format("HMAC RETIRED: epoch {} -> {}, {} PIV wrap(s) re-wrapped, {} failed, {} wrap(s) stale, twofa={}",
                  stored.epoch, epoch, labels.remade.size(), labels.failed.size(), report.staleLabels.size(),
                  stored.twofa ? "true" : "false"));
  return report;
}

core::Result<nlohmann::ordered_json> cmd_vault_yubikey_migrate_from_password(const yubikey::KeyBuses& keys,
                                                                             const std::string& label,
                                                                             const yubikey::AuthProof& auth,
                                                                             std::optional<bool> piv,
                                                                             yubikey::ChallengeTimings timings) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked");
  auto proved = task_guarded("Auth verify task failed: ",
                             [&] { return yubikey::vault_password_proof_verify(keys, auth, timings); });
  if (!proved) return core::err(proved.error());
  auto info = task_guarded("Task failed: ", [&] {
    return migrate_from_password_task(keys, label, piv.value_or(false), timings);
  });
  if (!info) return core::err(info.error());
  yubikey::yubikey_watcher_start();
  return info;
}

core::Result<core::JsonText> cmd_vault_retire_hmac_wraps(const yubikey::KeyBuses& keys, const yubikey::AuthProof& auth,
                                                         yubikey::ChallengeTimings timings) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked");
  auto proved = task_guarded("Auth verify task failed: ",
                             [&] { return yubikey::vault_password_proof_verify(keys, auth, timings); });
  if (!proved) return core::err(proved.error());
  auto report = task_guarded("HMAC retirement task failed: ", [&] { return retire_hmac_task(keys, auth); });
  if (!report) return core::err(report.error());
  return core::JsonText{twofa_report_to_json(*report)};
}

}  // namespace quillon::vault
