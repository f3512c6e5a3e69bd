#include "vault/yubikey/unlock.h"

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "app/logger.h"
#include "crypto/aead.h"
#include "vault/piv/piv_wrap.h"
#include "vault/yubikey/enroll.h"

namespace quillon::vault::yubikey {
namespace {

constexpr std::string_view kTarget = "vault/yubikey";

}  // namespace

bool wrap_usable(uint32_t wrap_epoch, bool requires_password, bool password_given, std::optional<uint32_t> epoch) {
  return (!epoch || wrap_epoch == *epoch) && (!requires_password || password_given);
}

core::Result<YubiKeyUnlock> vault_try_unlock_with_yubikey(const KeyBuses& buses, const VaultConfig& config,
                                                          const std::optional<std::string>& password,
                                                          std::optional<uint32_t> epoch, ChallengeTimings timings) {
  // PIV wraps first: a key that is not plugged in is passed over quietly, any
  // other failure is remembered for the final text.
  std::optional<std::string> piv_error;
  for (const auto& w : config.pivWraps) {
    if (!wrap_usable(w.epoch, w.requiresPassword, password.has_value(), epoch)) continue;
    auto attempt = piv::piv_wrap_open(buses.pcsc, w, password);
    if (auto* opened = std::get_if<piv::PivOpened>(&attempt)) {
      YubiKeyUnlock out;
      out.key = opened->key;
      crypto::wipe(opened->key);
      out.serial = w.serial;
      out.via_piv = true;
      return out;
    }
    if (auto* failed = std::get_if<piv::PivFailed>(&attempt)) piv_error = failed->error;
  }
  const std::string piv_suffix = piv_error ? " (PIV: " + *piv_error + ")" : "";

  if (config.yubikeyWraps.empty()) {
    if (piv_error) return core::err(std::string(kNoWrapMatched) + *piv_error);
    return core::err(
        "No usable YubiKey wrap for the current vault key — the enrolled key may not be plugged in, or the wrap "
        "requires the master password");
  }

  std::vector<const YubiKeyWrap*> usable;
  for (const auto& w : config.yubikeyWraps)
    if (wrap_usable(w.epoch, w.requiresPassword, password.has_value(), epoch)) usable.push_back(&w);
  if (usable.empty())
    return core::err(
        "No usable YubiKey wrap for the current vault key — enrolled keys may be stale (re-enroll them) or require "
        "the master password" + piv_suffix);

  UsbApi& usb = buses.usb;
  auto keys = yubikey_detect_all(usb);
  std::vector<uint32_t> serials;
  for (const auto& k : keys)
    if (k.serial) serials.push_back(*k.serial);
  if (!serials.empty()) {
    app::session_log_line(app::LogLevel::Info, kTarget,
                          fmt::format("try_unlock: {} inserted key(s) (will prefer matching wraps)", keys.size()));
  } else {
    app::session_log_line(app::LogLevel::Warn, kTarget,
                          fmt::format("try_unlock: could not read any inserted key serial ({} device(s)); falling "
                                      "back to brute-force ordering",
                                      keys.size()));
  }
  auto plugged = [&](const YubiKeyWrap* w) {
    return w->serial && std::find(serials.begin(), serials.end(), *w->serial) != serials.end();
  };
  std::stable_partition(usable.begin(), usable.end(), plugged);

  std::string last_error;
  for (const YubiKeyWrap* w : usable) {
    auto opened = hmac_wrap_unwrap(usb, *w, password, keys.size(), timings);
    if (!opened) {
      last_error = opened.error();
      continue;
    }
    yubikey_wrap_serial_backfill(*w, opened.value().responding_serial);
    YubiKeyUnlock out;
    out.key = opened.value().key;
    crypto::wipe(opened.value().key);
    out.serial = opened.value().responding_serial;
    return out;
  }
  return core::err(std::string(kNoWrapMatched) + last_error + piv_suffix);
}

core::Status vault_yubikey_reauth(const KeyBuses& keys, const VaultConfig& config, ChallengeTimings timings) {
  if (config.yubikeyWraps.empty() && config.pivWraps.empty())
    return core::err("No enrolled YubiKey wraps to verify against");
  auto opened = vault_try_unlock_with_yubikey(keys, config, std::nullopt, std::nullopt, timings);
  if (!opened) return core::err("YubiKey re-authentication failed: " + opened.error());
  crypto::wipe(opened.value().key);
  return core::ok_status();
}

}  // namespace quillon::vault::yubikey
