// The bodies of the quick-launch commands and of `quick_launch_app`. The
// command table reads the arguments and applies the sign-in gate first.
// Any thread; a launch runs on a thread of quicklaunch_threads().
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autologin/auto_login_step.h"
#include "core/result.h"
#include "core/thread_group.h"

namespace quillon::quicklaunch {

core::Result<nlohmann::ordered_json> quicklaunch_get_all_apps();
core::Result<nlohmann::ordered_json> quicklaunch_create_app(std::string name, std::string exe_path,
                                                            std::optional<std::string> args,
                                                            std::optional<bool> autologin_enabled,
                                                            std::optional<std::vector<autologin::AutoLoginStep>> steps,
                                                            std::optional<std::string> match_query);
core::Result<nlohmann::ordered_json> quicklaunch_update_app(std::string id, std::optional<std::string> name,
                                                            std::optional<std::string> exe_path,
                                                            std::optional<std::string> args,
                                                            std::optional<bool> autologin_enabled,
                                                            std::optional<std::vector<autologin::AutoLoginStep>> steps,
                                                            std::optional<bool> show_in_radial,
                                                            std::optional<std::string> match_query);
core::Status quicklaunch_delete_app(std::string id);
// Null at once; the launch reports through "quicklaunch-status".
core::Status quicklaunch_launch_app(std::string id);
nlohmann::ordered_json quicklaunch_resolve_preview(std::string query);
// The main window's "Quick Launch App" button: answers one of four texts.
core::Status quick_launch_app();

core::ThreadGroup& quicklaunch_threads();

}  // namespace quillon::quicklaunch
