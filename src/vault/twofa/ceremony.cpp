#include "vault/twofa/ceremony.h"

#include <algorithm>

#include <fmt/core.h>

#include "app/logger.h"
#include "crypto/base64.h"
#include "vault/content_keys.h"
#include "vault/piv/piv_wrap.h"
#include "vault/vault_parts.h"
#include "vault/vault_session.h"

namespace quillon::vault {

namespace {

constexpr std::string_view kTwofa = "vault/2fa";

void log(app::LogLevel level, std::string_view target, const std::string& message) {
  app::session_log_line(level, target, message);
}

}  // namespace

RewrapLabels piv_wraps_rewrap_all(std::vector<PivWrap>& wraps, const crypto::Key32& new_key,
                                  const std::optional<std::string>& password, uint32_t epoch) {
  RewrapLabels out;
  for (auto& w : wraps) {
    auto made = [&]() -> core::Result<PivWrap> {
      auto point = crypto::base64_decode(w.cardPublicKey);
      if (!point) return core::err(point.error());
      return piv::piv_wrap_create(new_key, *point, password, epoch, w.label, w.serial, w.slot);
    }();
    if (!made) {
      log(app::LogLevel::Error, "vault/piv",
          "ceremony: re-wrap of '" + w.label + "' failed (left stale): " + made.error());
      out.failed.push_back(w.label);
      continue;
    }
    w = std::move(*made);
    out.remade.push_back(w.label);
  }
  return out;
}

core::Result<YubiKeyWrap> hmac_wrap_recreate(yubikey::UsbApi& usb, const crypto::Key32& new_key,
                                             const YubiKeyWrap& existing, const std::optional<std::string>& password,
                                             uint32_t epoch, yubikey::ChallengeTimings timings) {
  return yubikey::hmac_wrap_create(usb, new_key, existing.label, existing.serial, password, epoch, timings);
}

std::variant<YubiKeyWrap, NoInsertedWrap> hmac_wrap_choose(yubikey::UsbApi& usb, const VaultConfig& config) {
  std::vector<uint32_t> serials;
  for (const auto& k : yubikey::yubikey_detect_all(usb))
    if (k.serial) serials.push_back(*k.serial);
  for (const auto& w : config.yubikeyWraps)
    if (w.serial && std::find(serials.begin(), serials.end(), *w.serial) != serials.end()) return w;
  return NoInsertedWrap{!serials.empty()};
}

void ceremony_content_rekey(VaultConfig& config, const crypto::Key32& old_key, const crypto::Key32& new_key,
                            uint32_t epoch) {
  RewrapCounts counts = content_keys_rewrap(config.contentKeys, old_key, new_key, epoch);
  if (counts.rewrapped + counts.failed > 0)
    log(app::LogLevel::Info, kTwofa,
        fmt::format("ceremony: re-wrapped {} content key(s), {} failed", counts.rewrapped, counts.failed));
  if (counts.rewrapped > 0) {
    if (auto st = vault_config_save(config); !st)
      log(app::LogLevel::Error, kTwofa,
          "ceremony: content-key re-wrap save failed (deks stale until recovery): " + st.error());
  }
}

core::Result<RekeyCounts> ceremony_notes_rekey(const crypto::Key32& old_key, const crypto::Key32& new_key) {
  content_key_cache_reload();
  NotesWalks walks = notes_walks();
  if (!walks.rekey_all) return RekeyCounts{};
  RekeyRequest req{RekeyMode::Migrate, old_key, std::nullopt, new_key, std::nullopt};
  if (auto current = content_key_current()) {
    req.new_key = current->second;
    req.new_key_id = current->first;
    crypto::wipe(current->second);
  }
  auto counts = walks.rekey_all(req);
  crypto::wipe(req.vault_key);
  crypto::wipe(req.new_key);
  return counts;
}

NotesReport ceremony_notes_report(const core::Result<RekeyCounts>& walk) {
  if (!walk) {
    log(app::LogLevel::Error, kTwofa,
        "ceremony notes rekey FAILED (vault already re-keyed; run 'Recover locked notes' to heal): " + walk.error());
    return {0, 0, walk.error()};
  }
  return {walk->notes + walk->folders, walk->failed, std::nullopt};
}

std::vector<std::string> stale_labels_collect(const VaultConfig& config, uint32_t epoch) {
  std::vector<std::string> out;
  for (const auto& w : config.yubikeyWraps)
    if (w.epoch != epoch) out.push_back(w.label);
  for (const auto& w : config.pivWraps)
    if (w.epoch != epoch) out.push_back(w.label);
  return out;
}

void ceremony_config_restore(const std::string& previous_text, std::string_view log_target) {
  if (auto st = vault_config_write_text(previous_text); !st) {
    log(app::LogLevel::Error, log_target,
        "ceremony: vault.json was not written and the previous vault_config.json could not be put back: " +
            st.error());
    return;
  }
  log(app::LogLevel::Warn, log_target,
      "ceremony: vault.json was not written; the previous vault_config.json was put back");
}

AwaitingTap::AwaitingTap() {
  yubikey_awaiting_tap().exchange(true);
  vault_emit("yubikey-awaiting-tap");
}

AwaitingTap::~AwaitingTap() { yubikey_awaiting_tap().exchange(false); }

std::string join_labels(const std::vector<std::string>& labels) {
  std::string out;
  for (const auto& l : labels) {
    if (!out.empty()) out += ", ";
    out += l;
  }
  return out;
}

void wipe_password(std::optional<std::string>& password) {
  if (password) crypto::wipe(*password);
  password.reset();
}

}  // namespace quillon::vault
