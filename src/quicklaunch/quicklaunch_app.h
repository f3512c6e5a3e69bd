// The quick-launch record and its files.
//
// A QuickLaunchApp is bound to one device by `exePath` (with that device's
// fingerprint in `deviceId`), or universal: a `matchQuery` that is matched
// against the applications installed on whichever device launches it. Keys
// written in this order: id, name, deviceId, exePath, matchQuery (only when
// set), args, autologinEnabled, autologinUsername, autologinPassword,
// autologinSteps, showInRadial, createdAt, updatedAt, then the keys this
// build does not know, in ascending order, as they were read. Required on
// reading: id, name, exePath, createdAt, updatedAt; a repeated key is an
// error. The two legacy login fields are read for the migration only and
// written back empty once migrated. A login step this build cannot read is
// kept as written.
//
// quicklaunch_apps.json: {"apps": [...], "ownerId": "<user id>"} (ownerId
// only when known), or an older bare array of apps. Two-space indent.
// quicklaunch_query_cache.json (the pins): {"pins": {"<app id>": Pin}}.
//
// Pure functions; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "autologin/auto_login_step.h"
#include "core/json_read.h"
#include "core/result.h"

namespace quillon::quicklaunch {

struct QuickLaunchApp {
  std::string id;
  std::string name;
  std::string deviceId;
  std::string exePath;
  std::optional<std::string> matchQuery;
  std::string args;
  bool autologinEnabled = false;
  std::string autologinUsername;
  std::string autologinPassword;
  std::vector<autologin::AutoLoginStep> autologinSteps;
  bool showInRadial = true;
  std::string createdAt;
  std::string updatedAt;
  std::map<std::string, nlohmann::json> extra;
  bool operator==(const QuickLaunchApp&) const = default;
};

// The app's launch plays its automatic login (switched on, with steps).
bool quicklaunch_app_plays_login(const QuickLaunchApp& app);

struct QuickLaunchData {
  std::vector<QuickLaunchApp> apps;
  std::optional<std::string> ownerId;
};

struct Pin {
  std::string query;
  std::string exePath;
  std::string displayName;
  std::string lnkArgs;
  std::string resolvedAt;
};
using PinMap = std::map<std::string, Pin>;

// `matchQuery` present and not blank.
bool quicklaunch_is_universal(const QuickLaunchApp& app);

core::JsonResult<QuickLaunchApp> quicklaunch_app_read(const core::JsonValue& v, core::JsonForm form);
core::Result<QuickLaunchData> quicklaunch_data_from_text(std::string_view text);
// A login step this build cannot read is written back as it was read.
core::Result<std::string> quicklaunch_data_encode(const QuickLaunchData& d);
core::Result<nlohmann::ordered_json> quicklaunch_app_value(const QuickLaunchApp& app);

core::Result<PinMap> pins_from_text(std::string_view text);
std::string pins_to_text(const PinMap& pins);

// The legacy login fields become steps (user name, Tab; password, Enter)
// for entries without steps; true when any entry changed.
bool quicklaunch_migrate_legacy_logins(QuickLaunchData& d);
// Entries with no deviceId and no matchQuery get the fingerprint; true when
// any changed. Nothing changes with an empty fingerprint.
bool quicklaunch_stamp_device_ids(QuickLaunchData& d, const std::string& fingerprint);

}  // namespace quillon::quicklaunch
