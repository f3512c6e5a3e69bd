#include "tether/identity/device_identity.h"

#include <mutex>

#include "app/logger.h"
#include "app/unreadable_file.h"
#include "core/rfc3339.h"
#include "core/env.h"
#include "core/json_record.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "tether/state_files.h"
#include "zcrypt/container/container.h"
#include "zcrypt/key_slot.h"

namespace quillon::tether {

namespace {

constexpr const char* kTarget = "tether";

std::mutex g_mu;
IdentityPtr& cache() {
  static auto* c = new IdentityPtr();
  return *c;
}

struct IdentityFile {
  double version = 0;
  std::string seed;
  std::string wrap;
  std::string createdAt;
};

using enum core::JsonPresence;
constexpr core::JsonField<IdentityFile> kIdentityFields[] = {
    core::json_field<&IdentityFile::version>("version", Required),
    core::json_field<&IdentityFile::seed>("seed", Required),
    core::json_field<&IdentityFile::wrap>("wrap", Required),
    core::json_field<&IdentityFile::createdAt>("createdAt", Required),
};
constexpr core::JsonRecordShape<IdentityFile> kIdentityShape{"struct IdentityFile", kIdentityFields};

// Zeros every text of a parsed document (the seed's text among them).
void wipe_strings(core::JsonValue& v) {
  crypto::wipe(v.text);
  for (auto& item : v.items) wipe_strings(item);
  for (auto& m : v.members) wipe_strings(m.value);
}

void warn(const std::string& text) { app::session_log_line(app::LogLevel::Warn, kTarget, text); }

// Makes the identity of a seed and caches it.
IdentityPtr install(const Key32& seed) {
  auto pub = tether_device_public_key(seed);
  if (!pub) return nullptr;
  auto id = std::make_shared<DeviceIdentity>();
  id->seed = seed;
  id->public_key = *pub;
  cache().reset();
  cache() = id;
  return id;
}

}  // namespace

std::string tether_identity_file_text(const Key32& seed, const std::string& created_at) {
  std::string seed_text = tether_key_text(seed);
  std::string out = R"({"version":1,"seed":")" + seed_text + R"(","wrap":"none","createdAt":")" + created_at + "\"}";
  crypto::wipe(seed_text);
  return out;
}

core::Result<Key32> tether_identity_file_seed(std::string_view text) {
  auto doc = core::parse_json(text, core::JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  auto file = core::json_read_new(*doc, core::JsonForm::Text, kIdentityShape);
  wipe_strings(*doc);
  if (!file) return core::err(core::json_error_text(file.error(), text));
  crypto::WipeOnExit<std::string> seed_text(file->seed);
  if (file->wrap != "none") return core::err("unsupported wrap '" + file->wrap + "'");
  auto bytes = crypto::base64_decode(file->seed);
  if (!bytes) return core::err(bytes.error());
  crypto::WipeOnExit<crypto::Bytes> seed_bytes(*bytes);
  if (bytes->size() != 32) return core::err("seed is not 32 bytes");
  Key32 seed;
  std::copy(bytes->begin(), bytes->end(), seed.begin());
  return seed;
}

Key32 tether_identity_new_seed() {
  Key32 seed{};
  (void)crypto::random_fill(seed);
  return seed;
}

core::Status tether_identity_save(const Key32& seed) {
  std::string plain = tether_identity_file_text(seed, core::format_rfc3339(core::clock().utc_now()));
  auto sealed = zcrypt::zcrypt_seal_container(crypto::as_bytes(plain), zcrypt::ContainerPayloadType::TetherIdentity);
  crypto::wipe(plain);
  if (!sealed) return core::err(sealed.error());
  auto path = tether_identity_path();
  if (!path) return core::err("no account folder");
  return core::env().write_file_atomic(*path, crypto::as_text(*sealed));
}

IdentityPtr tether_identity_load() {
  std::lock_guard g(g_mu);
  if (cache()) return cache();
  if (!zcrypt::zcrypt_key_present()) return nullptr;
  auto path = tether_identity_path();
  if (!path) {
    warn("device key file not readable right now: no account folder");
    return nullptr;
  }
  auto bytes = core::env().read_file_if_exists(*path);
  if (!bytes) {
    warn("device key file not readable right now: " + bytes.error());
    return nullptr;
  }
  if (*bytes) {
    auto plain = zcrypt::zcrypt_open_container(crypto::as_bytes(**bytes), zcrypt::ContainerPayloadType::TetherIdentity);
    // The key went away meanwhile (a sign-out): the file waits for it.
    if (!plain && !zcrypt::zcrypt_key_present()) return nullptr;
    core::Result<Key32> seed = plain ? tether_identity_file_seed(crypto::as_text(*plain)) : core::err(plain.error());
    if (plain) crypto::wipe(*plain);
    if (seed) {
      auto id = install(*seed);
      crypto::secure_zero(seed->data(), seed->size());
      return id;
    }
    warn("device key file unreadable (" + seed.error() + ") \u2014 generating a new key");
    // The old key stays beside the new one; without it set aside, nothing
    // is written over it.
    if (app::set_aside_unreadable_file(*path, kTarget, seed.error()).empty()) return nullptr;
  }
  Key32 seed = tether_identity_new_seed();
  crypto::WipeOnExit<Key32> wipe_seed(seed);
  if (auto st = tether_identity_save(seed); !st) {
    app::session_log_line(app::LogLevel::Error, kTarget, "device key could not be saved: " + st.error());
    return nullptr;
  }
  if (!*bytes) app::session_log_line(app::LogLevel::Info, kTarget, "device key generated");
  return install(seed);
}

IdentityPtr tether_identity_cached() {
  std::lock_guard g(g_mu);
  return cache();
}

void tether_identity_cache_clear() {
  std::lock_guard g(g_mu);
  cache().reset();
}

}  // namespace quillon::tether
