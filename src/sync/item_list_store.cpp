#include "sync/item_list_store.h"

#include "sync/sync_record_change.h"
#include "sync/tombstones.h"

namespace quillon::sync {

void item_list_record_change(SyncFileType kind) { sync_record_change(kind); }

void item_list_tombstone(const std::string& id, const std::string& kind) { (void)tombstone_record(id, kind); }

}  // namespace quillon::sync
