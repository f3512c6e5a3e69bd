// The workspace records and their one JSON form, used by
// workspace_profiles.json, workspace_scratch.json, the workspace commands and
// the synced text.
//
// A workspace profile is a named layout of the user's displays: each display
// is cut into a grid of rows and columns, and applications (or web pages) are
// assigned to cells or blocks of cells. A profile may hold several app
// profiles, alternative assignments over the same grids, one of them active.
//
// Keys in this order (* required, ? optional and left out without a value,
// (x) default when absent):
//   WorkspaceProfileData     profiles*, ownerId?
//   WorkspaceProfile         id*, name*, deviceId (""), monitorGrids ([]),
//                            appProfiles ([]), activeAppProfileId?,
//                            showInRadial (true), rows?, cols?, cells?,
//                            targetMonitor?, createdAt*, updatedAt*
//   MonitorGrid              monitorId*, monitorName (""), rows*, cols*, cells*
//   AppProfile               id*, name*, monitorCells*
//   MonitorAppCells          monitorId*, cells*
//   WorkspaceCellAssignment  row*, col*, rowSpan (1), colSpan (1), exeName*,
//                            exePath?, label?, url?, titleMatch?,
//                            noSpawn (false), autoTopmost (false)
// `rows`, `cols`, `cells` and `targetMonitor` of a profile are the older
// single-grid form, read only to be migrated (store.h).
//
// Reading: unknown keys are skipped, a repeated key or a missing required key
// fails, null is accepted only for an optional value, and a record may be the
// array of its values in key order (trailing defaulted values left out). A
// bare array of profiles is no valid root: the array form of the root is
// [profiles, ownerId]. Files are written pretty (two-space indentation),
// replies compactly.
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

namespace quillon::workspace {

struct WorkspaceCellAssignment {
  uint32_t row = 0;
  uint32_t col = 0;
  uint32_t rowSpan = 1;
  uint32_t colSpan = 1;
  std::string exeName;
  std::optional<std::string> exePath;
  std::optional<std::string> label;
  std::optional<std::string> url;
  std::optional<std::string> titleMatch;
  bool noSpawn = false;
  bool autoTopmost = false;
  bool operator==(const WorkspaceCellAssignment&) const = default;
};

struct MonitorGrid {
  std::string monitorId;
  std::string monitorName;
  uint32_t rows = 0;
  uint32_t cols = 0;
  std::vector<WorkspaceCellAssignment> cells;
  bool operator==(const MonitorGrid&) const = default;
};

struct MonitorAppCells {
  std::string monitorId;
  std::vector<WorkspaceCellAssignment> cells;
  bool operator==(const MonitorAppCells&) const = default;
};

struct AppProfile {
  std::string id;
  std::string name;
  std::vector<MonitorAppCells> monitorCells;
  bool operator==(const AppProfile&) const = default;
};

struct WorkspaceProfile {
  std::string id;
  std::string name;
  std::string deviceId;
  std::vector<MonitorGrid> monitorGrids;
  std::vector<AppProfile> appProfiles;
  std::optional<std::string> activeAppProfileId;
  bool showInRadial = true;
  std::optional<uint32_t> rows;
  std::optional<uint32_t> cols;
  std::optional<std::vector<WorkspaceCellAssignment>> cells;
  std::optional<std::string> targetMonitor;
  std::string createdAt;
  std::string updatedAt;
  bool operator==(const WorkspaceProfile&) const = default;
};

struct WorkspaceProfileData {
  std::vector<WorkspaceProfile> profiles;
  std::optional<std::string> ownerId;
  bool operator==(const WorkspaceProfileData&) const = default;
};

// The id and name the grid builder gives the scratch profile.
inline constexpr const char* kScratchProfileId = "__scratch__";
inline constexpr const char* kScratchProfileName = "Scratch";

core::Result<WorkspaceProfileData> workspace_profile_data_parse(std::string_view text);
std::string workspace_profile_data_serialize(const WorkspaceProfileData& d);  // pretty
// One profile (workspace_scratch.json): exactly one profile object.
core::Result<WorkspaceProfile> workspace_profile_parse(std::string_view text);
std::string workspace_profile_serialize(const WorkspaceProfile& p);  // pretty

// Command arguments, read by the same rules.
core::JsonResult<std::vector<MonitorGrid>> monitor_grids_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<std::vector<AppProfile>> app_profiles_from_json(const core::JsonValue& v, core::JsonForm form);

// Reply values, keys in record order.
nlohmann::ordered_json workspace_profile_value(const WorkspaceProfile& p);
nlohmann::ordered_json workspace_profiles_value(const std::vector<WorkspaceProfile>& profiles);

// The radial menu's one-line summary of a profile's grids: "Empty" without a
// grid; one grid "<rows>x<cols>, <n> apps"; several "<g> monitors, <n> apps".
std::string workspace_grid_summary(const std::vector<MonitorGrid>& grids);
// The cells an app profile fills, over all its monitors.
size_t app_profile_cell_count(const AppProfile& a);

}  // namespace quillon::workspace
