#include "workspace/radial_items.h"

#include "core/console.h"
#include "workspace/commands.h"
#include "workspace/store.h"

namespace quillon::workspace {

namespace {

bool found(const std::string& id) {
  auto p = workspace_store_find(id);
  return p && p->has_value();
}

}  // namespace

std::vector<RadialWorkspaceItem> workspace_radial_items(const settings::Settings& s) {
  std::vector<RadialWorkspaceItem> out;
  if (!s.radialMenuIncludeWorkspaces || !s.workspaceEnabled) return out;
  auto all = workspace_store_get_all();
  if (!all) return out;
  const std::string active = s.activeWorkspaceProfileId.value_or("");
  for (const auto& p : *all) {
    if (!p.showInRadial) continue;
    RadialWorkspaceItem item{p.id, p.name, workspace_grid_summary(p.monitorGrids), p.id == active, false};
    if (p.appProfiles.size() >= 2) {
      item.has_submenu = true;
      item.summary += " · " + std::to_string(p.appProfiles.size()) + " profiles ▸";
    }
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<RadialWorkspaceItem> app_profile_radial_items(const WorkspaceProfile& workspace) {
  std::vector<RadialWorkspaceItem> out;
  const std::string active = workspace.activeAppProfileId.value_or("");
  for (const auto& a : workspace.appProfiles) {
    const size_t cells = app_profile_cell_count(a);
    out.push_back({a.id, a.name, std::to_string(cells) + (cells == 1 ? " app" : " apps"), a.id == active, false});
  }
  return out;
}

void workspace_radial_apply(const std::string& id) {
  core::print_out("[RadialMenu] Applying workspace profile: {}", id);
  if (!found(id)) {
    core::print_err("[RadialMenu] Workspace profile not found");
    return;
  }
  core::print_err("[RadialMenu] Workspace apply failed: {}", kUnsupported);
}

void app_profile_radial_apply(const std::string& id, const std::optional<std::string>& parent) {
  if (!parent) {
    core::print_err("[RadialMenu] App profile missing parent workspace ID");
    return;
  }
  core::print_out("[RadialMenu] Applying app profile '{}' for workspace '{}'", id, *parent);
  if (!found(*parent)) {
    core::print_err("[RadialMenu] Parent workspace not found");
    return;
  }
  core::print_err("[RadialMenu] Workspace apply failed: {}", kUnsupported);
}

std::optional<WorkspaceProfile> workspace_radial_find(const std::string& id) {
  auto found = workspace_store_find(id);
  if (!found || !*found) return std::nullopt;
  return std::move(**found);
}

}  // namespace quillon::workspace
