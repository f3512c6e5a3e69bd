// The hotswap store: didivovuv_hotswaps.json in the data folder as one
// `HotswapData` (a JSON file store: an unreadable file is set aside and the
// store starts empty), and the matching snapshot that readers on the
// keyboard's threads take without waiting for a save. Every change goes
// store, file, then snapshot, under the store's one writer; the snapshot
// moves only after a successful save or reload, so a failed save leaves
// matching on the previous list.
// Loading turns on the pattern flag of "exact" hotswaps whose trigger holds
// a {{capture}} (logged once per load; written with the next save). Saves
// stamp the signed-in user as the owner and record the sync change; a
// delete records a tombstone.
// Any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "didivovuv_hotswaps/hotswap_data.h"

namespace quillon::didivovuv_hotswaps {

inline constexpr char kHotswapsFile[] = "didivovuv_hotswaps.json";
inline constexpr char kLogTarget[] = "didivovuv";

using HotswapSnapshot = std::shared_ptr<const HotswapData>;

// The file as it is now (missing: empty), pattern flags repaired.
core::Result<HotswapData> hotswaps_load();
// The matching snapshot, loaded on first use; never null.
HotswapSnapshot hotswaps_cached();
void hotswaps_cache_replace(const HotswapData& data);
// Reloads the file into the store and the snapshot; on an error keeps both
// and answers "Failed to reload hotswaps: <cause>".
core::Status hotswaps_reload();
// Sign-out and user switch: both forget their value and load the file at
// their next use.
void hotswaps_store_reset();

// The added hotswap, none for a duplicate, or the error text.
core::Result<std::optional<Hotswap>> hotswaps_add_swap(const std::string& id, const std::string& replacement,
                                                       bool line_scope);

// The editor's commands (replies as the front end reads them).
nlohmann::ordered_json cmd_hotswaps_get_all();
core::Result<nlohmann::ordered_json> cmd_hotswaps_create(const HotswapInput& input);
core::Result<nlohmann::ordered_json> cmd_hotswaps_update(const std::string& id, const HotswapUpdate& update);
core::Status cmd_hotswaps_delete(const std::string& id);
core::Result<nlohmann::ordered_json> cmd_hotswaps_add_swap(const std::string& id, const std::string& replacement,
                                                           const std::optional<std::string>& scope);
nlohmann::ordered_json cmd_hotswaps_preview(const HotswapInput& rule, const std::string& sample);

}  // namespace quillon::didivovuv_hotswaps
