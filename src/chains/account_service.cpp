#include "chains/account_service.h"

#include "account/account_context.h"
#include "chains/chain_runner.h"
#include "chains/chain_store.h"

namespace quillon::chains {

void chains_account_wire() {
  account::service_register({.name = "chains",
                             .deps = {"quicklaunch", "autologin"},
                             .stores = {{kChainsFile, chains_store_reset}},
                             .stop = [] { (void)chain_stop("account signed out"); }});
}

}  // namespace quillon::chains
