// The monitor profile commands and the operations other features call: the
// cycle shortcut's job and the confirmation window's hide.
//
// This platform keeps and edits monitor profiles but never changes the
// display configuration: apply, cycle and restore end, after their checks,
// in "Monitor handling is only available on Windows" (nothing is applied,
// nothing scheduled, no setting or event changes, and the profile's remote
// commands are not run).
//
// The command table applies the sign-in gate and reads the arguments; the
// bodies answer the feature's texts ("At least one monitor must remain
// active", "Profile not found: <id>", "No monitor profiles defined", "No
// active displays", a save's error text). Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "monitor/monitor_profile.h"

namespace quillon::monitor {

inline constexpr char kNoProfilesDefined[] = "No monitor profiles defined";
inline constexpr char kOneMonitorActive[] = "At least one monitor must remain active";

// An argument that may be absent (outer none), null (inner none) or a value.
template <class T>
using Patch = std::optional<std::optional<T>>;

// This machine's displays as MonitorInfo records.
core::Result<nlohmann::ordered_json> monitor_enumerate();
nlohmann::ordered_json monitor_get_all_profiles();
core::Result<nlohmann::ordered_json> monitor_create_profile(
    std::string name, std::vector<ProfileMonitorState> monitors, std::optional<std::string> ssh_on_apply,
    std::optional<std::string> ssh_on_revert, std::optional<std::vector<RemoteMonitorDesiredState>> ssh_remote_states);
core::Result<nlohmann::ordered_json> monitor_update_profile(
    std::string id, std::optional<std::string> name, std::optional<std::vector<ProfileMonitorState>> monitors,
    std::optional<bool> show_in_radial, Patch<std::string> ssh_on_apply, Patch<std::string> ssh_on_revert,
    Patch<std::vector<RemoteMonitorDesiredState>> ssh_remote_states);
core::Status monitor_delete_profile(std::string id);
core::Status monitor_apply_profile(std::string id);
// Prints "[MonitorHandler] Display configuration confirmed", hides the
// confirmation window and emits "monitor-confirmed" (null) to every window.
void monitor_confirm_apply();
core::Status monitor_cycle_profile();
core::Status monitor_restore_all();

// The remote Mac's connection settings, on the designated computer only
// ("SSH not available on this machine"): {enabled, host, port, user}, and
// their change as given (saved with the profiles).
core::Result<nlohmann::ordered_json> monitor_get_ssh_config();
core::Status monitor_update_ssh_config(bool enabled, std::string host, uint16_t port, std::string user);

// Gets or creates "monitor-confirm", calls its hide hook and hides it.
void monitor_confirm_hide();
// The cycle: "No monitor profiles defined" without profiles, a settings read
// error as its text, otherwise the display switch's refusal. Never changes
// `activeMonitorProfileId`.
core::Status monitor_profile_cycle();
// The cycle shortcut's job (hook-worker pool): runs the cycle and writes
// "[MonitorHandler] Error: <text>" to standard error when it fails.
void monitor_cycle_hotkey_job();

}  // namespace quillon::monitor
