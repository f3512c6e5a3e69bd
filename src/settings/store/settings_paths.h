// Where the settings files live: settings.json, os_settings.json and the
// legacy snippets.json, all in the data folder. Finding a path creates the
// data folder when it is missing (a failure there shows up at the write).
// Any thread.
#pragma once

#include <filesystem>

namespace quillon::settings {

std::filesystem::path settings_json_path();
std::filesystem::path os_settings_json_path();
std::filesystem::path snippets_json_path();

}  // namespace quillon::settings
