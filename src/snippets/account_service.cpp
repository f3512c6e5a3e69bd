#include "snippets/account_service.h"

#include "account/account_context.h"
#include "snippets/snippet_store.h"

namespace quillon::snippets {

void snippets_account_wire() {
  account::service_register({.name = "snippets", .stores = {{"snippets.json", snippets_store_reset}}});
}

}  // namespace quillon::snippets
