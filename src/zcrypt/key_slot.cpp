#include "zcrypt/key_slot.h"

#include <mutex>

#include "app/logger.h"
#include "crypto/key_protection.h"

namespace quillon::zcrypt {

namespace {

struct Slot {
  std::mutex mu;
  std::optional<std::string> key_id;
  std::optional<crypto::Bytes> blob;
  uint64_t epoch = 0;
};

Slot& slot() {
  static auto* s = new Slot();
  return *s;
}

void log(app::LogLevel level, const std::string& message) { app::session_log_line(level, "zcrypt", message); }

}  // namespace

std::atomic<bool>& zcrypt_fetch_attempted() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::optional<crypto::Key32> zcrypt_key() {
  Slot& s = slot();
  std::optional<std::string> failure;
  std::optional<crypto::Key32> key;
  {
    std::lock_guard g(s.mu);
    if (!s.blob) return std::nullopt;
    auto plain = crypto::memory_unprotect(*s.blob);
    if (!plain) {
      failure = "DPAPI unprotect failed: " + plain.error();
    } else if (plain->size() != crypto::kKeyLen) {
      failure = "DPAPI unprotect returned wrong length: " + std::to_string(plain->size());
      crypto::wipe(*plain);
    } else {
      key.emplace();
      std::copy(plain->begin(), plain->end(), key->begin());
      crypto::wipe(*plain);
    }
  }
  if (failure) log(app::LogLevel::Error, *failure);
  return key;
}

std::optional<std::string> zcrypt_key_id() {
  Slot& s = slot();
  std::lock_guard g(s.mu);
  return s.key_id;
}

bool zcrypt_key_present() {
  Slot& s = slot();
  std::lock_guard g(s.mu);
  return s.blob.has_value();
}

uint64_t zcrypt_key_epoch() {
  Slot& s = slot();
  std::lock_guard g(s.mu);
  return s.epoch;
}

bool zcrypt_key_install(const std::string& key_id, crypto::Key32& key, std::optional<uint64_t> fetched_at) {
  auto blob = crypto::memory_protection_key(key);
  crypto::wipe(key);
  if (!blob) {
    log(app::LogLevel::Error, "key not kept, sealed data stays encrypted: " + blob.error());
    return false;
  }
  Slot& s = slot();
  {
    std::lock_guard g(s.mu);
    if (!fetched_at || s.epoch == *fetched_at) {
      if (s.blob) crypto::wipe(*s.blob);
      s.blob = std::move(*blob);
      s.key_id = key_id;
      return true;
    }
  }
  crypto::wipe(*blob);
  log(app::LogLevel::Info, "a key fetched for an account that has ended was dropped");
  return false;
}

void zcrypt_key_clear() {
  Slot& s = slot();
  bool had = false;
  {
    std::lock_guard g(s.mu);
    had = s.blob.has_value();
    if (s.blob) crypto::wipe(*s.blob);
    s.blob.reset();
    s.key_id.reset();
    ++s.epoch;
  }
  zcrypt_fetch_attempted().store(false);
  if (had) log(app::LogLevel::Info, "Z-Crypt key cleared from memory");
}

}  // namespace quillon::zcrypt
