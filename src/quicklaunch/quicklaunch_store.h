// The quick-launch store: this device's share of quicklaunch_apps.json (the
// entries bound to this device's fingerprint and the universal ones) on
// app::JsonFileStore, and the pin cache quicklaunch_query_cache.json that
// remembers which installed application a universal app resolved to.
//
// At loading, unbound entries without a query are bound to this device and
// legacy login fields become steps; the file is written back at once without
// a sync change. A change runs under the store's writer lock and is saved
// whole: the other devices' entries as the file holds them now come first,
// then this device's; the signed-in account is stamped as `ownerId` and a
// successful save records the sync change for QuickLaunchApps. An
// unreadable file (or pin cache) is set aside, never overwritten unseen.
//
// Lock order: the store, then the pins. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "quicklaunch/quicklaunch_app.h"

namespace quillon::quicklaunch {

inline constexpr const char* kQuickLaunchFile = "quicklaunch_apps.json";
inline constexpr const char* kPinsFile = "quicklaunch_query_cache.json";

std::vector<QuickLaunchApp> quicklaunch_store_get_all();
std::optional<QuickLaunchApp> quicklaunch_store_find(const std::string& id);
// Runs `change` on this device's entries under the writer lock and saves when
// it answers true.
core::Status quicklaunch_store_change(const std::function<bool(std::vector<QuickLaunchApp>& mine)>& change);
core::Status quicklaunch_apps_reload();
void quicklaunch_store_reset();

PinMap quicklaunch_pins_load();
void quicklaunch_pin_set(const std::string& id, Pin pin);
void quicklaunch_pin_forget(const std::string& id);
void quicklaunch_pins_reset();

}  // namespace quillon::quicklaunch
