#include "auth/account_hooks.h"

namespace quillon::auth {

std::atomic<bool>& autorun_login_pending() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace quillon::auth
