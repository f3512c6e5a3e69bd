// The settings page's list of running applications to bind picker letters
// to: one row per executable of another application's standard window.
#pragma once

#include <nlohmann/json.hpp>

namespace quillon::window_picker {

// [{exe_name (ASCII lower case), display_name, icon (data URL or null)}],
// sorted by display name compared in lower case.
nlohmann::ordered_json window_picker_list_running_exes();

}  // namespace quillon::window_picker
