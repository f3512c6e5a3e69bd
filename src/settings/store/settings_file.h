// settings.json as a JSON file store (app/json_file_store.h): the file's
// top-level value as it was read or written and the record it reads as; none
// while the file is missing. The store loads, sets an unreadable file aside
// (saves are refused should that fail), writes atomically and records the
// Settings sync change after each write; what goes into the file and what the
// program runs on are settings_load's and settings_save's. Any thread.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "app/json_file_store.h"
#include "settings/settings.h"

namespace quillon::settings {

struct SettingsFile {
  nlohmann::json map;  // the file's top-level value (the object this program writes)
  Settings record;     // what the file reads as
};

using SettingsFileStore = app::JsonFileStore<std::optional<SettingsFile>>;

SettingsFileStore& settings_file_store();

}  // namespace quillon::settings
