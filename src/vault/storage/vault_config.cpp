#include "vault/storage/vault_config.h"

#include "core/env.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "sync/sync_file_type.h"
#include "vault/storage/vault_paths.h"
#include "vault/vault_sync.h"

namespace quillon::vault {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

constexpr JsonForm kForm = JsonForm::Text;

JsonStatus store_u8(uint8_t& out, const JsonValue& v) {
  auto r = core::json_unsigned(v, 255, "u8");
  if (!r) return std::move(r).take_error();
  out = static_cast<uint8_t>(*r);
  return {};
}

// A u32 where null means none.
JsonStatus store_opt_u32(std::optional<uint32_t>& out, const JsonValue& v) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  return core::json_store_opt(out, core::json_u32(v));
}

template <class T>
JsonStatus store_list(std::vector<T>& out, const JsonValue& v, JsonResult<T> (*read)(const JsonValue&)) {
  out.clear();
  return core::json_each_item(v, kForm, [&](const JsonValue& item) -> JsonStatus {
    auto r = read(item);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(*r));
    return {};
  });
}

JsonResult<YubiKeyWrap> yubikey_wrap_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"label",     "serial",    "challenge", "kekSalt",         "wrapNonce",
                                                 "wrappedVaultKey", "createdAt", "epoch", "requiresPassword"};
  static const core::JsonRecordShape kShape{"struct YubiKeyWrap", kFields, 0b0'0111'1101};
  YubiKeyWrap w;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(w.label, core::json_string(f));
      case 1: return store_opt_u32(w.serial, f);
      case 2: return core::json_store(w.challenge, core::json_string(f));
      case 3: return core::json_store(w.kekSalt, core::json_string(f));
      case 4: return core::json_store(w.wrapNonce, core::json_string(f));
      case 5: return core::json_store(w.wrappedVaultKey, core::json_string(f));
      case 6: return core::json_store(w.createdAt, core::json_string(f));
      case 7: return core::json_store(w.epoch, core::json_u32(f));
      default: return core::json_store(w.requiresPassword, core::json_bool(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return w;
}

JsonResult<ContentKey> content_key_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"keyId", "wrapNonce", "wrappedKey", "epoch", "createdAt"};
  static const core::JsonRecordShape kShape{"struct ContentKey", kFields, 0b10111};
  ContentKey k;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(k.keyId, core::json_string(f));
      case 1: return core::json_store(k.wrapNonce, core::json_string(f));
      case 2: return core::json_store(k.wrappedKey, core::json_string(f));
      case 3: return core::json_store(k.epoch, core::json_u32(f));
      default: return core::json_store(k.createdAt, core::json_string(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return k;
}

JsonResult<PivWrap> piv_wrap_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"label",     "serial",          "slot",      "cardPublicKey",
                                                 "ephemeralPublicKey", "kekSalt", "wrapNonce", "wrappedVaultKey",
                                                 "createdAt", "epoch",           "requiresPassword"};
  static const core::JsonRecordShape kShape{"struct PivWrap", kFields, 0b001'1111'1111};
  PivWrap w;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(w.label, core::json_string(f));
      case 1: return core::json_store(w.serial, core::json_u32(f));
      case 2: return store_u8(w.slot, f);
      case 3: return core::json_store(w.cardPublicKey, core::json_string(f));
      case 4: return core::json_store(w.ephemeralPublicKey, core::json_string(f));
      case 5: return core::json_store(w.kekSalt, core::json_string(f));
      case 6: return core::json_store(w.wrapNonce, core::json_string(f));
      case 7: return core::json_store(w.wrappedVaultKey, core::json_string(f));
      case 8: return core::json_store(w.createdAt, core::json_string(f));
      case 9: return core::json_store(w.epoch, core::json_u32(f));
      default: return core::json_store(w.requiresPassword, core::json_bool(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return w;
}

JsonResult<VaultConfig> vault_config_from_json(const JsonValue& v) {
  static constexpr std::string_view kFields[] = {"password_hash", "salt",        "createdAt", "version",
                                                 "yubikeyWraps",  "contentKeys", "pivWraps"};
  static const core::JsonRecordShape kShape{"struct VaultConfig", kFields, 0b000'1100};
  VaultConfig c;
  auto s = core::json_read_record(v, kForm, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return core::json_store(c.password_hash, core::json_opt_string(f));
      case 1: return core::json_store(c.salt, core::json_opt_string(f));
      case 2: return core::json_store(c.createdAt, core::json_string(f));
      case 3: return core::json_store(c.version, core::json_u32(f));
      case 4: return store_list(c.yubikeyWraps, f, yubikey_wrap_from_json);
      case 5: return store_list(c.contentKeys, f, content_key_from_json);
      default: return store_list(c.pivWraps, f, piv_wrap_from_json);
    }
  });
  if (!s) return std::move(s).take_error();
  return c;
}

void write_yubikey_wrap(core::JsonSink& o, const YubiKeyWrap& w) {
  o.begin_object();
  o.member("label", w.label);
  if (w.serial) {
    o.key("serial");
    o.uint(*w.serial);
  }
  o.member("challenge", w.challenge);
  o.member("kekSalt", w.kekSalt);
  o.member("wrapNonce", w.wrapNonce);
  o.member("wrappedVaultKey", w.wrappedVaultKey);
  o.member("createdAt", w.createdAt);
  o.key("epoch");
  o.uint(w.epoch);
  o.member("requiresPassword", w.requiresPassword);
  o.end_object();
}

void write_content_key(core::JsonSink& o, const ContentKey& k) {
  o.begin_object();
  o.member("keyId", k.keyId);
  o.member("wrapNonce", k.wrapNonce);
  o.member("wrappedKey", k.wrappedKey);
  o.key("epoch");
  o.uint(k.epoch);
  o.member("createdAt", k.createdAt);
  o.end_object();
}

void write_piv_wrap(core::JsonSink& o, const PivWrap& w) {
  o.begin_object();
  o.member("label", w.label);
  o.key("serial");
  o.uint(w.serial);
  o.key("slot");
  o.uint(w.slot);
  o.member("cardPublicKey", w.cardPublicKey);
  o.member("ephemeralPublicKey", w.ephemeralPublicKey);
  o.member("kekSalt", w.kekSalt);
  o.member("wrapNonce", w.wrapNonce);
  o.member("wrappedVaultKey", w.wrappedVaultKey);
  o.member("createdAt", w.createdAt);
  o.key("epoch");
  o.uint(w.epoch);
  o.member("requiresPassword", w.requiresPassword);
  o.end_object();
}

template <class T>
void write_list(core::JsonSink& o, std::string_view key, const std::vector<T>& list,
                void (*write)(core::JsonSink&, const T&)) {
  o.key(key);
  o.begin_array();
  for (const auto& item : list) write(o, item);
  o.end_array();
}

}  // namespace

core::Result<VaultConfig> vault_config_from_json_str(std::string_view text) {
  auto v = core::parse_json(text, kForm);
  if (!v) return core::err(core::json_error_text(v.error(), text));
  auto c = vault_config_from_json(*v);
  if (!c) return core::err(core::json_error_text(c.error(), text));
  return std::move(*c);
}

void vault_config_write_json(core::JsonSink& o, const VaultConfig& c) {
  o.begin_object();
  if (c.password_hash) o.member("password_hash", *c.password_hash);
  if (c.salt) o.member("salt", *c.salt);
  o.member("createdAt", c.createdAt);
  o.key("version");
  o.uint(c.version);
  write_list(o, "yubikeyWraps", c.yubikeyWraps, write_yubikey_wrap);
  if (!c.contentKeys.empty()) write_list(o, "contentKeys", c.contentKeys, write_content_key);
  if (!c.pivWraps.empty()) write_list(o, "pivWraps", c.pivWraps, write_piv_wrap);
  o.end_object();
}

std::string vault_config_to_json(const VaultConfig& c) {
  std::string out;
  core::JsonWriter w(out, true);
  vault_config_write_json(w, c);
  return out;
}

std::vector<std::string> current_wrap_labels(const VaultConfig& c, uint32_t epoch) {
  std::vector<std::string> out;
  for (const auto& w : c.yubikeyWraps)
    if (w.epoch == epoch) out.push_back(w.label);
  for (const auto& w : c.pivWraps)
    if (w.epoch == epoch) out.push_back(w.label);
  return out;
}

std::unique_lock<std::mutex> vault_config_lock() {
  static std::mutex mu;
  return std::unique_lock<std::mutex>(mu);
}

core::Result<VaultConfig> vault_config_load() {
  auto path = vault_config_path();
  if (!path) return core::err(path.error());
  auto text = core::env().read_file(*path);
  if (!text) return core::err("Read config error: " + text.error());
  auto c = vault_config_from_json_str(*text);
  if (!c) return core::err("Parse config error: " + c.error());
  return c;
}

core::Status vault_config_save(const VaultConfig& config) {
  std::string text = vault_config_to_json(config);
  auto path = vault_config_path();
  if (!path) return core::err(path.error());
  if (auto st = core::env().write_file_atomic(*path, text); !st) return core::err("Write error: " + st.error());
  vault_sync_mark_pending_if_enabled(sync::SyncFileType::VaultConfig);
  return {};
}

}  // namespace quillon::vault
