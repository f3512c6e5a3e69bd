#include "sync/cloud_vault_exists.h"

#include <atomic>

#include "sync/sync_state.h"

namespace quillon::sync {

namespace {

enum : int { kUnknown = 0, kNo = 1, kYes = 2 };

std::atomic<int>& cached() {
  static std::atomic<int> v{kUnknown};
  return v;
}

}  // namespace

bool cloud_vault_exists_cached() {
  int v = cached().load();
  if (v == kUnknown) {
    v = sync_state_load().cloud_vault_exists.value_or(false) ? kYes : kNo;
    int expected = kUnknown;
    // A value stored meanwhile (a sync pass, a reset) wins over this read.
    if (!cached().compare_exchange_strong(expected, v) && expected != kUnknown) v = expected;
  }
  return v == kYes;
}

void cloud_vault_exists_cache_reset() { cached().store(kUnknown); }

void cloud_vault_exists_cache_store(bool cloud_vault_exists) { cached().store(cloud_vault_exists ? kYes : kNo); }

}  // namespace quillon::sync
