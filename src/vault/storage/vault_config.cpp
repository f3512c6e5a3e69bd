#include "vault/storage/vault_config.h"

#include "core/env.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "sync/sync_file_type.h"
#include "vault/storage/vault_paths.h"
#include "vault/vault_sync.h"

namespace quillon::vault {

using core::JsonForm;
using core::JsonStatus;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

constexpr JsonForm kForm = JsonForm::Text;

// A PIV slot number.
struct U8 {
  using type = uint8_t;
  static JsonStatus read(uint8_t& out, const JsonValue& v, JsonForm) {
    auto r = core::json_unsigned(v, 255, "u8");
    if (!r) return std::move(r).take_error();
    out = static_cast<uint8_t>(*r);
    return {};
  }
  static void write(core::JsonSink& out, uint8_t u) { out.uint(u); }
};

constexpr core::JsonField<YubiKeyWrap> kYubiKeyWrapFields[] = {
    json_field<&YubiKeyWrap::label>("label", Required),
    json_field<&YubiKeyWrap::serial>("serial", Optional, Omitted),
    json_field<&YubiKeyWrap::challenge>("challenge", Required),
    json_field<&YubiKeyWrap::kekSalt>("kekSalt", Required),
    json_field<&YubiKeyWrap::wrapNonce>("wrapNonce", Required),
    json_field<&YubiKeyWrap::wrappedVaultKey>("wrappedVaultKey", Required),
    json_field<&YubiKeyWrap::createdAt>("createdAt", Required),
    json_field<&YubiKeyWrap::epoch>("epoch"),
    json_field<&YubiKeyWrap::requiresPassword>("requiresPassword"),
};
constexpr core::JsonRecordShape<YubiKeyWrap> kYubiKeyWrap{"struct YubiKeyWrap", kYubiKeyWrapFields};

constexpr core::JsonField<ContentKey> kContentKeyFields[] = {
    json_field<&ContentKey::keyId>("keyId", Required),
    json_field<&ContentKey::wrapNonce>("wrapNonce", Required),
    json_field<&ContentKey::wrappedKey>("wrappedKey", Required),
    json_field<&ContentKey::epoch>("epoch"),
    json_field<&ContentKey::createdAt>("createdAt", Required),
};
constexpr core::JsonRecordShape<ContentKey> kContentKey{"struct ContentKey", kContentKeyFields};

constexpr core::JsonField<PivWrap> kPivWrapFields[] = {
    json_field<&PivWrap::label>("label", Required),
    json_field<&PivWrap::serial>("serial", Required),
    json_field<&PivWrap::slot, U8>("slot", Required),
    json_field<&PivWrap::cardPublicKey>("cardPublicKey", Required),
    json_field<&PivWrap::ephemeralPublicKey>("ephemeralPublicKey", Required),
    json_field<&PivWrap::kekSalt>("kekSalt", Required),
    json_field<&PivWrap::wrapNonce>("wrapNonce", Required),
    json_field<&PivWrap::wrappedVaultKey>("wrappedVaultKey", Required),
    json_field<&PivWrap::createdAt>("createdAt", Required),
    json_field<&PivWrap::epoch>("epoch"),
    json_field<&PivWrap::requiresPassword>("requiresPassword"),
};
constexpr core::JsonRecordShape<PivWrap> kPivWrap{"struct PivWrap", kPivWrapFields};

constexpr core::JsonField<VaultConfig> kVaultConfigFields[] = {
    json_field<&VaultConfig::password_hash>("password_hash", Optional, Omitted),
    json_field<&VaultConfig::salt>("salt", Optional, Omitted),
    json_field<&VaultConfig::createdAt>("createdAt", Required),
    json_field<&VaultConfig::version>("version", Required),
    json_field<&VaultConfig::yubikeyWraps, jk::List<jk::Record<kYubiKeyWrap>>>("yubikeyWraps"),
    json_field<&VaultConfig::contentKeys, jk::List<jk::Record<kContentKey>>>("contentKeys", Optional, Omitted),
    json_field<&VaultConfig::pivWraps, jk::List<jk::Record<kPivWrap>>>("pivWraps", Optional, Omitted),
};
constexpr core::JsonRecordShape<VaultConfig> kVaultConfig{"struct VaultConfig", kVaultConfigFields};

}  // namespace

core::Result<VaultConfig> vault_config_from_json_str(std::string_view text) {
  auto v = core::parse_json(text, kForm);
  if (!v) return core::err(core::json_error_text(v.error(), text));
  auto c = core::json_read_new(*v, kForm, kVaultConfig);
  if (!c) return core::err(core::json_error_text(c.error(), text));
  return std::move(*c);
}

void vault_config_write_json(core::JsonSink& o, const VaultConfig& c) { core::json_write_record<kVaultConfig>(o, c); }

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

core::Result<LoadedVaultConfig> vault_config_load_with_text() {
  auto path = vault_config_path();
  if (!path) return core::err(path.error());
  auto text = core::env().read_file(*path);
  if (!text) return core::err("Read config error: " + text.error());
  auto c = vault_config_from_json_str(*text);
  if (!c) return core::err("Parse config error: " + c.error());
  return LoadedVaultConfig{std::move(*c), std::move(*text)};
}

core::Result<VaultConfig> vault_config_load() {
  auto loaded = vault_config_load_with_text();
  if (!loaded) return core::err(loaded.error());
  return std::move(loaded->config);
}

core::Status vault_config_save(const VaultConfig& config) { return vault_config_write_text(vault_config_to_json(config)); }

core::Status vault_config_write_text(std::string_view text) {
  auto path = vault_config_path();
  if (!path) return core::err(path.error());
  if (auto st = core::env().write_file_atomic(*path, text); !st) return core::err("Write error: " + st.error());
  vault_sync_mark_pending_if_enabled(sync::SyncFileType::VaultConfig);
  return {};
}

}  // namespace quillon::vault
