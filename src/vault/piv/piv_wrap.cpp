#include "vault/piv/piv_wrap.h"

#include <chrono>

#include <fmt/core.h>

#include "app/logger.h"
#include "core/clock.h"
#include "crypto/aead.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"
#include "sync/utc_stamp.h"
#include "vault/piv/p256.h"
#include "vault/piv/piv_card.h"
#include "vault/storage/vault_data.h"
#include "vault/yubikey/yubikey_lock.h"

namespace quillon::vault::piv {
namespace {

constexpr std::string_view kTarget = "vault/piv";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTarget, message); }

std::string slot_text(uint8_t slot) { return fmt::format("0x{:02x}", slot); }

long long ms_since(core::SteadyTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - t).count();
}

// Key agreement on the card: SELECT, then GENERAL AUTHENTICATE with the
// ephemeral point; the card asks for a touch.
core::Result<crypto::Bytes> card_ecdh(PivCard& card, uint8_t slot, crypto::ByteView point) {
  if (auto st = piv_transaction_begin(card); !st) return core::err(st.error());
  crypto::Bytes data{0x7C, 0x45, 0x82, 0x00, 0x85, 0x41};
  data.insert(data.end(), point.begin(), point.end());
  const uint8_t header[4] = {0x00, 0x87, 0x11, slot};
  auto selected = piv_select(card);
  auto r = selected ? apdu_transmit(card, header, data) : core::Result<ApduResponse>(core::err(selected.error()));
  piv_transaction_end(card);
  if (!r) return core::err(r.error());
  const uint16_t status = r.value().status;
  if (status == 0x6982) return core::err("YubiKey was not touched in time (or the key needs a PIN)");
  if (status == 0x6A82 || status == 0x6A88) return core::err("No key in PIV slot " + slot_text(slot));
  if (status != 0x9000) return core::err(fmt::format("PIV ECDH failed (status {:04X})", status));
  auto outer = tlv_parse(r.value().data);
  if (!outer) return core::err(outer.error());
  const TlvItem* t = tlv_find(outer.value(), 0x7C);
  if (!t) return core::err("ECDH response malformed");
  auto inner = tlv_parse(t->value);
  if (!inner) return core::err(inner.error());
  const TlvItem* secret = tlv_find(inner.value(), 0x82);
  if (!secret) return core::err("ECDH response carries no secret");
  if (secret->value.size() != 32) return core::err("ECDH secret has the wrong length");
  return crypto::Bytes(secret->value.begin(), secret->value.end());
}

}  // namespace

core::Result<crypto::Key32> piv_kek_derive(crypto::ByteView secret, const std::optional<std::string>& password,
                                           crypto::ByteView salt) {
  std::string encoded = crypto::base64_encode(secret);
  std::string input = "piv1:" + encoded;
  if (password) input += ":" + *password;
  auto kek = crypto::argon2id_derive_key(crypto::as_bytes(input), salt);
  crypto::wipe(encoded);
  crypto::wipe(input);
  return kek;
}

core::Result<PivWrap> piv_wrap_create(const crypto::Key32& vault_key, crypto::ByteView card_point,
                                      const std::optional<std::string>& password, uint32_t epoch,
                                      const std::string& label, uint32_t serial, uint8_t slot) {
  if (slot < kFirstRetiredSlot || slot > kLastRetiredSlot)
    return core::err("PIV slot " + slot_text(slot) + " is not a retired slot");
  if (auto st = p256_point_check(card_point, "Card public key"); !st) return core::err(st.error());
  auto ephemeral = p256_generate();
  if (!ephemeral) return core::err(ephemeral.error());
  auto secret = p256_ecdh(ephemeral.value().private_scalar, card_point);
  crypto::wipe(ephemeral.value().private_scalar);
  if (!secret) return core::err(secret.error());
  crypto::Bytes salt = crypto::random_bytes(32);
  auto kek = piv_kek_derive(secret.value(), password, salt);
  crypto::wipe(secret.value());
  if (!kek) return core::err(kek.error());
  auto sealed = crypto::aes_gcm_seal(vault_key, kek.value());
  crypto::wipe(kek.value());
  if (!sealed) return core::err(sealed.error());
  PivWrap w;
  w.label = label;
  w.serial = serial;
  w.slot = slot;
  w.cardPublicKey = crypto::base64_encode(card_point);
  w.ephemeralPublicKey = crypto::base64_encode(ephemeral.value().public_point);
  w.kekSalt = crypto::base64_encode(salt);
  w.wrapNonce = crypto::base64_encode(sealed.value().nonce);
  w.wrappedVaultKey = crypto::base64_encode(sealed.value().ciphertext);
  w.createdAt = sync::utc_stamp_now();
  w.epoch = epoch;
  w.requiresPassword = password.has_value();
  return w;
}

PivAttempt piv_wrap_open(PcscApi& pcsc, const PivWrap& wrap, const std::optional<std::string>& password) {
  auto guard = yubikey::yubikey_global_lock("piv");
  auto session = piv_card_session(pcsc, wrap.serial);
  if (!session) {
    log(app::LogLevel::Debug, fmt::format("unlock: wrap '{}' serial={} not available: {}", wrap.label, wrap.serial,
                                          session.error()));
    return PivUnavailable{};
  }
  PivCard& card = session.value().card;
  const auto started = core::clock().now();
  auto attempt = [&]() -> core::Result<crypto::Key32> {
    auto point = crypto::base64_decode(wrap.ephemeralPublicKey);
    if (!point) return core::err(point.error());
    if (auto st = p256_point_check(point.value(), "Wrap ephemeral key"); !st) return core::err(st.error());
    auto salt = crypto::base64_decode(wrap.kekSalt);
    if (!salt) return core::err(salt.error());
    auto nonce = crypto::base64_decode(wrap.wrapNonce);
    if (!nonce) return core::err(nonce.error());
    auto sealed = crypto::base64_decode(wrap.wrappedVaultKey);
    if (!sealed) return core::err(sealed.error());
    const auto agreed = core::clock().now();
    auto secret = card_ecdh(card, wrap.slot, point.value());
    log(app::LogLevel::Debug, fmt::format("ecdh serial={} slot={} ok={} in {}ms", wrap.serial, slot_text(wrap.slot),
                                          secret.ok() ? "true" : "false", ms_since(agreed)));
    if (!secret) return core::err(secret.error());
    auto kek = piv_kek_derive(secret.value(), wrap.requiresPassword ? password : std::nullopt, salt.value());
    crypto::wipe(secret.value());
    if (!kek) return core::err(kek.error());
    auto key = crypto::wrapped_key_open(sealed.value(), nonce.value(), kek.value());
    crypto::wipe(kek.value());
    if (!key) return core::err(fmt::format("Wrap '{}' did not unwrap (wrong key or password)", wrap.label));
    return key;
  };
  auto key = attempt();
  card.close();
  if (!key) {
    log(app::LogLevel::Warn, fmt::format("unlock: wrap '{}' serial={} failed: {}", wrap.label, wrap.serial, key.error()));
    return PivFailed{key.error()};
  }
  log(app::LogLevel::Info, fmt::format("unlock: wrap '{}' serial={} slot={} epoch={} unwrapped in {}ms", wrap.label,
                                       wrap.serial, slot_text(wrap.slot), wrap.epoch, ms_since(started)));
  PivOpened out;
  out.key = key.value();
  crypto::wipe(key.value());
  return out;
}

void piv_rerandomize(const crypto::Key32& vault_key, const std::optional<std::string>& password) {
  auto config = vault_config_load();
  if (!config) {
    log(app::LogLevel::Warn, "re-randomize: config load failed: " + config.error());
    return;
  }
  const uint32_t epoch = vault_stored_epoch().epoch;
  struct Replacement {
    std::string label, created_at;
    PivWrap wrap;
  };
  std::vector<Replacement> made;
  size_t skipped = 0;
  for (const auto& w : config.value().pivWraps) {
    if (w.epoch != epoch || (w.requiresPassword && !password)) {
      ++skipped;
      continue;
    }
    auto point = crypto::base64_decode(w.cardPublicKey);
    auto fresh = point ? piv_wrap_create(vault_key, point.value(), w.requiresPassword ? password : std::nullopt,
                                         w.epoch, w.label, w.serial, w.slot)
                       : core::Result<PivWrap>(core::err(point.error()));
    if (!fresh) {
      log(app::LogLevel::Warn, fmt::format("re-randomize: wrap '{}' failed: {}", w.label, fresh.error()));
      continue;
    }
    made.push_back({w.label, w.createdAt, std::move(fresh.value())});
  }
  if (made.empty()) return;
  // Matched by label and creation time, so a wrap removed or re-made since
  // the first load is not brought back.
  auto lock = vault_config_lock();
  auto reloaded = vault_config_load();
  if (!reloaded) {
    log(app::LogLevel::Warn, "re-randomize: config reload failed: " + reloaded.error());
    return;
  }
  size_t replaced = 0;
  for (auto& r : made) {
    for (auto& w : reloaded.value().pivWraps) {
      if (w.label == r.label && w.createdAt == r.created_at) {
        w = std::move(r.wrap);
        ++replaced;
        break;
      }
    }
  }
  if (replaced == 0) return;
  if (auto st = vault_config_save(reloaded.value()); !st) {
    log(app::LogLevel::Warn, "re-randomize: save failed (old wraps stay valid): " + st.error());
    return;
  }
  log(app::LogLevel::Info,
      fmt::format("re-randomized {} PIV wrap(s) after unlock ({} skipped)", replaced, skipped));
}

}  // namespace quillon::vault::piv
