#include "vault/twofa/locked_notes.h"

#include <algorithm>

#include <fmt/core.h>

#include "app/logger.h"
#include "core/json_writer.h"
#include "vault/content_keys.h"
#include "vault/notes_walks.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"
#include "vault/twofa/ceremony.h"
#include "vault/twofa/task_guard.h"
#include "vault/vault_session.h"
#include "vault/yubikey/enroll.h"

namespace quillon::vault {

namespace {

constexpr std::string_view kTwofa = "vault/2fa";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTwofa, message); }

std::string rotate_report_json(const RotateReport& r) {
  std::string out;
  core::JsonWriter w(out, false);
  w.begin_object();
  w.member("newKeyId", r.new_key_id);
  w.key("notesRotated");
  w.uint(r.notes_rotated);
  w.key("foldersRotated");
  w.uint(r.folders_rotated);
  w.key("alreadyCurrent");
  w.uint(r.already_current);
  w.key("failed");
  w.uint(r.failed);
  w.end_object();
  return out;
}

std::string recover_report_json(const RecoverReport& r) {
  std::string out;
  core::JsonWriter w(out, false);
  w.begin_object();
  w.key("notesHealed");
  w.uint(r.notes_healed);
  w.key("foldersHealed");
  w.uint(r.folders_healed);
  w.key("alreadyCurrent");
  w.uint(r.already_current);
  w.key("failed");
  w.uint(r.failed);
  w.end_object();
  return out;
}

// The stale wraps that may be tried, those of inserted keys first.
core::Result<std::vector<YubiKeyWrap>> recovery_candidates(yubikey::UsbApi& usb, const VaultConfig& config,
                                                           uint32_t stored_epoch, bool password_given,
                                                           size_t& inserted) {
  std::vector<YubiKeyWrap> stale;
  for (const auto& w : config.yubikeyWraps)
    if (w.epoch != stored_epoch) stale.push_back(w);
  if (stale.empty()) return core::err("No stale YubiKey wraps \u2014 no previous vault key to recover");
  std::vector<YubiKeyWrap> usable;
  for (const auto& w : stale)
    if (password_given || !w.requiresPassword) usable.push_back(w);
  if (usable.empty()) return core::err("Every stale wrap requires the master password \u2014 retry with the password");
  auto keys = yubikey::yubikey_detect_all(usb);
  inserted = keys.size();
  std::vector<uint32_t> serials;
  for (const auto& k : keys)
    if (k.serial) serials.push_back(*k.serial);
  std::stable_partition(usable.begin(), usable.end(), [&](const YubiKeyWrap& w) {
    return w.serial && std::find(serials.begin(), serials.end(), *w.serial) != serials.end();
  });
  return usable;
}

}  // namespace

core::Result<RecoverReport> recover_locked_notes_task(const yubikey::KeyBuses& keys,
                                                      const std::optional<std::string>& password,
                                                      yubikey::ChallengeTimings timings) {
  auto current = vault_unlocked_key();
  if (!current) return core::err("Vault must be unlocked \u2014 the current key re-encrypts the healed items");
  crypto::WipeOnExit wipe_current(*current);

  NotesWalks walks = notes_walks();
  LockedHealthCounts health;
  if (walks.locked_health) {
    auto scanned = walks.locked_health();
    if (!scanned) return core::err(scanned.error());
    health = *scanned;
  }
  if (health.failing_notes + health.failing_folders == 0) {
    log(app::LogLevel::Info, "recover_locked_notes: nothing failing \u2014 no tap needed");
    return RecoverReport{};
  }
  log(app::LogLevel::Info,
      fmt::format("recover_locked_notes: {} note(s) + {} folder(s) unreadable under the current key \u2014 recovering "
                  "old key via stale wrap",
                  health.failing_notes, health.failing_folders));

  auto config = vault_config_load();
  if (!config) return core::err(config.error());
  const uint32_t stored_epoch = vault_stored_epoch().epoch;
  size_t inserted = 0;
  auto candidates = recovery_candidates(keys.usb, *config, stored_epoch, password.has_value(), inserted);
  if (!candidates) return core::err(candidates.error());

  std::optional<yubikey::Unwrapped> previous;
  const YubiKeyWrap* answered = nullptr;
  std::string last_error;
  {
    AwaitingTap waiting;
    for (const auto& w : *candidates) {
      auto opened = yubikey::hmac_wrap_unwrap(keys.usb, w, password, inserted, timings);
      if (!opened) {
        last_error = opened.error();
        continue;
      }
      previous = std::move(*opened);
      answered = &w;
      break;
    }
  }
  if (!previous) return core::err("No stale wrap unwrapped with the inserted key: " + last_error);
  crypto::WipeOnExit wipe_previous(previous->key);

  yubikey::yubikey_wrap_serial_backfill(*answered, previous->responding_serial);
  app::session_log_line(app::LogLevel::Info, "vault/yubikey",
                        fmt::format("recover: stale wrap '{}' (epoch {}, current {}) unwrapped a previous vault key",
                                    answered->label, answered->epoch, stored_epoch));

  {
    auto lock = vault_config_lock();
    if (auto fresh = vault_config_load()) {
      RewrapCounts counts =
          content_keys_rewrap(fresh->contentKeys, previous->key, *current, vault_session_epoch().epoch);
      if (counts.rewrapped > 0) {
        if (auto st = vault_config_save(*fresh); st)
          log(app::LogLevel::Info, fmt::format("recover_locked_notes: re-wrapped {} stale content key(s) onto the "
                                               "current vault key",
                                               counts.rewrapped));
        else
          log(app::LogLevel::Error, "recover_locked_notes: content-key re-wrap save failed: " + st.error());
        lock.unlock();
        content_key_cache_reload();
      }
    }
  }

  RekeyCounts healed;
  if (walks.rekey_all) {
    RekeyRequest req{RekeyMode::Recover, *current, previous->key, *current, std::nullopt};
    if (auto sealing = content_key_current()) {
      req.new_key = sealing->second;
      req.new_key_id = sealing->first;
      crypto::wipe(sealing->second);
    }
    auto counts = walks.rekey_all(req);
    crypto::wipe(req.vault_key);
    crypto::wipe(*req.previous_key);
    crypto::wipe(req.new_key);
    if (!counts) return core::err(counts.error());
    healed = *counts;
  }
  log(app::LogLevel::Info, fmt::format("recover_locked_notes: healed {} note(s) + {} folder(s), {} failed both keys",
                                       healed.notes, healed.folders, healed.failed));
  return RecoverReport{healed.notes, healed.folders, healed.already_current, healed.failed};
}

core::Result<core::JsonText> cmd_vault_rotate_content_key() {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked");
  auto report = task_guarded("Rotation task failed: ", [] { return content_key_rotate(); });
  if (!report) return core::err(report.error());
  return core::JsonText{rotate_report_json(*report)};
}

core::Result<core::JsonText> cmd_vault_recover_locked_notes(const yubikey::KeyBuses& keys,
                                                            const std::optional<std::string>& password,
                                                            yubikey::ChallengeTimings timings) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked");
  auto report =
      task_guarded("Recovery task failed: ", [&] { return recover_locked_notes_task(keys, password, timings); });
  if (!report) return core::err(report.error());
  return core::JsonText{recover_report_json(*report)};
}

}  // namespace quillon::vault
