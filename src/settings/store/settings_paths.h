// Where the legacy snippets.json lies, whose settings member seeds the
// settings at their first load: in the data folder. Finding the path creates
// the data folder when it is missing. (settings.json and os_settings.json are
// their stores' own: settings_file.h, os_settings_store.h.) Any thread.
#pragma once

#include <filesystem>

namespace quillon::settings {

std::filesystem::path snippets_json_path();

}  // namespace quillon::settings
