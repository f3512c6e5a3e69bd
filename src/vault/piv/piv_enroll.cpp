#include "vault/piv/piv_enroll.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/data_folder.h"
#include "app/logger.h"
#include "app/unreadable_file.h"
#include "core/clock.h"
#include "core/env.h"
#include "crypto/aead.h"
#include "sync/tombstones.h"
#include "vault/piv/p256.h"
#include "vault/piv/piv_card.h"
#include "vault/piv/piv_wrap.h"
#include "vault/storage/vault_data.h"
#include "vault/vault_session.h"
#include "vault/yubikey/hmac_wrap.h"
#include "vault/yubikey/yubikey_lock.h"

namespace quillon::vault::piv {
namespace {

constexpr std::string_view kTarget = "vault/piv";
constexpr ManagementKey kFactoryKey = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::string_view kChangedKey =
    "The PIV management key on this YubiKey was changed from the factory default — PIV enrollment needs the default "
    "key";

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, kTarget, message); }
std::string slot_text(uint8_t slot) { return fmt::format("0x{:02x}", slot); }
long long ms_since(core::SteadyTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - t).count();
}
std::string policy_text(std::optional<uint8_t> p) { return p ? fmt::format("Some({})", *p) : "None"; }

std::string trimmed(const std::string& s) {
  auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::optional<ManagementKey> parse_hex_key(const std::string& hex) {
  if (hex.size() != 48) return std::nullopt;
  ManagementKey out{};
  for (size_t i = 0; i < 24; ++i) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

// One block, ECB, no padding: 3DES (the 24 bytes as three DES keys) or
// AES-192.
crypto::Bytes block_crypt(uint8_t algorithm, const ManagementKey& key, crypto::ByteView block, bool encrypt) {
  const EVP_CIPHER* cipher = algorithm == kAlgo3Des ? EVP_des_ede3_ecb() : EVP_aes_192_ecb();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  crypto::Bytes out(block.size() + 32);
  int n = 0, m = 0;
  if (!c || EVP_CipherInit_ex(c.get(), cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(c.get(), 0) != 1 ||
      EVP_CipherUpdate(c.get(), out.data(), &n, block.data(), static_cast<int>(block.size())) != 1 ||
      EVP_CipherFinal_ex(c.get(), out.data() + n, &m) != 1)
    return {};
  out.resize(static_cast<size_t>(n + m));
  return out;
}

// A transaction with the PIV application selected; ended when dropped.
class Transaction {
 public:
  explicit Transaction(PivCard& card) : card_(card) {}
  ~Transaction() {
    if (open_) piv_transaction_end(card_);
  }
  core::Status begin() {
    if (auto st = piv_transaction_begin(card_); !st) return st;
    open_ = true;
    return piv_select(card_);
  }

 private:
  PivCard& card_;
  bool open_ = false;
};

core::Result<std::vector<TlvItem>> inner_of(const std::vector<uint8_t>& data, uint8_t outer_tag,
                                            std::string_view malformed) {
  auto outer = tlv_parse(data);
  if (!outer) return core::err(outer.error());
  const TlvItem* t = tlv_find(outer.value(), outer_tag);
  if (!t) return core::err(std::string(malformed));
  auto inner = tlv_parse(t->value);
  if (!inner) return core::err(inner.error());
  return inner;
}

// Mutual authentication with the management key (slot 0x9B).
core::Status authenticate(PivCard& card, uint8_t algorithm, const ManagementKey& key) {
  const size_t block = algorithm == kAlgo3Des ? 8 : 16;
  const uint8_t header[4] = {0x00, 0x87, algorithm, kManagementKeySlot};
  const uint8_t ask[4] = {0x7C, 0x02, 0x80, 0x00};
  auto w = apdu_transmit(card, header, ask);
  if (!w) return core::err(w.error());
  if (auto st = apdu_status_check(w.value().status, "Management key authentication (witness)"); !st) return st;
  auto witness_items = inner_of(w.value().data, 0x7C, "Witness malformed");
  if (!witness_items) return core::err(witness_items.error());
  const TlvItem* witness = tlv_find(witness_items.value(), 0x80);
  if (!witness || witness->value.size() != block) return core::err("Witness malformed");

  crypto::Bytes challenge = crypto::random_bytes(block);
  crypto::Bytes decrypted = block_crypt(algorithm, key, witness->value, false);
  if (decrypted.size() != block) return core::err("Management key authentication failed (cipher)");
  crypto::Bytes data{0x7C, static_cast<uint8_t>(2 + block + 2 + block), 0x80, static_cast<uint8_t>(block)};
  data.insert(data.end(), decrypted.begin(), decrypted.end());
  data.push_back(0x81);
  data.push_back(static_cast<uint8_t>(block));
  data.insert(data.end(), challenge.begin(), challenge.end());
  auto r = apdu_transmit(card, header, data);
  crypto::wipe(decrypted);
  if (!r) return core::err(r.error());
  if (r.value().status == 0x6982) return core::err(std::string(kChangedKey));
  if (auto st = apdu_status_check(r.value().status, "Management key authentication"); !st) return st;
  auto items = inner_of(r.value().data, 0x7C, "Auth response malformed");
  if (!items) return core::err(items.error());
  const TlvItem* answer = tlv_find(items.value(), 0x82);
  if (!answer) return core::err("Auth response malformed");
  crypto::Bytes expected = block_crypt(algorithm, key, challenge, true);
  if (expected.size() != answer->value.size() || !std::equal(expected.begin(), expected.end(), answer->value.begin()))
    return core::err("YubiKey failed management-key mutual authentication");
  return core::ok_status();
}

// The highest empty retired slot (first transaction).
core::Result<uint8_t> free_slot(PivCard& card) {
  Transaction tx(card);
  if (auto st = tx.begin(); !st) return core::err(st.error());
  for (int slot = kLastRetiredSlot; slot >= kFirstRetiredSlot; --slot) {
    auto md = piv_slot_metadata(card, static_cast<uint8_t>(slot));
    if (!md) return core::err(md.error());
    if (std::holds_alternative<EmptySlot>(md.value())) return static_cast<uint8_t>(slot);
  }
  return core::err("Every retired PIV slot (0x82-0x95) on this YubiKey is in use — nothing was overwritten");
}

// Second transaction: the slot still free, the management key, generation.
core::Result<crypto::Bytes> generate_in(PivCard& card, uint8_t slot, const ManagementKey& key) {
  Transaction tx(card);
  if (auto st = tx.begin(); !st) return core::err(st.error());
  auto again = piv_slot_metadata(card, slot);
  if (!again) return core::err(again.error());
  if (!std::holds_alternative<EmptySlot>(again.value()))
    return core::err("PIV slot " + slot_text(slot) + " is already in use — refusing to overwrite it");
  auto mgmt = piv_slot_metadata(card, kManagementKeySlot);
  if (!mgmt) return core::err(mgmt.error());
  uint8_t algorithm = kAlgo3Des;
  if (const auto* md = std::get_if<PivSlotMetadata>(&mgmt.value())) {
    // A key configured in piv.json is tried even though the card reports a
    // non-default key: that is what the file is for.
    if (md->default_value == false && piv_management_key_is_factory(key)) return core::err(std::string(kChangedKey));
    if (md->algorithm == kAlgoAes128 || md->algorithm == kAlgoAes256) return core::err(std::string(kChangedKey));
    if (md->algorithm != kAlgo3Des && md->algorithm != kAlgoAes192)
      return core::err("Unsupported PIV management key algorithm " + slot_text(md->algorithm));
    algorithm = md->algorithm;
  }
  if (auto st = authenticate(card, algorithm, key); !st) return core::err(st.error());
  const uint8_t header[4] = {0x00, 0x47, 0x00, slot};
  const uint8_t templ[11] = {0xAC, 0x09, 0x80, 0x01, kAlgoEccP256, 0xAA, 0x01, kPinPolicyNever,
                             0xAB, 0x01, kTouchPolicyAlways};
  auto r = apdu_transmit(card, header, templ);
  if (!r) return core::err(r.error());
  if (auto st = apdu_status_check(r.value().status, "PIV key generation"); !st) return core::err(st.error());
  auto items = tlv_parse(r.value().data);
  if (!items) return core::err(items.error());
  const TlvItem* pub = tlv_find(items.value(), 0x7F49);
  if (!pub) return core::err("Key generation returned no public key");
  return piv_ec_point_from_response(pub->value);
}

// Third transaction: the slot read back with the policies asked for.
core::Status read_back(PivCard& card, uint8_t slot) {
  Transaction tx(card);
  if (auto st = tx.begin(); !st) return st;
  auto md = piv_slot_metadata(card, slot);
  if (!md) return core::err(md.error());
  const auto* m = std::get_if<PivSlotMetadata>(&md.value());
  if (!m) return core::err("The generated PIV key is not readable back from the card");
  if (m->pin_policy != kPinPolicyNever || m->touch_policy != kTouchPolicyAlways)
    return core::err(fmt::format(
        "The YubiKey stored the new key with unexpected policies (PIN {}, touch {}) — not enrolling it",
        policy_text(m->pin_policy), policy_text(m->touch_policy)));
  return core::ok_status();
}

}  // namespace

bool piv_management_key_is_factory(const ManagementKey& key) { return key == kFactoryKey; }

ManagementKey piv_management_key() {
  const auto path = app::app_data_dir() / "piv.json";
  auto text = core::env().read_file_if_exists(path);
  if (!text || !*text) {
    if (!text) log(app::LogLevel::Warn, "piv.json unreadable, using the factory management key: " + text.error());
    return kFactoryKey;
  }
  auto j = nlohmann::json::parse(**text, nullptr, /*allow_exceptions=*/false);
  std::optional<ManagementKey> key;
  if (j.is_object() && j.contains("managementKey") && j["managementKey"].is_string())
    key = parse_hex_key(j["managementKey"].get<std::string>());
  if (key) return *key;
  app::set_aside_unreadable_file(path, "vault/piv",
                                 "`managementKey` must be 48 hexadecimal digits; using the factory management key");
  return kFactoryKey;
}

core::Result<PivWrap> piv_enroll(const yubikey::KeyBuses& keys, const std::string& raw_label,
                                 const std::optional<std::string>& password) {
  const std::string label = trimmed(raw_label);
  if (label.empty()) return core::err("Name the key first");
  auto vault_key = vault_unlocked_key();
  if (!vault_key) return core::err("Vault must be unlocked to enroll a YubiKey");
  struct Wipe {
    crypto::Key32& k;
    ~Wipe() { crypto::wipe(k); }
  } wipe{*vault_key};
  const StoredEpoch stored = vault_stored_epoch();
  auto mixed = wrap_password_check(password);
  if (!mixed) return core::err(mixed.error());
  {
    auto config = vault_config_load();
    if (!config) return core::err(config.error());
    auto same = [&](const auto& w) { return w.label == label; };
    if (std::any_of(config.value().yubikeyWraps.begin(), config.value().yubikeyWraps.end(), same) ||
        std::any_of(config.value().pivWraps.begin(), config.value().pivWraps.end(), same))
      return core::err(fmt::format("A key named '{}' is already enrolled — pick another name", label));
  }
  auto inserted = yubikey::yubikey_detect_all(keys.usb);
  if (inserted.empty()) return core::err("Insert the YubiKey to enroll");
  if (inserted.size() > 1)
    return core::err("Multiple YubiKeys are plugged in — unplug every key except the one being enrolled");
  if (!inserted[0].serial)
    return core::err("The inserted YubiKey's serial is unreadable — PIV enrollment targets the key by serial");
  const uint32_t serial = *inserted[0].serial;
  const ManagementKey mgmt = piv_management_key();

  uint8_t slot = 0;
  crypto::Bytes point;
  {
    // The lock outlives the connection: the card is closed (and reset) first.
    auto guard = yubikey::yubikey_global_lock("piv-enroll");
    auto session = piv_card_session(keys.pcsc, serial);
    if (!session) return core::err(session.error());
    PivCard& card = session.value().card;
    auto free = free_slot(card);
    if (!free) return core::err(free.error());
    slot = free.value();
    const auto started = core::clock().now();
    auto generated = generate_in(card, slot, mgmt);
    if (!generated) return core::err(generated.error());
    point = std::move(generated.value());
    if (auto st = p256_point_check(point, "Generated public key"); !st) return core::err(st.error());
    log(app::LogLevel::Info,
        fmt::format("generated P-256 serial={} slot={} in {}ms", serial, slot_text(slot), ms_since(started)));
    if (auto st = read_back(card, slot); !st) return core::err(st.error());
  }

  auto wrap = piv_wrap_create(*vault_key, point, mixed.value(), stored.epoch, label, serial, slot);
  if (!wrap) return wrap;
  {
    auto lock = vault_config_lock();
    auto config = vault_config_load();
    if (!config) return core::err(config.error());
    std::erase_if(config.value().pivWraps, [&](const PivWrap& w) { return w.label == label; });
    config.value().pivWraps.push_back(wrap.value());
    config.value().version = 2;
    if (auto st = vault_config_save(config.value()); !st) return core::err(st.error());
  }
  (void)sync::tombstones_forget({label});
  log(app::LogLevel::Info, fmt::format("enrolled '{}' serial={} slot={} epoch={} composite={}", label, serial,
                                       slot_text(slot), stored.epoch, wrap.value().requiresPassword));
  return wrap;
}

void piv_rerandomize_start(const crypto::Key32& vault_key, const std::optional<std::string>& password) {
  auto key = std::make_shared<crypto::Key32>(vault_key);
  auto pw = std::make_shared<std::optional<std::string>>(password);
  auto started = yubikey::yubikey_threads().spawn_named("vault-piv-rerandomize", [key, pw] {
    piv_rerandomize(*key, *pw);
    crypto::wipe(*key);
    if (*pw) crypto::wipe(**pw);
  });
  if (!started) {
    crypto::wipe(*key);
    log(app::LogLevel::Warn, "re-randomize: thread spawn failed: " + started.error());
  }
}

}  // namespace quillon::vault::piv
