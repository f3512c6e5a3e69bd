#include "sync/sync_timing.h"

#include <mutex>

namespace quillon::sync {

namespace {

std::mutex g_mu;
SyncTiming g_timing;

}  // namespace

SyncTiming sync_timing() {
  std::lock_guard g(g_mu);
  return g_timing;
}

void sync_timing_set_for_testing(SyncTiming timing) {
  std::lock_guard g(g_mu);
  g_timing = timing;
}

}  // namespace quillon::sync
