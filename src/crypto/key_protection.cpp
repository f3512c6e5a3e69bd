#include "crypto/key_protection.h"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "app/logger.h"
#include "core/console.h"
#include "crypto/aead.h"

namespace quillon::crypto {

namespace {

enum class State { NotCreated, Available, Unavailable };

struct MaskingKey {
  std::mutex mu;  // creation (and the test reset)
  std::atomic<State> state{State::NotCreated};
  uint8_t* bytes = nullptr;  // kKeyLen bytes, page-locked, while Available
  PageLockFn lock;
};

MaskingKey& masking() {
  static auto* m = new MaskingKey();  // lives until the process ends
  return *m;
}

core::Status mlock_pages(void* p, size_t n) {
  if (::mlock(p, n) != 0) return core::err(std::strerror(errno));
  return {};
}

void create_locked(MaskingKey& m) {
  auto* buf = new uint8_t[kKeyLen]();
  Key32 fresh = random_key_32();
  std::memcpy(buf, fresh.data(), kKeyLen);
  wipe(fresh);
  auto locked = m.lock ? m.lock(buf, kKeyLen) : mlock_pages(buf, kKeyLen);
  if (!locked) {
    secure_zero(buf, kKeyLen);
    delete[] buf;
    app::session_log_line(app::LogLevel::Error, "vault",
                          "mlock failed for the in-memory masking key; key protection disabled");
    m.state.store(State::Unavailable, std::memory_order_release);
    return;
  }
  m.bytes = buf;
  m.state.store(State::Available, std::memory_order_release);
}

// The masking key, creating it on first use; none while unavailable.
const uint8_t* masking_key() {
  MaskingKey& m = masking();
  State s = m.state.load(std::memory_order_acquire);
  if (s == State::NotCreated) {
    std::lock_guard g(m.mu);
    if (m.state.load(std::memory_order_acquire) == State::NotCreated) create_locked(m);
    s = m.state.load(std::memory_order_acquire);
  }
  return s == State::Available ? m.bytes : nullptr;
}

Key32 masking_copy(const uint8_t* bytes) {
  Key32 k;
  std::memcpy(k.data(), bytes, kKeyLen);
  return k;
}

}  // namespace

bool memory_protection_key_cell() { return masking_key() != nullptr; }

core::Result<Bytes> memory_protection_key(const Key32& key) {
  const uint8_t* mk = masking_key();
  if (!mk) return core::err(std::string(kProtectionUnavailable));
  Key32 masking_key = masking_copy(mk);
  WipeOnExit wipe_mk(masking_key);
  auto sealed = aes_gcm_seal(key, masking_key);
  if (!sealed) return core::err(sealed.error());
  Bytes blob = std::move(sealed->nonce);
  blob.insert(blob.end(), sealed->ciphertext.begin(), sealed->ciphertext.end());
  return blob;
}

core::Result<Bytes> held_key_protect(Key32& key) {
  auto blob = memory_protection_key(key);
  wipe(key);
  if (!blob)
    app::session_log_line(app::LogLevel::Error, "vault", "key not kept, vault stays locked: " + blob.error());
  return blob;
}

core::Result<Bytes> memory_unprotect(ByteView blob) {
  const uint8_t* mk = masking_key();
  if (!mk) return core::err(std::string(kProtectionUnavailable));
  if (blob.size() <= kNonceLen) return core::err("protected blob too short");
  Key32 masking_key = masking_copy(mk);
  WipeOnExit wipe_mk(masking_key);
  return aes_gcm_open(blob.subspan(kNonceLen), blob.first(kNonceLen), masking_key);
}

std::optional<Key32> key32_from_held_bytes(ByteView held) {
  Key32 key;
  if (held.size() == kKeyLen) {
    std::copy(held.begin(), held.end(), key.begin());
    return key;
  }
  auto plain = memory_unprotect(held);
  if (!plain) {
    core::print_err("[Vault] DPAPI unprotect failed: {}", plain.error());
    return std::nullopt;
  }
  WipeOnExit wipe_plain(*plain);
  if (plain->size() != kKeyLen) {
    core::print_err("[Vault] DPAPI unprotect returned wrong length: {}", plain->size());
    return std::nullopt;
  }
  std::copy(plain->begin(), plain->end(), key.begin());
  return key;
}

void key_protection_reset_for_testing(PageLockFn lock) {
  MaskingKey& m = masking();
  std::lock_guard g(m.mu);
  if (m.bytes) {
    secure_zero(m.bytes, kKeyLen);
    ::munlock(m.bytes, kKeyLen);
    delete[] m.bytes;
    m.bytes = nullptr;
  }
  m.lock = std::move(lock);
  m.state.store(State::NotCreated, std::memory_order_release);
}

}  // namespace quillon::crypto
