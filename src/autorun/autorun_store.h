// The autorun store (autorun.json) and the launch ledger
// (autorun_ledger.json), both per-user files on app::JsonFileStore: loaded on
// first use, an unreadable file set aside and the store started empty, every
// change saved whole. A save of autorun.json stamps the signed-in account as
// `ownerId` and records the sync change for Autorun. Any thread.
#pragma once

#include <functional>

#include "autorun/autorun_record.h"
#include "core/result.h"

namespace quillon::autorun {

inline constexpr const char* kAutorunFile = "autorun.json";
inline constexpr const char* kLedgerFile = "autorun_ledger.json";

// A copy of the whole store.
AutorunData autorun_snapshot();
// Runs `change` under the writer lock and saves when it answers true; the
// change stays in memory when the save fails.
core::Status autorun_store_change(const std::function<bool(AutorunData&)>& change);
core::Status autorun_data_reload();
void autorun_store_reset();

LedgerFile autorun_ledger_load();
core::Status autorun_ledger_replace(LedgerFile ledger);
// Removes the file (a failure is ignored) and forgets the value.
void autorun_ledger_remove();
void autorun_ledger_reset();

}  // namespace quillon::autorun
