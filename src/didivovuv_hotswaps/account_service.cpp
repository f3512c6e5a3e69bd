#include "didivovuv_hotswaps/account_service.h"

#include "account/account_context.h"
#include "didivovuv_hotswaps/hotswap_store.h"

namespace quillon::didivovuv_hotswaps {

void didivovuv_hotswaps_account_wire() {
  // The store and its matching snapshot both load the file afresh.
  account::service_register(
      {.name = "didivovuv_hotswaps", .stores = {{"didivovuv_hotswaps.json", hotswaps_store_reset}}});
}

}  // namespace quillon::didivovuv_hotswaps
