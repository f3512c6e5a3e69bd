#include "sync/cloud_vault_flag.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sync/sync_record_change.h"

namespace quillon::sync {

namespace {

enum : int { kUnknown = 0, kFalse = 1, kTrue = 2 };
std::atomic<int> g_cached{kUnknown};

bool read_flag() {
  auto text = core::env().read_file_if_exists(sync_state_path());
  if (!text || !*text) return false;
  auto j = nlohmann::json::parse(**text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  auto it = j.find("cloudVaultExists");
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool sync_enabled_cached() {
  int v = g_cached.load();
  if (v == kUnknown) {
    v = read_flag() ? kTrue : kFalse;
    int expected = kUnknown;
    // A value stored meanwhile (a sync pass, a reset) wins over this read.
    if (!g_cached.compare_exchange_strong(expected, v) && expected != kUnknown) v = expected;
  }
  return v == kTrue;
}

void sync_enabled_cache_reset() { g_cached.store(kUnknown); }

void sync_enabled_cache_store(bool cloud_vault_exists) { g_cached.store(cloud_vault_exists ? kTrue : kFalse); }

}  // namespace quillon::sync
