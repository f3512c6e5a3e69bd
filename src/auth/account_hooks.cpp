#include "auth/account_hooks.h"

#include <mutex>

namespace quillon::auth {

namespace {
std::mutex g_mu;
AccountHooks& hooks_slot() {
  static AccountHooks* h = new AccountHooks();
  return *h;
}
}  // namespace

AccountHooks account_hooks() {
  std::lock_guard g(g_mu);
  return hooks_slot();
}

void account_hooks_install(AccountHooks hooks) {
  std::lock_guard g(g_mu);
  hooks_slot() = std::move(hooks);
}

std::atomic<bool>& autorun_login_pending() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace quillon::auth
