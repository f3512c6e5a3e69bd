#include "power_user/state.h"

namespace quillon::power_user {

PowerUserState& power_user_state() {
  static auto* s = new PowerUserState;
  return *s;
}

bool power_user_active() { return power_user_state().active.load(); }

bool power_user_dispatched() { return power_user_state().dispatched.load(); }

core::ThreadGroup& power_user_threads() {
  static auto* g = new core::ThreadGroup("power-user");
  return *g;
}

}  // namespace quillon::power_user
