#include "genius/account_service.h"

#include "account/account_context.h"
#include "genius/genius_store.h"

namespace quillon::genius {

void genius_account_wire() {
  account::service_register({.name = "genius", .stores = {{"genius_snippets.json", genius_store_reset}}});
}

}  // namespace quillon::genius
