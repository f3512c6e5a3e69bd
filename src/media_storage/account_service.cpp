#include "media_storage/account_service.h"

#include "account/account_context.h"
#include "media_storage/migrate.h"

namespace quillon::media_storage {

void media_storage_account_wire() {
  // It stops while the account's files and settings are still in place.
  account::service_register({.name = "media_storage", .deps = {"references", "notes"}, .stop = media_migration_stop});
}

}  // namespace quillon::media_storage
