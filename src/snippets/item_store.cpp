#include "snippets/item_store.h"

#include "sync/sync_record_change.h"

namespace quillon::snippets {

void item_store_record_change(sync::SyncFileType kind) { sync::sync_record_change(kind); }

}  // namespace quillon::snippets
