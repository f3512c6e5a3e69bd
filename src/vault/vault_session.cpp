#include "vault/vault_session.h"

#include <chrono>
#include <shared_mutex>

#include "core/clock.h"
#include "crypto/aead.h"
#include "crypto/digest.h"
#include "crypto/key_protection.h"
#include "settings/store/settings_store.h"
#include "vault/storage/vault_data.h"

namespace quillon::vault {

namespace {

struct PasswordVerifier {
  std::array<uint8_t, 16> salt{};
  crypto::Sha256 digest{};
};

struct CachedKey {
  std::string key_id;
  crypto::Bytes blob;  // masked; empty when it could not be kept
};

struct VaultSession {
  std::optional<crypto::Bytes> held_key;
  std::vector<VaultEntry> entries;
  std::vector<CachedKey> content_key_cache;
  std::optional<std::string> current_content_key_id;
  std::optional<crypto::Bytes> vault_salt;
  std::optional<core::SteadyTime> last_activity;
  uint32_t epoch = 0;
  bool twofa = false;
  std::optional<PasswordVerifier> password_verifier;
  uint64_t generation = 0;
  uint64_t revision = 0;  // moves on with every change of `entries`
};

struct Cell {
  std::shared_mutex mu;
  VaultSession s;
};

Cell& cell() {
  static auto* c = new Cell();  // lives until the process ends: sign-out may lock at exit
  return *c;
}

std::mutex& recent_tap_mu() {
  static std::mutex mu;
  return mu;
}
std::optional<core::SteadyTime>& recent_tap_at() {
  static std::optional<core::SteadyTime> t;
  return t;
}

void clear_key_cache_locked(VaultSession& s) {
  for (auto& k : s.content_key_cache) crypto::wipe(k.blob);
  s.content_key_cache.clear();
  s.current_content_key_id.reset();
}

void clear_verifier_locked(VaultSession& s) {
  if (s.password_verifier) crypto::secure_zero(&*s.password_verifier, sizeof(PasswordVerifier));
  s.password_verifier.reset();
}

void wipe_entries(std::vector<VaultEntry>& entries) {
  for (auto& e : entries) crypto::wipe(e.password);
  entries.clear();
}

void lock_locked(VaultSession& s) {
  if (s.held_key) crypto::wipe(*s.held_key);
  s.held_key.reset();
  if (s.vault_salt) crypto::wipe(*s.vault_salt);
  s.vault_salt.reset();
  s.last_activity.reset();
  wipe_entries(s.entries);
  s.epoch = 0;
  s.twofa = false;
  clear_key_cache_locked(s);
  clear_verifier_locked(s);
  ++s.generation;
  ++s.revision;
}

// Whole seconds since the last use.
uint64_t idle_secs_locked(const VaultSession& s) {
  auto elapsed = core::clock().now() - *s.last_activity;
  if (elapsed.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

// Keeps the key; "key not kept, vault stays locked: <reason>" when it cannot.
core::Status set_key_locked(VaultSession& s, crypto::Key32& key) {
  auto blob = crypto::held_key_protect(key);
  if (s.held_key) crypto::wipe(*s.held_key);
  s.held_key.reset();
  if (!blob) return core::err("key not kept, vault stays locked: " + blob.error());
  s.held_key = std::move(*blob);
  return {};
}

}  // namespace

std::optional<crypto::Key32> vault_unlocked_key() {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  if (!c.s.held_key) return std::nullopt;
  return crypto::key32_from_held_bytes(*c.s.held_key);
}

SessionEpoch vault_session_epoch() {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  return {c.s.epoch, c.s.twofa};
}

std::vector<VaultEntry> vault_entries_snapshot() {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  return c.s.entries;
}

core::Result<std::string> vault_session_entries_json() {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  return vault_entries_to_json(c.s.entries);
}

std::optional<crypto::Bytes> vault_session_salt() {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  return c.s.vault_salt;
}

uint64_t vault_session_lock_timeout_secs() {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  if (!c.s.held_key || !c.s.last_activity) return 0;
  auto elapsed = core::clock().now() - *c.s.last_activity;
  auto limit = std::chrono::seconds(kVaultIdleLockSecs);
  if (elapsed >= limit) return 0;
  if (elapsed.count() < 0) return kVaultIdleLockSecs;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(limit - elapsed).count());
}

bool vault_auto_lock_check() {
  Cell& c = cell();
  {
    std::shared_lock g(c.mu);
    if (!c.s.held_key) return false;
    if (c.s.twofa) return true;
    auto settings = settings::settings_snapshot();
    if (settings && (*settings)->vaultStayUnlocked) return true;
    if (!c.s.last_activity) return true;
    if (idle_secs_locked(c.s) < kVaultIdleLockSecs) return true;
  }
  vault_lock_session();
  return false;
}

void vault_session_touch() {
  Cell& c = cell();
  std::unique_lock g(c.mu);
  if (c.s.held_key) c.s.last_activity = core::clock().now();
}

std::optional<std::vector<VaultEntry>> vault_expansion_entries() {
  if (!vault_auto_lock_check()) return std::nullopt;
  vault_session_touch();
  Cell& c = cell();
  std::shared_lock g(c.mu);
  if (!c.s.held_key) return std::nullopt;
  return c.s.entries;
}

VaultExpansionHit vault_expansion_entry(std::string_view word) {
  VaultExpansionHit hit;
  if (!vault_auto_lock_check()) return hit;
  vault_session_touch();
  Cell& c = cell();
  std::shared_lock g(c.mu);
  if (!c.s.held_key) return hit;
  hit.unlocked = true;
  for (const auto& e : c.s.entries)
    if (e.abbreviation == word) {
      hit.entry = e;
      break;
    }
  return hit;
}

std::optional<VaultEntry> vault_entry_copy(std::string_view id) {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  if (!c.s.held_key) return std::nullopt;
  for (const auto& e : c.s.entries)
    if (e.id == id) return e;
  return std::nullopt;
}

uint64_t vault_entries_revision() {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  return c.s.revision;
}

core::Status vault_session_open_password(crypto::Key32& key, crypto::Bytes salt, std::vector<VaultEntry> entries,
                                         uint32_t epoch) {
  Cell& c = cell();
  std::unique_lock g(c.mu);
  if (auto st = set_key_locked(c.s, key); !st) {
    crypto::wipe(salt);
    wipe_entries(entries);
    return st;
  }
  if (c.s.vault_salt) crypto::wipe(*c.s.vault_salt);
  c.s.vault_salt = std::move(salt);
  c.s.last_activity = core::clock().now();
  wipe_entries(c.s.entries);
  c.s.entries = std::move(entries);
  c.s.epoch = epoch;
  c.s.twofa = false;
  clear_key_cache_locked(c.s);
  clear_verifier_locked(c.s);
  ++c.s.generation;
  ++c.s.revision;
  return {};
}

core::Status vault_session_install(crypto::Key32& key, std::vector<VaultEntry> entries, uint32_t epoch, bool twofa) {
  Cell& c = cell();
  std::unique_lock g(c.mu);
  if (auto st = set_key_locked(c.s, key); !st) {
    wipe_entries(entries);
    return st;
  }
  if (c.s.vault_salt) crypto::wipe(*c.s.vault_salt);
  c.s.vault_salt.reset();
  c.s.last_activity = core::clock().now();
  wipe_entries(c.s.entries);
  c.s.entries = std::move(entries);
  c.s.epoch = epoch;
  c.s.twofa = twofa;
  clear_key_cache_locked(c.s);
  clear_verifier_locked(c.s);
  ++c.s.generation;
  ++c.s.revision;
  return {};
}

core::Status vault_session_reinstall(crypto::Key32& key, uint32_t epoch, bool twofa) {
  Cell& c = cell();
  std::unique_lock g(c.mu);
  if (auto st = set_key_locked(c.s, key); !st) {
    lock_locked(c.s);
    return st;
  }
  if (c.s.vault_salt) crypto::wipe(*c.s.vault_salt);
  c.s.vault_salt.reset();
  c.s.last_activity = core::clock().now();
  c.s.epoch = epoch;
  c.s.twofa = twofa;
  return {};
}

void vault_lock_session() {
  Cell& c = cell();
  std::unique_lock g(c.mu);
  lock_locked(c.s);
  std::lock_guard t(recent_tap_mu());
  recent_tap_at().reset();
}

std::unique_lock<std::mutex> vault_entries_lock() {
  static std::mutex mu;
  return std::unique_lock<std::mutex>(mu);
}

EntriesSnapshot vault_entries_snapshot_tagged() {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  return {c.s.entries, c.s.generation};
}

bool vault_session_replace_entries_if(uint64_t generation, std::vector<VaultEntry> entries) {
  Cell& c = cell();
  std::unique_lock g(c.mu);
  if (!c.s.held_key || c.s.generation != generation) {
    wipe_entries(entries);
    return false;
  }
  wipe_entries(c.s.entries);
  c.s.entries = std::move(entries);
  ++c.s.revision;
  c.s.last_activity = core::clock().now();
  return true;
}

void vault_session_replace_entries(std::vector<VaultEntry> entries) {
  Cell& c = cell();
  std::unique_lock g(c.mu);
  wipe_entries(c.s.entries);
  c.s.entries = std::move(entries);
  ++c.s.revision;
  c.s.last_activity = core::clock().now();
}

bool vault_session_cache_install(std::vector<std::pair<std::string, crypto::Key32>>& keys,
                                 std::optional<std::string> current_id) {
  Cell& c = cell();
  std::unique_lock g(c.mu);
  if (!c.s.held_key) {
    for (auto& [id, k] : keys) crypto::wipe(k);
    return false;
  }
  clear_key_cache_locked(c.s);
  for (auto& [id, k] : keys) {
    auto blob = crypto::held_key_protect(k);  // zeroes k
    c.s.content_key_cache.push_back({id, blob ? std::move(*blob) : crypto::Bytes{}});
  }
  c.s.current_content_key_id = std::move(current_id);
  return true;
}

std::optional<crypto::Key32> vault_session_cached_key(std::string_view key_id) {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  for (const auto& k : c.s.content_key_cache)
    if (k.key_id == key_id) return crypto::key32_from_held_bytes(k.blob);
  return std::nullopt;
}

std::optional<std::string> vault_session_current_content_key_id() {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  return c.s.current_content_key_id;
}

std::vector<std::string> vault_session_cached_key_ids() {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  std::vector<std::string> out;
  for (const auto& k : c.s.content_key_cache) out.push_back(k.key_id);
  return out;
}

VerifierCheck vault_session_verifier_check(std::string_view password) {
  Cell& c = cell();
  std::shared_lock g(c.mu);
  if (!c.s.password_verifier) return VerifierCheck::Missing;
  std::string input(c.s.password_verifier->salt.begin(), c.s.password_verifier->salt.end());
  input += password;
  crypto::Sha256 digest = crypto::sha256(crypto::as_bytes(input));
  crypto::wipe(input);
  return crypto::equal_in_constant_time(digest, c.s.password_verifier->digest) ? VerifierCheck::Match
                                                                               : VerifierCheck::Mismatch;
}

void vault_session_set_verifier(std::string_view password) {
  PasswordVerifier v;
  crypto::Bytes salt = crypto::random_bytes(v.salt.size());
  std::copy(salt.begin(), salt.end(), v.salt.begin());
  std::string input(v.salt.begin(), v.salt.end());
  input += password;
  v.digest = crypto::sha256(crypto::as_bytes(input));
  crypto::wipe(input);
  Cell& c = cell();
  std::unique_lock g(c.mu);
  clear_verifier_locked(c.s);
  c.s.password_verifier = v;
  crypto::secure_zero(&v, sizeof v);
}

core::Result<std::optional<std::string>> wrap_password_check(const std::optional<std::string>& password) {
  if (!vault_stored_epoch().twofa) return std::optional<std::string>{};
  if (!password)
    return core::err("2FA is enabled \u2014 enrolling a YubiKey requires the master password (the wrap must mix both "
                     "factors)");
  switch (vault_session_verifier_check(*password)) {
    case VerifierCheck::Missing:
      return core::err("Session is missing its password verifier \u2014 lock and unlock the vault, then retry");
    case VerifierCheck::Mismatch: return core::err("Master password does not match");
    case VerifierCheck::Match: break;
  }
  return std::optional<std::string>(*password);
}

std::atomic<bool>& yubikey_awaiting_tap() {
  static std::atomic<bool> flag{false};
  return flag;
}

void vault_session_record_tap(core::SteadyTime at) {
  std::lock_guard t(recent_tap_mu());
  recent_tap_at() = at;
}

std::optional<core::SteadyTime> vault_session_take_tap() {
  std::lock_guard t(recent_tap_mu());
  auto at = recent_tap_at();
  recent_tap_at().reset();
  return at;
}

void vault_session_reset_for_testing() {
  vault_lock_session();
  yubikey_awaiting_tap().store(false);
}

}  // namespace quillon::vault
