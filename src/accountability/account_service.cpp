#include "accountability/account_service.h"

#include "account/account_context.h"
#include "accountability/accountability_log.h"
#include "accountability/accountability_timer.h"

namespace quillon::accountability {

void accountability_account_wire() {
  account::service_register({.name = "accountability", .files = {kLogFile}, .stop = accountability_account_end});
}

}  // namespace quillon::accountability
