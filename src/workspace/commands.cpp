#include "workspace/commands.h"

#include "auth/device_fingerprint.h"
#include "core/console.h"
#include "core/input_text.h"
#include "crypto/uuid.h"
#include "platform/macos/screen/monitor_info.h"
#include "settings/store/settings_store.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"
#include "window_picker/running_windows.h"
#include "workspace/scratch.h"
#include "workspace/store.h"

namespace quillon::workspace {

namespace {

constexpr uint32_t kMaxGridSide = 10;

core::Status grid_sizes_check(const std::vector<MonitorGrid>& grids) {
  for (const auto& g : grids)
    if (g.rows < 1 || g.rows > kMaxGridSide || g.cols < 1 || g.cols > kMaxGridSide)
      return core::err("Grid dimensions must be 1-10 (monitor '" + g.monitorName + "')");
  return {};
}

core::Status name_check(std::string_view what, const std::optional<std::string>& text) {
  return text ? core::check_name_length(what, *text) : core::Status{};
}

core::Status cells_names_check(const std::vector<WorkspaceCellAssignment>& cells) {
  for (const auto& c : cells) {
    for (auto st : {core::check_name_length("exeName", c.exeName), name_check("exePath", c.exePath),
                    name_check("label", c.label), name_check("url", c.url), name_check("titleMatch", c.titleMatch)})
      if (!st) return st;
  }
  return {};
}

// Every text of the arguments that names something (names, ids, programs,
// labels) passes the one length check before anything else is looked at.
core::Status names_check(const std::optional<std::string>& name, const std::vector<MonitorGrid>* grids,
                         const std::vector<AppProfile>* apps, const std::optional<std::string>& active) {
  if (auto st = name_check("name", name); !st) return st;
  if (auto st = name_check("activeAppProfileId", active); !st) return st;
  for (size_t i = 0; grids && i < grids->size(); ++i) {
    const auto& g = (*grids)[i];
    for (auto st : {core::check_name_length("monitorId", g.monitorId),
                    core::check_name_length("monitorName", g.monitorName), cells_names_check(g.cells)})
      if (!st) return st;
  }
  for (size_t i = 0; apps && i < apps->size(); ++i) {
    const auto& a = (*apps)[i];
    for (auto st : {core::check_name_length("id", a.id), core::check_name_length("name", a.name)})
      if (!st) return st;
    for (const auto& m : a.monitorCells)
      for (auto st : {core::check_name_length("monitorId", m.monitorId), cells_names_check(m.cells)})
        if (!st) return st;
  }
  return {};
}

}  // namespace

core::Status workspace_unsupported_error() { return core::err(kUnsupported); }

core::Status workspace_cycle() {
  auto all = workspace_store_get_all();
  if (!all) return core::err(all.error());
  if (all->empty()) return core::err(kNoProfiles);
  auto s = settings::settings_current();
  if (!s.ok()) return core::err(s.error());
  // The profile after the active one would be applied, which this platform
  // does not offer; the setting stays as it is.
  return workspace_unsupported_error();
}

void workspace_cycle_job() {
  if (auto st = workspace_cycle(); !st) core::print_err("[Workspace] Error: {}", st.error());
}

core::Result<nlohmann::ordered_json> workspace_get_all_profiles() {
  auto all = workspace_store_get_all();
  if (!all) return core::err(all.error());
  return workspace_profiles_value(*all);
}

core::Result<nlohmann::ordered_json> workspace_create_profile(std::string name, std::vector<MonitorGrid> grids,
                                                              std::vector<AppProfile> apps) {
  if (auto s = names_check(name, &grids, &apps, std::nullopt); !s) return core::err(s.error());
  if (auto s = grid_sizes_check(grids); !s) return core::err(s.error());
  for (const auto& g : grids)
    if (auto s = workspace_cells_validate(g.rows, g.cols, g.cells); !s) return core::err(s.error());
  if (auto s = workspace_app_cells_validate(grids, apps); !s) return core::err(s.error());
  WorkspaceProfile p;
  p.id = crypto::new_uuid_v4();
  p.name = std::move(name);
  p.deviceId = auth::device_fingerprint();
  p.monitorGrids = std::move(grids);
  p.appProfiles = std::move(apps);
  if (!p.appProfiles.empty()) p.activeAppProfileId = p.appProfiles.front().id;
  p.showInRadial = true;
  p.createdAt = p.updatedAt = sync::utc_stamp_now();
  auto saved = workspace_store_change([&](std::vector<WorkspaceProfile>& mine) -> core::Result<bool> {
    mine.push_back(p);
    return true;
  });
  if (!saved) return core::err(saved.error());
  return workspace_profile_value(p);
}

core::Result<nlohmann::ordered_json> workspace_update_profile(std::string id, std::optional<std::string> name,
                                                              std::optional<std::vector<MonitorGrid>> grids,
                                                              std::optional<std::vector<AppProfile>> apps,
                                                              std::optional<std::string> active_app_profile_id,
                                                              std::optional<bool> show_in_radial) {
  if (auto s = names_check(name, grids ? &*grids : nullptr, apps ? &*apps : nullptr, active_app_profile_id); !s)
    return core::err(s.error());
  if (grids)
    if (auto s = grid_sizes_check(*grids); !s) return core::err(s.error());
  auto updated = workspace_store_update_profile(
      id, ProfileUpdate{std::move(name), std::move(grids), std::move(apps), std::move(active_app_profile_id),
                        show_in_radial});
  if (!updated) return core::err(updated.error());
  return workspace_profile_value(*updated);
}

core::Status workspace_delete_profile(std::string id) {
  bool removed = false;
  auto st = workspace_store_change([&](std::vector<WorkspaceProfile>& mine) -> core::Result<bool> {
    const auto before = mine.size();
    std::erase_if(mine, [&](const WorkspaceProfile& p) { return p.id == id; });
    removed = mine.size() != before;
    if (!removed) return core::err("Profile not found: " + id);
    return true;
  });
  if (!st) return st;
  (void)sync::tombstone_record(id, kWorkspaceKind);
  return {};
}

core::Status workspace_apply_profile(std::string id) {
  auto found = workspace_store_find(id);
  if (!found) return core::err(found.error());
  if (!*found) return core::err("Workspace profile not found: " + id);
  workspace_scratch_clear();
  return workspace_unsupported_error();
}

core::Status workspace_cycle_profile() { return workspace_cycle(); }

core::Result<nlohmann::ordered_json> workspace_enumerate_windows() {
  auto out = nlohmann::ordered_json::array();
  for (const auto& w : window_picker::running_windows_list())
    out.push_back(nlohmann::ordered_json{
        {"exeName", w.exe_name}, {"exePath", w.exe_path}, {"windowTitle", w.window_title}, {"hwndId", w.hwnd_id}});
  return out;
}

core::Result<nlohmann::ordered_json> workspace_enumerate_monitors() {
  auto list = platform::macos::screen_list_displays();
  if (!list) return core::err(list.error());
  auto out = nlohmann::ordered_json::array();
  for (const auto& m : *list) out.push_back(platform::macos::monitor_info_json(m));
  return out;
}

}  // namespace quillon::workspace
