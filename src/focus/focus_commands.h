// The bodies of the focus commands. The command table applies the sign-in
// gate; the bodies answer the texts of the focus feature ("Profile not found:
// <id>", "Focus profile not found: <id>", "Incorrect password", a save's or the
// settings' error text). Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::shell {
class App;
}

namespace quillon::focus {

inline constexpr const char* kNotInThisBuild = "Not available in this build";

nlohmann::ordered_json focus_get_all_profiles();
core::Result<nlohmann::ordered_json> focus_create_profile(std::string name, std::vector<std::string> blocked_apps,
                                                          std::vector<std::string> blocked_websites);
core::Result<nlohmann::ordered_json> focus_update_profile(std::string id, std::optional<std::string> name,
                                                          std::optional<std::vector<std::string>> blocked_apps,
                                                          std::optional<std::vector<std::string>> blocked_websites);
core::Result<nlohmann::ordered_json> focus_set_block_screen(std::string id, bool block_screen, std::string message);
core::Status focus_delete_profile(std::string id);
core::Status focus_activate_profile(shell::App* app, std::string id);
core::Status focus_deactivate();
nlohmann::json focus_get_status();
nlohmann::json focus_get_blocked_log();
core::Status focus_enable_hardcore(std::string password);
core::Status focus_disable_hardcore(std::string password);

}  // namespace quillon::focus
