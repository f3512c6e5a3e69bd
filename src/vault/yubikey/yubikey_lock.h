// The one process-wide YubiKey lock: every use of a security key (challenge,
// detection, slot programming, PIV card work) holds it, so that one
// exchange's reports never mix with another's. Not re-entrant. A taker that
// finds it held waits up to 25 seconds, then goes on without it (WARN
// "<label>: USB lock held >25s (leaked challenge worker?) — proceeding
// unlocked"): an abandoned worker must not stall every later caller.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::vault::yubikey {

inline constexpr std::chrono::milliseconds kLockWait{25000};

// Held until released or dropped, on the thread that took it.
class YubiKeyLock {
 public:
  YubiKeyLock(YubiKeyLock&& o) noexcept : held_(o.held_) { o.held_ = false; }
  YubiKeyLock(const YubiKeyLock&) = delete;
  YubiKeyLock& operator=(const YubiKeyLock&) = delete;
  ~YubiKeyLock() { release(); }
  void release();

 private:
  friend std::optional<YubiKeyLock> yubikey_global_lock(std::string_view, std::chrono::milliseconds);
  YubiKeyLock() = default;
  bool held_ = false;
};

// A guard, or none when the wait timed out (the caller proceeds unlocked).
std::optional<YubiKeyLock> yubikey_global_lock(std::string_view label, std::chrono::milliseconds wait = kLockWait);
// Releases a guard; nothing for none.
void yubikey_lock_release(std::optional<YubiKeyLock>& guard);

}  // namespace quillon::vault::yubikey
