#include "vault/twofa/twofa_switch.h"

#include <fmt/core.h>

#include "app/logger.h"
#include "crypto/aead.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"
#include "sync/sync_file_type.h"
#include "vault/content_keys.h"
#include "vault/password_hash.h"
#include "vault/storage/vault_data.h"
#include "vault/twofa/ceremony.h"
#include "vault/twofa/task_guard.h"
#include "vault/vault_session.h"
#include "vault/vault_sync.h"
#include "vault/yubikey/watcher.h"

namespace quillon::vault {

namespace {

constexpr std::string_view kTarget = "vault/2fa";
constexpr size_t kMinPasswordBytes = 4;
constexpr size_t kTwofaSaltBytes = 16;
constexpr std::string_view kVerifierMissing =
    "Session is missing its password verifier \u2014 lock and unlock the vault, then retry";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTarget, message); }

core::Status verifier_matches(const std::string& password) {
  switch (vault_session_verifier_check(password)) {
    case VerifierCheck::Missing: return core::err(std::string(kVerifierMissing));
    case VerifierCheck::Mismatch: return core::err("Master password does not match");
    case VerifierCheck::Match: break;
  }
  return {};
}

void wipe_entries(std::vector<VaultEntry>& entries) {
  for (auto& e : entries) crypto::wipe(e.password);
  entries.clear();
}

}  // namespace

core::Result<TwofaReport> twofa_enable_task(const yubikey::KeyBuses& keys, const std::string& password,
                                            yubikey::ChallengeTimings timings) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked to enable 2FA");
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
  if (stored.twofa) return core::err("2FA is already enabled");

  auto config_lock = vault_config_lock();
  auto loaded = vault_config_load_with_text();
  if (!loaded) return core::err(loaded.error());
  VaultConfig& config = loaded->config;

  if (config.yubikeyWraps.empty() && config.pivWraps.empty())
    return core::err("Enroll a YubiKey first \u2014 2FA needs at least one enrolled key");

  if (config.password_hash) {
    if (!crypto::argon2_phc_verify(password, *config.password_hash))
      return core::err("Master password does not match");
  } else {
    // A vault with no master password: the given one becomes it.
    if (password.size() < kMinPasswordBytes) return core::err("Password must be at least 4 characters");
    if (!config.salt) config.salt = crypto::base64_encode(crypto::random_bytes(kTwofaSaltBytes));
  }

  vault_session_set_verifier(password);

  std::optional<YubiKeyWrap> chosen;
  if (config.pivWraps.empty()) {
    auto pick = hmac_wrap_choose(keys.usb, config);
    if (auto* none = std::get_if<NoInsertedWrap>(&pick)) {
      if (!none->serial_read)
        return core::err("Insert an enrolled YubiKey (and make sure its serial is readable) \u2014 enabling 2FA needs "
                         "one tap on a present key");
      return core::err("No inserted YubiKey is enrolled for this vault \u2014 insert an enrolled key");
    }
    chosen = std::get<YubiKeyWrap>(std::move(pick));
  }

  crypto::Key32 new_key = crypto::random_key_32();
  crypto::WipeOnExit wipe_new(new_key);
  const uint32_t epoch = stored.epoch + 1;
  std::optional<std::string> mixed = password;
  struct WipeMixed {
    std::optional<std::string>& p;
    ~WipeMixed() { wipe_password(p); }
  } wipe_mixed{mixed};

  RewrapLabels labels = piv_wraps_rewrap_all(config.pivWraps, new_key, mixed, epoch);
  if (chosen) {
    core::Result<YubiKeyWrap> made = [&] {
      AwaitingTap waiting;
      return hmac_wrap_recreate(keys.usb, new_key, *chosen, mixed, epoch, timings);
    }();
    if (!made) return core::err(made.error());
    labels.remade.push_back(made->label);
    std::erase_if(config.yubikeyWraps, [&](const YubiKeyWrap& w) { return w.label == made->label; });
    config.yubikeyWraps.push_back(std::move(*made));
  }
  if (labels.remade.empty())
    return core::err("No key could be wrapped for the new vault key (PIV failures: " + join_labels(labels.failed) +
                     ") \u2014 nothing changed");

  TwofaReport report;
  report.rewrappedLabel = join_labels(labels.remade);
  config.version = 2;
  if (auto st = vault_config_save(config); !st) return core::err(st.error());
  if (auto st = vault_data_save(snapshot, new_key, epoch, true); !st) {
    ceremony_config_restore(loaded->text, kTarget);
    return core::err(st.error());
  }
  vault_sync_mark_pending_if_enabled(sync::SyncFileType::Vault);
  {
    crypto::Key32 held = new_key;
    if (auto st = vault_session_reinstall(held, epoch, true); !st)
      log(app::LogLevel::Error, "2FA enable: the new key could not be kept; the vault locked: " + st.error());
  }
  entries_lock.unlock();

  // The first later save writes the config without the hash; until then the
  // first two-factor unlock removes it.
  config.password_hash.reset();
  ceremony_content_rekey(config, *old_key, new_key, epoch);
  config_lock.unlock();
  NotesReport notes = ceremony_notes_report(ceremony_notes_rekey(*old_key, new_key));
  report.notesRekeyed = notes.rekeyed;
  report.notesFailed = notes.failed;
  report.notesRekeyError = notes.error;

  if (auto rotated = content_key_rotate()) {
    report.dekRotated = true;
    report.notesRotated = rotated->notes_rotated + rotated->folders_rotated;
  } else {
    log(app::LogLevel::Error, "2FA enable: content-key rotation failed (run Rotate content key manually): " +
                                  rotated.error());
  }

  report.staleLabels = stale_labels_collect(config, epoch);
  report.epoch = epoch;
  log(app::LogLevel::Info, fmt::format("2FA ENABLED: epoch {} -> {}, rewrapped {} key(s), {} wrap(s) went stale",
                                       stored.epoch, epoch, labels.remade.size(), report.staleLabels.size()));
  return report;
}

core::Result<TwofaReport> twofa_disable_task(const yubikey::KeyBuses& keys, const std::string& password,
                                             yubikey::ChallengeTimings timings) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked to disable 2FA");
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
  if (!stored.twofa) return core::err("2FA is not enabled");

  auto config_lock = vault_config_lock();
  auto loaded = vault_config_load();
  if (!loaded) return core::err(loaded.error());
  VaultConfig& config = *loaded;

  if (auto st = verifier_matches(password); !st) return core::err(st.error());
  if (!config.salt) return core::err("Vault config missing key salt \u2014 cannot re-key back to password mode");

  auto salt = crypto::base64_decode(*config.salt);
  if (!salt) return core::err(salt.error());
  auto derived = crypto::argon2id_derive_key(crypto::as_bytes(password), *salt);
  if (!derived) return core::err(derived.error());
  crypto::Key32 new_key = *derived;
  crypto::wipe(*derived);
  crypto::WipeOnExit wipe_new(new_key);
  auto hash = crypto::argon2id_phc_hash(password);
  if (!hash) return core::err(hash.error());
  config.password_hash = std::move(*hash);

  const uint32_t epoch = stored.epoch + 1;
  if (auto st = vault_data_save(snapshot, new_key, epoch, false); !st) return core::err(st.error());
  vault_sync_mark_pending_if_enabled(sync::SyncFileType::Vault);
  {
    crypto::Key32 held = new_key;
    if (auto st = vault_session_reinstall(held, epoch, false); !st)
      log(app::LogLevel::Error, "2FA disable: the new key could not be kept; the vault locked: " + st.error());
  }
  entries_lock.unlock();

  RewrapLabels labels = piv_wraps_rewrap_all(config.pivWraps, new_key, std::nullopt, epoch);
  ceremony_content_rekey(config, *old_key, new_key, epoch);

  if (config.pivWraps.empty()) {
    auto pick = hmac_wrap_choose(keys.usb, config);
    if (auto* chosen = std::get_if<YubiKeyWrap>(&pick)) {
      core::Result<YubiKeyWrap> made = [&] {
        AwaitingTap waiting;
        return hmac_wrap_recreate(keys.usb, new_key, *chosen, std::nullopt, epoch, timings);
      }();
      if (!made) {
        log(app::LogLevel::Warn,
            "disable: plain re-wrap tap failed (" + made.error() + "); key left stale \u2014 re-enroll later");
      } else {
        labels.remade.push_back(made->label);
        std::erase_if(config.yubikeyWraps, [&](const YubiKeyWrap& w) { return w.label == made->label; });
        config.yubikeyWraps.push_back(std::move(*made));
      }
    }
  }

  core::Status saved = vault_config_save(config);
  config_lock.unlock();
  // The notes sealed directly with the old key follow the new one whatever
  // the final save did: the session already holds only the new key.
  NotesReport notes = ceremony_notes_report(ceremony_notes_rekey(*old_key, new_key));
  if (!saved) return core::err(saved.error());

  TwofaReport report;
  report.staleLabels = stale_labels_collect(config, epoch);
  if (!labels.remade.empty()) report.rewrappedLabel = join_labels(labels.remade);
  report.epoch = epoch;
  report.notesRekeyed = notes.rekeyed;
  report.notesFailed = notes.failed;
  report.notesRekeyError = notes.error;
  log(app::LogLevel::Info, fmt::format("2FA DISABLED: epoch {} -> {}, rewrapped {} key(s), {} wrap(s) stale",
                                       stored.epoch, epoch, labels.remade.size(), report.staleLabels.size()));
  return report;
}

core::Result<core::JsonText> cmd_vault_twofa_enable(const yubikey::KeyBuses& keys, const std::string& password) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked");
  auto report = task_guarded("2FA enable task failed: ", [&] { return twofa_enable_task(keys, password); });
  if (!report) return core::err(report.error());
  yubikey::yubikey_watcher_start();
  return core::JsonText{twofa_report_to_json(*report)};
}

core::Result<core::JsonText> cmd_vault_twofa_disable(const yubikey::KeyBuses& keys, const std::string& password) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked");
  auto report = task_guarded("2FA disable task failed: ", [&] { return twofa_disable_task(keys, password); });
  if (!report) return core::err(report.error());
  return core::JsonText{twofa_report_to_json(*report)};
}

}  // namespace quillon::vault
