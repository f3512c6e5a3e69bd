#include "auth/auth_file.h"
#include "auth/finalize_login.h"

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
#include "core/json_record.h"
#include "core/strict_json.h"
#include "core/thread.h"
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

using enum core::JsonPresence;
constexpr core::JsonField<AuthState> kAuthStateFields[] = {
    core::json_field<&AuthState::user_id>("user_id", Required),
    core::json_field<&AuthState::email>("email", Required),
    core::json_field<&AuthState::session_token>("session_token", Required),
    core::json_field<&AuthState::device_fingerprint>("device_fingerprint", Required),
    core::json_field<&AuthState::lastVerified>("lastVerified", Required),
};
constexpr core::JsonRecordShape<AuthState> kAuthStateShape{"struct AuthState", kAuthStateFields};

}  // namespace

namespace {

// The key derivation started ahead of the load, at most one at a time.
struct Prefetch {
  std::mutex mu;
  std::optional<core::NamedThread> thread;
};

Prefetch& prefetch() {
  static Prefetch* p = new Prefetch();
  return *p;
}

}  // namespace

fs::path auth_file_path() { return app::app_data_dir() / "auth.dat"; }

void auth_file_key_prefetch_start() {
  if (!core::env().exists(auth_file_path())) return;
  Prefetch& p = prefetch();
  std::lock_guard g(p.mu);
  if (p.thread) return;
  auto t = core::spawn_thread("auth-key", core::kDefaultThreadStack,
                              [] { (void)auth_file_key(device_fingerprint_compute()); });
  // A thread that does not start only leaves the derivation to the load.
  if (t) p.thread = std::move(*t);
}

void auth_file_key_prefetch_join() {
  std::optional<core::NamedThread> t;
  {
    Prefetch& p = prefetch();
    std::lock_guard g(p.mu);
    t = std::move(p.thread);
    p.thread.reset();
  }
  if (t && t->joinable()) t->join();
}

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
  std::string text;
  core::JsonWriter w(text, /*pretty=*/false);
  core::json_write_record(w, kAuthStateShape, s);
  return text;
}

core::Result<AuthState> auth_state_from_json(std::string_view text) {
  auto v = core::parse_json(text, core::JsonForm::Text);
  if (!v) return core::err(core::json_error_text(v.error(), text));
  AuthState s;
  auto st = core::json_read_record(*v, core::JsonForm::Text, kAuthStateShape, s);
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
  // The session is taken up once the data folder is its account's.
  return restored_session_take_up(std::move(*state));
}

}  // namespace quillon::auth
