#include "vault/twofa/key_unlock.h"

#include <atomic>

#include <fmt/core.h>

#include "app/logger.h"
#include "vault/content_keys.h"
#include "vault/piv/piv_card.h"
#include "vault/piv/piv_enroll.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"
#include "vault/twofa/ceremony.h"
#include "vault/twofa/task_guard.h"
#include "vault/vault_parts.h"
#include "vault/vault_session.h"
#include "vault/yubikey/unlock.h"
#include "vault/yubikey/yubikey_lock.h"

namespace quillon::vault {

namespace {

constexpr std::string_view kYubiKey = "vault/yubikey";
constexpr std::string_view kTwofa = "vault/2fa";

// True while a tap unlock queued by the challenge command runs.
std::atomic<bool>& tap_unlock_running() {
  static std::atomic<bool> running{false};
  return running;
}

// Opens vault.json under the unwrapped key and installs the session; the
// entries' display form, or the load's error (the vault stays locked).
core::Result<std::string> open_and_install(crypto::Key32& key, uint32_t epoch, bool twofa) {
  auto entries = vault_data_load(key);
  if (!entries) return core::err(entries.error());
  std::string reply = vault_entries_display_json(*entries);
  if (auto st = vault_session_install(key, std::move(*entries), epoch, twofa); !st) return core::err(st.error());
  return reply;
}

// The first two-factor unlock completes the move to two-factor mode on disk:
// the master password is checked only by unwrapping from then on.
void remove_password_hash() {
  if (!vault_stored_epoch().twofa) return;
  auto lock = vault_config_lock();
  auto config = vault_config_load();
  if (!config) {
    app::session_log_line(app::LogLevel::Warn, kTwofa, "password-hash removal: config load failed: " + config.error());
    return;
  }
  if (!config->password_hash) return;
  config->password_hash.reset();
  if (auto st = vault_config_save(*config); !st) {
    app::session_log_line(app::LogLevel::Warn, kTwofa, "password-hash removal: save failed: " + st.error());
    return;
  }
  app::session_log_line(app::LogLevel::Info, kTwofa, "password_hash removed \u2014 2FA verify-by-unwrap only");
}

// A security key is plugged in: one on the USB bus, or the card of a PIV
// wrap among the smart-card readers.
bool key_present(const yubikey::KeyBuses& keys, const VaultConfig& config) {
  if (!yubikey::yubikey_detect_all(keys.usb).empty()) return true;
  for (const auto& w : config.pivWraps) {
    auto guard = yubikey::yubikey_global_lock("piv");
    if (piv::piv_card_session(keys.pcsc, w.serial)) return true;
  }
  return false;
}

}  // namespace

core::Result<core::JsonText> twofa_unlock_task(const yubikey::KeyBuses& keys, const std::string& password,
                                               yubikey::ChallengeTimings timings) {
  auto config = vault_config_load();
  if (!config) return core::err(config.error());
  const StoredEpoch stored = vault_stored_epoch();
  if (!stored.twofa) return core::err("2FA is not enabled \u2014 use the normal unlock");

  std::optional<std::string> mixed = password;
  auto opened = [&] {
    AwaitingTap waiting;
    return yubikey::vault_try_unlock_with_yubikey(keys, *config, mixed, stored.epoch, timings);
  }();
  if (!opened) {
    wipe_password(mixed);
    vault_emit("yubikey-tap-timeout");
    app::session_log_line(app::LogLevel::Error, kYubiKey, "2FA unlock failed: " + opened.error());
    if (opened.error().starts_with("No YubiKey wrap matched")) return core::err(std::string(kTwofaWrongKeyOrPassword));
    return core::err(opened.error());
  }
  crypto::Key32 key = opened->key;
  crypto::wipe(opened->key);
  crypto::WipeOnExit wipe_key(key);

  crypto::Key32 held = key;
  auto reply = open_and_install(held, stored.epoch, true);
  crypto::wipe(held);
  if (!reply) {
    wipe_password(mixed);
    return core::err(reply.error());
  }
  vault_session_set_verifier(password);
  content_keys_unlock_pass();
  remove_password_hash();
  if (opened->via_piv) piv::piv_rerandomize_start(key, mixed);
  wipe_password(mixed);
  vault_emit("vault-unlocked");
  app::session_log_line(app::LogLevel::Info, kYubiKey,
                        fmt::format("Vault unlocked via 2FA (password + tap), epoch={}", stored.epoch));
  return core::JsonText{std::move(*reply)};
}

core::Result<core::JsonText> cmd_vault_unlock_twofa(const yubikey::KeyBuses& keys, const std::string& password) {
  if (vault_auto_lock_check()) return core::err("Vault is already unlocked");
  return task_guarded("2FA unlock task failed: ", [&] { return twofa_unlock_task(keys, password); });
}

core::Status yubikey_tap_unlock_task(const yubikey::KeyBuses& keys, yubikey::ChallengeTimings timings) {
  auto fail = [](const std::string& error) -> core::Status {
    vault_emit("yubikey-tap-timeout", error);
    app::session_log_line(app::LogLevel::Error, kYubiKey, "YubiKey unlock failed: " + error);
    return core::err(error);
  };
  if (vault_auto_lock_check()) return core::err("Vault is already unlocked");
  const StoredEpoch stored = vault_stored_epoch();
  if (stored.twofa)
    return fail("2FA is enabled \u2014 unlock with your master password and a tap (vault_unlock_twofa)");
  auto config = vault_config_load();
  if (!config) return fail("Cannot load vault config: " + config.error());

  auto opened = [&] {
    AwaitingTap waiting;
    return yubikey::vault_try_unlock_with_yubikey(keys, *config, std::nullopt, stored.epoch, timings);
  }();
  if (!opened) return fail(opened.error());
  crypto::Key32 key = opened->key;
  crypto::wipe(opened->key);
  auto reply = open_and_install(key, stored.epoch, false);
  crypto::wipe(key);
  if (!reply) return fail(reply.error());
  crypto::wipe(*reply);
  content_keys_unlock_pass();
  vault_emit("vault-unlocked");
  app::session_log_line(
      app::LogLevel::Info, kYubiKey,
      fmt::format("Vault unlocked via YubiKey tap ({}), epoch={}", opened->via_piv ? "PIV" : "challenge-response",
                  stored.epoch));
  return {};
}

core::Status cmd_yubikey_start_unlock_challenge(const yubikey::KeyBuses& keys, yubikey::ChallengeTimings timings) {
  if (vault_auto_lock_check()) return core::err("Vault is already unlocked");
  if (vault_stored_epoch().twofa)
    return core::err("2FA is enabled \u2014 unlock with your master password and a tap (vault_unlock_twofa)");
  auto config = vault_config_load();
  if (!config) return core::err("Cannot load vault config: " + config.error());
  if (config->yubikeyWraps.empty() && config->pivWraps.empty()) return core::err("No YubiKey wraps configured");
  if (!key_present(keys, *config)) return core::err("No YubiKey detected");

  if (tap_unlock_running().exchange(true)) return {};
  auto spawn = vault_parts().spawn_blocking;
  auto task = [keys, timings] {
    struct Done {
      ~Done() { tap_unlock_running().store(false); }
    } done;
    (void)task_guarded("YubiKey unlock task failed: ", [&] { return yubikey_tap_unlock_task(keys, timings); });
  };
  core::Status queued = spawn ? spawn(task) : core::Status(core::err("no blocking pool"));
  if (!queued) {
    tap_unlock_running().store(false);
    return core::err("YubiKey unlock could not start: " + queued.error());
  }
  return {};
}

}  // namespace quillon::vault
