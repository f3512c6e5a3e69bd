#include "auth/auth_file.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "app/data_folder.h"
#include "app/unreadable_file.h"
#include "auth/device_fingerprint.h"
#include "core/json_read.h"
#include "core/strict_json.h"
#include "crypto/aead.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"

namespace quillon::auth {

namespace fs = std::filesystem;

namespace {

struct KeyCache {
  std::mutex mu;
  std::optional<std::string> fingerprint;
  crypto::Key32 key{};
};

KeyCache& key_cache() {
  static KeyCache* c = new KeyCache();
  return *c;
}

}  // namespace

fs::path auth_file_path() { return app::app_data_dir() / "auth.dat"; }

core::Result<crypto::Key32> auth_file_key(const std::string& fingerprint) {
  KeyCache& c = key_cache();
  std::lock_guard g(c.mu);
  if (c.fingerprint && *c.fingerprint == fingerprint) return c.key;
  auto key = crypto::argon2id_derive_key(crypto::as_bytes(fingerprint), crypto::as_bytes(kAuthFileSalt));
  if (!key) return key;
  c.fingerprint = fingerprint;
  c.key = *key;
  return key;
}

std::string auth_state_to_json(const AuthState& s) {
  nlohmann::ordered_json j;
  j["user_id"] = s.user_id;
  j["email"] = s.email;
  j["session_token"] = s.session_token;
  j["device_fingerprint"] = s.device_fingerprint;
  j["lastVerified"] = s.lastVerified;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

core::Result<AuthState> auth_state_from_json(std::string_view text) {
  auto v = core::parse_json(text, core::JsonForm::Text);
  if (!v) return core::err(core::json_error_text(v.error(), text));
  static constexpr std::string_view kFields[] = {"user_id", "email", "session_token", "device_fingerprint",
                                                 "lastVerified"};
  static const core::JsonRecordShape kShape{"struct AuthState", kFields, 0b11111, nullptr};
  AuthState s;
  std::string* slots[] = {&s.user_id, &s.email, &s.session_token, &s.device_fingerprint, &s.lastVerified};
  auto st = core::json_read_record(*v, core::JsonForm::Text, kShape,
                                   [&](size_t i, const core::JsonValue& f) -> core::JsonStatus {
                                     auto str = core::json_string(f);
                                     if (!str) return std::move(str).take_error();
                                     *slots[i] = std::move(*str);
                                     return {};
                                   });
  if (!st) return core::err(core::json_error_text(st.error(), text));
  return s;
}

core::Status auth_state_save(const AuthState& state) {
  fs::path path = auth_file_path();
  if (auto made = core::env().create_dirs(path.parent_path(), core::kPrivateDirMode); !made)
    return core::err("Failed to create auth directory: " + made.error());
  std::string json = auth_state_to_json(state);
  auto key = auth_file_key(state.device_fingerprint);
  if (!key) return core::err(key.error());
  auto sealed = crypto::aes_gcm_seal(crypto::as_bytes(json), *key);
  if (!sealed) return core::err(sealed.error());
  crypto::Bytes bytes = std::move(sealed->nonce);
  bytes.insert(bytes.end(), sealed->ciphertext.begin(), sealed->ciphertext.end());
  if (auto st = core::env().write_file_atomic(path, crypto::base64_encode(bytes)); !st)
    return core::err("Failed to write auth file: " + st.error());
  return {};
}

core::Status auth_state_load() {
  std::string fingerprint = device_fingerprint_compute();
  fs::path path = auth_file_path();
  // A damaged or unreadable file is set aside (logged at ERROR) so that
  // nothing is lost; one that does not decrypt may belong to this machine
  // before a change (a new host name or data root) and stays where it is.
  auto damaged = [&](std::string error) -> core::Status {
    app::set_aside_unreadable_file(path, "auth/account", error);
    return core::err(std::move(error));
  };
  auto text = core::env().read_file_if_exists(path);
  if (!text) return damaged("Failed to read auth file: " + text.error());
  if (!*text) return {};
  auto bytes = crypto::base64_decode(**text);
  if (!bytes) return damaged(bytes.error());
  if (bytes->size() < crypto::kNonceLen) return damaged("Invalid auth file format");
  auto key = auth_file_key(fingerprint);
  if (!key) return core::err(key.error());
  crypto::ByteView all(*bytes);
  auto plain = crypto::aes_gcm_open(all.subspan(crypto::kNonceLen), all.first(crypto::kNonceLen), *key);
  if (!plain) return core::err(plain.error());
  std::string json = crypto::as_text(*plain);
  crypto::wipe(*plain);
  auto state = auth_state_from_json(json);
  crypto::wipe(json);
  if (!state) return damaged("Failed to parse auth state: " + state.error());
  auth_session_set(std::move(*state));
  return {};
}

}  // namespace quillon::auth
