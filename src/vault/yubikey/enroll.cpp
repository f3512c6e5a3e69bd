#include "vault/yubikey/enroll.h"

#include <algorithm>
#include <thread>

#include <fmt/core.h>

#include "app/logger.h"
#include "core/clock.h"
#include "crypto/aead.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"
#include "vault/vault_session.h"
#include "vault/yubikey/usb_key.h"
#include "vault/yubikey/yubikey_lock.h"

namespace quillon::vault::yubikey {
namespace {

constexpr std::string_view kTarget = "vault/yubikey";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTarget, message); }

std::string serial_text(std::optional<uint32_t> s) { return s ? fmt::format("Some({})", *s) : "None"; }

constexpr std::string_view kMultipleKeys =
    "Multiple YubiKeys are plugged in — unplug every key except the one being enrolled";

// Steps 8 to 10 of enrolment: the lock, the key, slot 2. The lock is held only
// while the key is written; a lock that could not be had refuses, since a
// slot written beside a still-running exchange could end half-programmed.
core::Status program_slot2(UsbApi& usb, std::optional<uint32_t> target, ChallengeTimings timings) {
  std::array<uint8_t, 20> secret{};
  {
    crypto::Bytes fresh = crypto::random_bytes(secret.size());
    std::copy(fresh.begin(), fresh.end(), secret.begin());
    crypto::wipe(fresh);
  }
  log(app::LogLevel::Info, fmt::format("Programming slot 2 (serial={})...", serial_text(target)));
  core::Status outcome = core::ok_status();
  {
    auto guard = yubikey_global_lock("program", timings.lock_wait);
    if (!guard) {
      outcome = core::err("YubiKey is busy — try again");
    } else if (auto ctx = usb_key_init(usb); !ctx.ok()) {
      outcome = core::err("YubiKey init failed: " + ctx.error.text);
    } else if (auto key = usb_key_find(*ctx.value, target); !key.ok()) {
      outcome = target ? core::err(fmt::format("YubiKey with serial {} not found: {}", *target, key.error.text))
                       : core::err("No YubiKey found: " + key.error.text);
    } else {
      log(app::LogLevel::Info, "Writing config to slot 2 (touch may be required to confirm)...");
      auto written = usb_key_write_slot2(*ctx.value, *key.value, secret);
      if (!written.ok()) {
        outcome = core::err("Failed to program slot 2: " + written.error.text);
      } else {
        log(app::LogLevel::Info, "Slot 2 config written successfully");
      }
    }
  }
  crypto::secure_zero(secret.data(), secret.size());
  return outcome;
}

}  // namespace

core::Result<YubiKeyWrap> yubikey_hmac_enroll(UsbApi& usb, const std::string& label,
                                              std::optional<uint32_t> replace_serial,
                                              const std::optional<std::string>& password, ChallengeTimings timings) {
  auto vault_key = vault_unlocked_key();
  if (!vault_key) return core::err("Vault must be unlocked to enroll a YubiKey");
  struct Wipe {
    crypto::Key32& k;
    ~Wipe() { crypto::wipe(k); }
  } wipe{*vault_key};
  const StoredEpoch stored = vault_stored_epoch();
  auto mixed = wrap_password_check(password);
  if (!mixed) return std::move(mixed).take_error();

  auto keys = yubikey_detect_all(usb);
  if (keys.size() > 1) return core::err(std::string(kMultipleKeys));
  if (!replace_serial && keys.size() == 1 && keys[0].serial) {
    auto lock = vault_config_lock();
    if (auto config = vault_config_load()) {
      for (const auto& w : config.value().yubikeyWraps) {
        if (w.serial == keys[0].serial) return core::err(fmt::format("{}{}", kDuplicateSerial, *keys[0].serial));
      }
    }
  }
  keys = yubikey_detect_all(usb);
  if (keys.size() > 1)
    return core::err(std::string(kMultipleKeys) + " (slot programming must never guess which key to overwrite)");
  std::optional<uint32_t> target = keys.size() == 1 ? keys[0].serial : std::nullopt;

  if (auto st = program_slot2(usb, target, timings); !st) return core::err(st.error());
  log(app::LogLevel::Info, "Slot 2 programmed. Waiting 1s for key to settle...");
  core::clock().sleep_for(timings.settle);
  if (!target) {
    if (auto found = yubikey_detect(usb)) target = found->serial;
  }

  auto wrap = hmac_wrap_create(usb, *vault_key, label, target, mixed.value(), stored.epoch, timings);
  if (!wrap) return wrap;

  {
    auto lock = vault_config_lock();
    auto config = vault_config_load();
    if (!config) return core::err(config.error());
    auto& wraps = config.value().yubikeyWraps;
    std::erase_if(wraps, [&](const YubiKeyWrap& w) {
      return (replace_serial && w.serial == replace_serial) || w.label == label;
    });
    wraps.push_back(wrap.value());
    config.value().version = 2;
    if (auto st = vault_config_save(config.value()); !st) return core::err(st.error());
  }
  (void)sync::tombstones_forget({label});
  return wrap;
}

void yubikey_wrap_serial_backfill(const YubiKeyWrap& wrap, std::optional<uint32_t> responding_serial) {
  if (wrap.serial) return;
  if (!responding_serial) {
    log(app::LogLevel::Warn, fmt::format("backfill: wrap '{}' unwrapped but the responding key's serial is unreadable "
                                         "— cannot stamp (multi-key targeting stays unavailable for this wrap)",
                                         wrap.label));
    return;
  }
  auto fail = [&](const std::string& error) {
    log(app::LogLevel::Warn, fmt::format("backfill: failed to stamp serial {} onto wrap '{}': {}", *responding_serial,
                                         wrap.label, error));
  };
  auto lock = vault_config_lock();
  auto config = vault_config_load();
  if (!config) return fail(config.error());
  auto& wraps = config.value().yubikeyWraps;
  auto it = std::find_if(wraps.begin(), wraps.end(), [&](const YubiKeyWrap& w) { return w.label == wrap.label; });
  if (it == wraps.end()) return fail(fmt::format("No wrap labeled '{}'", wrap.label));
  if (it->serial) return;
  it->serial = responding_serial;
  it->createdAt = sync::utc_stamp_now();
  if (auto st = vault_config_save(config.value()); !st) return fail(st.error());
  log(app::LogLevel::Info, fmt::format("backfill: wrap '{}' stamped with serial {} (created_at bumped so the stamped "
                                       "copy wins the union-merge)",
                                       wrap.label, *responding_serial));
}

}  // namespace quillon::vault::yubikey
