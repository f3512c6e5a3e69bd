#include "vault/yubikey/yubikey_lock.h"

#include <fmt/core.h>

#include <condition_variable>

#include "app/logger.h"
#include "core/clock.h"

namespace quillon::vault::yubikey {
namespace {

// The lock's state; waits go through core::clock() so a test can move time.
struct LockState {
  std::mutex mu;
  std::condition_variable freed;
  bool held = false;
};
LockState& lock_state() {
  static LockState s;
  return s;
}

}  // namespace

void YubiKeyLock::release() {
  if (!held_) return;
  held_ = false;
  {
    std::lock_guard g(lock_state().mu);
    lock_state().held = false;
  }
  lock_state().freed.notify_one();
}

std::optional<YubiKeyLock> yubikey_global_lock(std::string_view label, std::chrono::milliseconds wait) {
  auto& st = lock_state();
  std::unique_lock lk(st.mu);
  if (st.held && !core::clock().wait_for(lk, st.freed, wait, [&] { return !st.held; })) {
    lk.unlock();
    app::session_log_line(app::LogLevel::Warn, "vault/yubikey",
                          fmt::format("{}: USB lock held >{}s (leaked challenge worker?) — proceeding unlocked",
                                      label, std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
    return std::nullopt;
  }
  st.held = true;
  YubiKeyLock guard;
  guard.held_ = true;
  return guard;
}

void yubikey_lock_release(std::optional<YubiKeyLock>& guard) {
  if (guard) guard->release();
  guard.reset();
}

}  // namespace quillon::vault::yubikey
