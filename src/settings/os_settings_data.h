// OsSettingsData: the content of os_settings.json, the settings values kept
// per operating system ({"items": [...], "ownerId": ...}), with its reader
// and writer. Loading, seeding and saving the file are the settings store's.
//
// Reading follows the record rules of core/json_record.h for both records (object
// or array form, unknown keys skipped, repeated keys refused). An item needs
// `id` and `updatedAt` (any text; the time format is not checked); `values`
// is an object of any JSON values, a repeated key keeping the later one, held
// in ascending key order.
// Writing: {"items", "ownerId"} with `ownerId` left out when absent; each
// item as {"id", "updatedAt", "values", "seeded"} in that order.
// Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/json_sink.h"
#include "core/result.h"

namespace quillon::settings {

struct OsSettingsItem {
  std::string id;         // the operating system: "macos"
  std::string updatedAt;  // RFC 3339 text
  nlohmann::json values = nlohmann::json::object();  // OS-specific keys to values
  bool seeded = false;    // the values are still the copy seeded from settings.json
  bool operator==(const OsSettingsItem&) const = default;
};

struct OsSettingsData {
  std::vector<OsSettingsItem> items;
  std::optional<std::string> ownerId;
  bool operator==(const OsSettingsData&) const = default;
};

// A whole document; errors end with " at line L column C".
core::Result<OsSettingsData> os_settings_data_from_json_bytes(std::string_view text);
core::JsonResult<OsSettingsData> os_settings_data_from_json(const core::JsonValue& v, core::JsonForm form);

void os_settings_data_serialize(const OsSettingsData& data, core::JsonSink& out);

}  // namespace quillon::settings
