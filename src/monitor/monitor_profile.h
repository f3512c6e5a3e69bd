// The monitor profile records and the content of monitor_profiles.json.
//
// A MonitorProfile is a named display configuration of one machine: which of
// its displays are on, with the size, position, colour depth and refresh
// rate saved for each, plus what should happen on the remote Mac when the
// profile is applied or reverted. The file holds the profiles of every
// machine of the account (`deviceId` names the owner) and the settings of
// the remote-Mac connection.
//
// monitor_profiles.json, written pretty with two-space indentation, keys in
// this order (optional values without a value are left out, never null):
//   MonitorProfileData       profiles*, ownerId?, sshEnabled (false),
//                            sshHost (""), sshPort (22), sshUser ("")
//   MonitorProfile           id*, name*, deviceId (""), monitors*,
//                            showInRadial (true), createdAt*, updatedAt*,
//                            sshOnApply?, sshOnRevert?, sshRemoteStates?
//   ProfileMonitorState      devicePath*, deviceName*, active*, savedWidth?,
//                            savedHeight?, savedPositionX?, savedPositionY?,
//                            savedBitsPerPel?, savedFrequency?
//   RemoteMonitorDesiredState displayName*, serialId (""), enabled*
// (* required, ? optional, (x) default when missing.) On reading, unknown
// keys are skipped, a repeated key or a missing required key rejects the
// file, null counts as absent only for an optional value, and a record may
// be the array of its values in key order (trailing defaulted values may be
// left out). Command replies use the same records, written compactly.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/result.h"

namespace quillon::monitor {

struct ProfileMonitorState {
  std::string devicePath;
  std::string deviceName;
  bool active = false;
  std::optional<uint32_t> savedWidth;
  std::optional<uint32_t> savedHeight;
  std::optional<int32_t> savedPositionX;
  std::optional<int32_t> savedPositionY;
  std::optional<uint32_t> savedBitsPerPel;
  std::optional<uint32_t> savedFrequency;
  bool operator==(const ProfileMonitorState&) const = default;
};

struct RemoteMonitorDesiredState {
  std::string displayName;
  std::string serialId;
  bool enabled = false;
  bool operator==(const RemoteMonitorDesiredState&) const = default;
};

struct MonitorProfile {
  std::string id;
  std::string name;
  std::string deviceId;
  std::vector<ProfileMonitorState> monitors;
  bool showInRadial = true;
  std::string createdAt;
  std::string updatedAt;
  std::optional<std::string> sshOnApply;
  std::optional<std::string> sshOnRevert;
  std::optional<std::vector<RemoteMonitorDesiredState>> sshRemoteStates;
  bool operator==(const MonitorProfile&) const = default;
};

// How many of the profile's monitors it turns on.
size_t monitor_profile_active_count(const MonitorProfile& p);

inline constexpr uint16_t kDefaultSshPort = 22;

struct MonitorProfileData {
  std::vector<MonitorProfile> profiles;
  std::optional<std::string> ownerId;
  bool sshEnabled = false;
  std::string sshHost;
  uint16_t sshPort = kDefaultSshPort;
  std::string sshUser;
  bool operator==(const MonitorProfileData&) const = default;
};

// The command arguments `monitors` and `sshRemoteStates`: arrays of the
// records above, read by the same rules as the file.
core::JsonResult<std::vector<ProfileMonitorState>> monitor_states_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<std::vector<RemoteMonitorDesiredState>> remote_states_from_json(const core::JsonValue& v,
                                                                                 core::JsonForm form);

core::Result<MonitorProfileData> monitor_profile_data_parse(std::string_view text);
// The file's pretty form.
std::string monitor_profile_data_serialize(const MonitorProfileData& d);
// One profile as a reply value, keys in the record's order.
nlohmann::ordered_json monitor_profile_value(const MonitorProfile& p);
nlohmann::ordered_json monitor_profiles_value(const std::vector<MonitorProfile>& profiles);

}  // namespace quillon::monitor
