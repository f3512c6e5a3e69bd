#include "login_shield/router_join.h"

#include "keyboard/router_join.h"
#include "login_shield/login_shield.h"
#include "vault/autologin_shield.h"

namespace quillon::login_shield {

void router_join(keyboard::RouterJoin& join) {
  join.step("key_down", 200, {"login_shield", login_shield_key_step});
  join.step("key_up", 200, {"shield_aftermath", shield_aftermath_key_step});
  join.step("button_press", 400, {"login_shield", login_shield_button_step});
  join.step("button_release", 400, {"shield_aftermath", shield_aftermath_button_step});
  join.reaction("transient_reset", 400, "login_shield", vault::shield_state_reset);
  join.reaction("emergency_release", 200, "login_shield", vault::shield_state_reset);
  join.reaction("watchdog_pass", 200, "login_shield", vault::autologin_shield_watchdog_pass);
}

}  // namespace quillon::login_shield
