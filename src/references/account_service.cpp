#include "references/account_service.h"

#include "account/account_context.h"
#include "references/crossref/cooldown.h"
#include "references/storage/connection.h"

namespace quillon::references {

void references_account_wire() {
  account::service_register({.name = "references",
                             .folders = {"papers"},
                             // The library caches nothing outside references.db:
                             // the connection closes and the next use opens the
                             // file anew. The cooldown names the account's papers.
                             .stores = {{"references.db", references_db_close},
                                        {kCooldownFileName, crossref_cooldown_reset}}});
}

}  // namespace quillon::references
