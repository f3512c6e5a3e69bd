#include "autorun/account_service.h"

#include "account/account_context.h"
#include "autorun/autorun_runner.h"
#include "autorun/autorun_store.h"

namespace quillon::autorun {

void autorun_account_wire() {
  account::service_register({.name = "autorun",
                             .deps = {"chains", "quicklaunch"},
                             .files = {kLedgerFile},
                             .stores = {{kAutorunFile, autorun_store_reset}, {kLedgerFile, autorun_ledger_reset}},
                             // First of the jobs, so it starts no chain meanwhile.
                             .stop = [] { (void)autorun_stop("account signed out"); }});
}

}  // namespace quillon::autorun
