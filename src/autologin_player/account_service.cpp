#include "autologin_player/account_service.h"

#include "account/account_context.h"
#include "autologin_player/autologin_player.h"

namespace quillon::autologin {

void autologin_account_wire() {
  account::service_register({.name = "autologin", .stop = [] { (void)autologin_stop("account signed out"); }});
}

}  // namespace quillon::autologin
