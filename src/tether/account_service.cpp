#include "tether/account_service.h"

#include "account/account_context.h"
#include "tether/pairs/registry.h"
#include "tether/state_files.h"

namespace quillon::tether {

void tether_account_wire() {
  account::service_register({.name = "tether",
                             .files = {kPairsLegacyFile, kIdentityLegacyFile},
                             // Emptied and absent until the next account's key
                             // arrives (the file stays in that account's own
                             // tether folder).
                             .stores = {{"pairs.zc", tether_registry_clear}}});
}

}  // namespace quillon::tether
