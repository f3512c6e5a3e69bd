// What the radial menu offers of workspaces: the workspace group of its
// items (this device's profiles with "Show in Radial Menu", the active one
// marked, a submenu of app profiles when there are two or more), the
// app-profile submenu of one workspace, and what picking either does (the
// platform's refusal, written to standard error). The radial menu's own
// module calls these. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "workspace/workspace_profile.h"

namespace quillon::workspace {

struct RadialWorkspaceItem {
  std::string id;
  std::string name;
  std::string summary;  // the grid summary, with " · <n> profiles ▸" for a submenu
  bool is_active = false;
  bool has_submenu = false;
  bool operator==(const RadialWorkspaceItem&) const = default;
};

// Empty unless `radialMenuIncludeWorkspaces` and `workspaceEnabled`; a store
// that cannot be read gives none.
std::vector<RadialWorkspaceItem> workspace_radial_items(const settings::Settings& s);
// One item per app profile: "<c> app" / "<c> apps", active when it is the
// workspace's active app profile.
std::vector<RadialWorkspaceItem> app_profile_radial_items(const WorkspaceProfile& workspace);

// The profile of that id as the menu opens it; a store that cannot be read
// finds nothing, as a missing profile.
std::optional<WorkspaceProfile> workspace_radial_find(const std::string& id);

// A workspace item picked: "[RadialMenu] Applying workspace profile: <id>",
// then the refusal or "[RadialMenu] Workspace profile not found".
void workspace_radial_apply(const std::string& id);
// An app-profile item picked (its parent the workspace's id).
void app_profile_radial_apply(const std::string& id, const std::optional<std::string>& parent);

}  // namespace quillon::workspace
