#include "monitor/account_service.h"

#include "account/account_context.h"
#include "monitor/storage.h"

namespace quillon::monitor {

void monitor_account_wire() {
  account::service_register({.name = "monitor", .stores = {{kMonitorProfilesFile, monitor_store_reset}}});
}

}  // namespace quillon::monitor
