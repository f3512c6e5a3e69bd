#include "vault/yubikey/wrap_commands.h"

#include <algorithm>
#include <map>

#include <fmt/core.h>

#include "app/logger.h"
#include "auth/auth_session.h"
#include "sync/tombstones.h"
#include "vault/storage/vault_data.h"
#include "vault/vault_session.h"
#include "vault/piv/piv_enroll.h"
#include "vault/twofa/task_guard.h"
#include "vault/yubikey/enroll.h"
#include "vault/yubikey/removal_guard.h"
#include "vault/yubikey/watcher.h"

namespace quillon::vault::yubikey {
namespace {

using nlohmann::ordered_json;

ordered_json opt_serial(std::optional<uint32_t> s) { return s ? ordered_json(*s) : ordered_json(nullptr); }

// An unset label or one of only spaces names no key.
bool blank(const std::string& label) {
  return std::all_of(label.begin(), label.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// The proof check of a wrap command; a check that throws answers as a task
// that could not be joined.
core::Status verify_proof(const KeyBuses& keys, const AuthProof& auth, ChallengeTimings timings) {
  return task_guarded("Auth verify task failed: ", [&] { return vault_password_proof_verify(keys, auth, timings); });
}

}  // namespace

ordered_json hmac_wrap_info(const YubiKeyWrap& w, uint32_t current_epoch) {
  ordered_json j;
  j["label"] = w.label;
  j["serial"] = opt_serial(w.serial);
  j["createdAt"] = w.createdAt;
  j["epoch"] = w.epoch;
  j["requiresPassword"] = w.requiresPassword;
  j["stale"] = w.epoch != current_epoch;
  j["kind"] = "hmac";
  j["slot"] = nullptr;
  return j;
}

ordered_json piv_wrap_info(const PivWrap& w, uint32_t current_epoch) {
  ordered_json j;
  j["label"] = w.label;
  j["serial"] = w.serial;
  j["createdAt"] = w.createdAt;
  j["epoch"] = w.epoch;
  j["requiresPassword"] = w.requiresPassword;
  j["stale"] = w.epoch != current_epoch;
  j["kind"] = "piv";
  j["slot"] = w.slot;
  return j;
}

ordered_json cmd_yubikey_detect(UsbApi& usb) {
  ordered_json j;
  std::optional<YubiKeyDeviceInfo> found;
  if (auth::session_verified_recently()) found = yubikey_detect(usb);
  j["detected"] = found.has_value();
  j["serial"] = found ? opt_serial(found->serial) : ordered_json(nullptr);
  j["name"] = found && found->name ? ordered_json(*found->name) : ordered_json(nullptr);
  return j;
}

ordered_json cmd_yubikey_detect_all(UsbApi& usb) {
  ordered_json out = ordered_json::array();
  if (!auth::session_verified_recently()) return out;
  for (const auto& k : yubikey_detect_all(usb)) {
    ordered_json j;
    j["serial"] = opt_serial(k.serial);
    j["name"] = k.name ? ordered_json(*k.name) : ordered_json(nullptr);
    out.push_back(std::move(j));
  }
  return out;
}

core::Result<ordered_json> cmd_yubikey_list_wraps() {
  const uint32_t epoch = vault_stored_epoch().epoch;
  {
    auto lock = vault_config_lock();
    auto config = vault_config_load();
    if (!config) return core::err(config.error());
    auto& wraps = config.value().yubikeyWraps;
    // Per label, the index of the newest wrap (the first of equal times).
    std::map<std::string, size_t> newest;
    for (size_t i = 0; i < wraps.size(); ++i) {
      auto [it, fresh] = newest.try_emplace(wraps[i].label, i);
      if (!fresh && wraps[i].createdAt > wraps[it->second].createdAt) it->second = i;
    }
    if (newest.size() != wraps.size()) {
      std::vector<YubiKeyWrap> kept;
      for (size_t i = 0; i < wraps.size(); ++i)
        if (newest.at(wraps[i].label) == i) kept.push_back(std::move(wraps[i]));
      wraps = std::move(kept);
      if (auto st = vault_config_save(config.value()); !st) return core::err(st.error());
    }
  }
  auto config = vault_config_load();
  if (!config) return core::err(config.error());
  ordered_json out = ordered_json::array();
  for (const auto& w : config.value().pivWraps) out.push_back(piv_wrap_info(w, epoch));
  for (const auto& w : config.value().yubikeyWraps) out.push_back(hmac_wrap_info(w, epoch));
  return out;
}

core::Result<bool> cmd_yubikey_can_remove(const std::string& label) {
  return !vault_wrap_removal_blocker(label).has_value();
}

void cmd_yubikey_set_enroll_swap(bool) {}

core::Result<ordered_json> cmd_yubikey_enroll(const KeyBuses& keys, const std::string& label, const AuthProof& auth,
                                              std::optional<uint32_t> replace_serial, ChallengeTimings timings) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked");
  if (blank(label)) return core::err("Name the key first");
  if (auto st = verify_proof(keys, auth, timings); !st) return core::err(st.error());
  const bool twofa = vault_stored_epoch().twofa;
  if (twofa && auth.kind != AuthProof::Kind::Password)
    return core::err("2FA is enabled — authorize the enrollment with your master password");
  auto wrap = task_guarded("Task failed: ", [&] {
    return yubikey_hmac_enroll(keys.usb, label, replace_serial,
                               twofa ? std::optional<std::string>(auth.password) : std::nullopt, timings);
  });
  if (!wrap) return core::err(wrap.error());
  yubikey_watcher_start();
  return hmac_wrap_info(wrap.value(), vault_stored_epoch().epoch);
}

namespace {
// Removes the wrap named `label` from one list of the vault config, after the
// caller proved the master password or a tap; the removal is tombstoned so
// other devices drop it too.
template <typename Wrap>
core::Status remove_wrap(const KeyBuses& keys, const std::string& label, const AuthProof& auth,
                         ChallengeTimings timings, std::vector<Wrap> VaultConfig::*wraps, std::string_view kind,
                         const char* log_target) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked");
  if (auto st = verify_proof(keys, auth, timings); !st) return st;
  return task_guarded("Task failed: ", [&]() -> core::Status {
    {
      auto lock = vault_config_lock();
      auto config = vault_config_load();
      if (!config) return core::err(config.error());
      if (auto blocked = vault_wrap_removal_blocker(label)) return core::err(*blocked);
      auto removed = std::erase_if(config.value().*wraps, [&](const Wrap& w) { return w.label == label; });
      if (removed == 0) return core::err(fmt::format("No {} wrap with label '{}'", kind, label));
      if (auto st = vault_config_save(config.value()); !st) return st;
    }
    if (auto st = sync::tombstone_record(label, "VaultConfig"); !st)
      app::session_log_line(app::LogLevel::Warn, log_target,
                            fmt::format("Failed to record wrap-removal tombstone for '{}': {}", label, st.error()));
    return core::ok_status();
  });
}
}  // namespace

core::Status cmd_yubikey_remove_wrap(const KeyBuses& keys, const std::string& label, const AuthProof& auth,
                                     ChallengeTimings timings) {
  return remove_wrap(keys, label, auth, timings, &VaultConfig::yubikeyWraps, "YubiKey", "vault/yubikey");
}

core::Result<ordered_json> cmd_piv_enroll(const KeyBuses& keys, const std::string& label, const AuthProof& auth,
                                          ChallengeTimings timings) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked");
  if (auto st = verify_proof(keys, auth, timings); !st) return core::err(st.error());
  const bool twofa = vault_stored_epoch().twofa;
  if (twofa && auth.kind != AuthProof::Kind::Password)
    return core::err("2FA is enabled — authorize the enrollment with your master password");
  auto wrap = task_guarded("Task failed: ", [&] {
    return piv::piv_enroll(keys, label, twofa ? std::optional<std::string>(auth.password) : std::nullopt);
  });
  if (!wrap) return core::err(wrap.error());
  yubikey_watcher_start();
  return piv_wrap_info(wrap.value(), vault_stored_epoch().epoch);
}

core::Status cmd_piv_remove_wrap(const KeyBuses& keys, const std::string& label, const AuthProof& auth,
                                 ChallengeTimings timings) {
  auto st = remove_wrap(keys, label, auth, timings, &VaultConfig::pivWraps, "PIV", "vault/piv");
  if (st) app::session_log_line(app::LogLevel::Info, "vault/piv", fmt::format("removed wrap '{}'", label));
  return st;
}

core::Status cmd_yubikey_authorize_via_tap(const KeyBuses& keys, ChallengeTimings timings) {
  if (!vault_auto_lock_check()) return core::err("Vault must be unlocked");
  return task_guarded("Tap verify task failed: ", [&] { return tap_authorize(keys, timings); });
}

}  // namespace quillon::vault::yubikey
