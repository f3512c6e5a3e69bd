#include "accountability/account_service.h"

#include "account/account_context.h"
#include "accountability/accountability_log.h"

namespace quillon::accountability {

void accountability_account_wire() {
  account::service_register({.name = "accountability", .files = {kLogFile}});
}

}  // namespace quillon::accountability
