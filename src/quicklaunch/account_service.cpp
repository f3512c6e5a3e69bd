#include "quicklaunch/account_service.h"

#include "account/account_context.h"
#include "quicklaunch/quicklaunch_open.h"
#include "quicklaunch/quicklaunch_store.h"

namespace quillon::quicklaunch {

void quicklaunch_account_wire() {
  account::service_register({.name = "quicklaunch",
                             .deps = {"autologin"},
                             .files = {kPinsFile},
                             .stores = {{kQuickLaunchFile, quicklaunch_store_reset}, {kPinsFile, quicklaunch_pins_reset}},
                             // A launch waiting for its window would type its login later.
                             .stop = [] { (void)quicklaunch_stop("account signed out"); }});
}

}  // namespace quillon::quicklaunch
