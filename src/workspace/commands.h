// The workspace commands, and switching: applying and cycling workspace
// profiles.
//
// This platform stores, edits, lists and syncs workspace profiles and uses
// their grids in power-user navigation, but never applies one: every apply
// path ends in "Workspaces are only supported on Windows". The apply command
// clears the scratch workspace first; the cycle changes nothing.
//
// The command table applies the sign-in gate and reads the arguments; the
// bodies answer the feature's texts byte for byte. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "workspace/workspace_profile.h"

namespace quillon::workspace {

inline constexpr char kUnsupported[] = "Workspaces are only supported on Windows";
inline constexpr char kNoProfiles[] = "No workspace profiles defined";

core::Status workspace_unsupported_error();
// "No workspace profiles defined" without profiles, a settings read error,
// otherwise the refusal to apply the profile after the active one.
core::Status workspace_cycle();
// The cycle shortcut's job: runs the cycle and prints
// "[Workspace] Error: <text>" on standard error.
void workspace_cycle_job();

core::Result<nlohmann::ordered_json> workspace_get_all_profiles();
core::Result<nlohmann::ordered_json> workspace_create_profile(std::string name, std::vector<MonitorGrid> grids,
                                                              std::vector<AppProfile> apps);
core::Result<nlohmann::ordered_json> workspace_update_profile(std::string id, std::optional<std::string> name,
                                                              std::optional<std::vector<MonitorGrid>> grids,
                                                              std::optional<std::vector<AppProfile>> apps,
                                                              std::optional<std::string> active_app_profile_id,
                                                              std::optional<bool> show_in_radial);
core::Status workspace_delete_profile(std::string id);
core::Status workspace_apply_profile(std::string id);
core::Status workspace_cycle_profile();
// [{exeName, exePath, windowTitle, hwndId}], the application's own main
// window first.
core::Result<nlohmann::ordered_json> workspace_enumerate_windows();
// This machine's displays as MonitorInfo records ("No active displays").
core::Result<nlohmann::ordered_json> workspace_enumerate_monitors();

}  // namespace quillon::workspace
