// The focus profile record and the content of focus_profiles.json.
//
// A FocusProfile is a named set of blocked applications and websites with an
// optional block screen. The file holds the profiles of every device of the
// account; `deviceId` says which device owns each one.
//
// focus_profiles.json, written pretty with two-space indentation:
//   {"profiles": [FocusProfile...], "ownerId": "<user id>"}   ownerId omitted when absent
// A FocusProfile is written with all nine keys, in this order:
//   id, name, deviceId, blockedApps, blockedWebsites, blockScreen,
//   blockScreenMessage, createdAt, updatedAt
// On reading, only `id` and `name` are required; a profile may also be the
// array of the nine values in that order (missing trailing values default).
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::focus {

struct FocusProfile {
  std::string id;
  std::string name;
  std::string deviceId;
  std::vector<std::string> blockedApps;
  std::vector<std::string> blockedWebsites;
  bool blockScreen = false;
  std::string blockScreenMessage;
  std::string createdAt;
  std::string updatedAt;
  bool operator==(const FocusProfile&) const = default;
};

struct FocusProfileData {
  std::vector<FocusProfile> profiles;
  std::optional<std::string> ownerId;
};

core::Result<FocusProfileData> focus_data_from_json(std::string_view text);
std::string focus_data_to_pretty_json(const FocusProfileData& d);
// One profile as a reply value, keys in the record's order.
nlohmann::ordered_json focus_profile_value(const FocusProfile& p);
nlohmann::ordered_json focus_profiles_value(const std::vector<FocusProfile>& profiles);

// Full Unicode lower-case mapping of every entry; nothing trimmed or removed.
std::vector<std::string> lower_each(const std::vector<std::string>& entries);
std::string unicode_lower(std::string_view text);

}  // namespace quillon::focus
