#include "settings/list_stores/list_store.h"

#include "sync/sync_record_change.h"

namespace quillon::settings::list_store_detail {

void record_change(sync::SyncFileType kind) { sync::sync_record_change(kind); }

}  // namespace quillon::settings::list_store_detail
