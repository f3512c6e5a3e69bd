#include "vault/yubikey/yubikey_lock.h"

#include <fmt/core.h>

#include "app/logger.h"

namespace quillon::vault::yubikey {
namespace {

std::timed_mutex& lock_mutex() {
  static std::timed_mutex m;
  return m;
}

}  // namespace

void YubiKeyLock::release() {
  if (!held_) return;
  held_ = false;
  lock_mutex().unlock();
}

std::optional<YubiKeyLock> yubikey_global_lock(std::string_view label, std::chrono::milliseconds wait) {
  if (!lock_mutex().try_lock() && !lock_mutex().try_lock_for(wait)) {
    app::session_log_line(app::LogLevel::Warn, "vault/yubikey",
                          fmt::format("{}: USB lock held >{}s (leaked challenge worker?) — proceeding unlocked",
                                      label, std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
    return std::nullopt;
  }
  YubiKeyLock guard;
  guard.held_ = true;
  return guard;
}

void yubikey_lock_release(std::optional<YubiKeyLock>& guard) {
  if (guard) guard->release();
  guard.reset();
}

}  // namespace quillon::vault::yubikey
