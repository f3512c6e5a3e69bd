#include "workspace/store.h"

#include <set>
#include <utility>

#include "app/json_file_store.h"
#include "app/store_files.h"
#include "auth/device_fingerprint.h"
#include "core/console.h"
#include "crypto/uuid.h"
#include "sync/sync_record_change.h"
#include "sync/utc_stamp.h"

namespace quillon::workspace {

namespace {

constexpr const char* kLogTarget = "workspace";
constexpr const char* kLegacyMonitorId = "primary";
constexpr const char* kLegacyMonitorName = "Primary Monitor";
constexpr const char* kDefaultAppProfile = "Default";

using Store = app::JsonFileStore<WorkspaceProfileData>;

bool mine(const WorkspaceProfile& p, const std::string& fingerprint) { return p.deviceId == fingerprint; }

// The older single-grid form becomes one grid; a profile with grids but no
// app profile gets a "Default" one. True when the profile changed.
bool migrate(WorkspaceProfile& p) {
  bool migrated = false;
  if (p.monitorGrids.empty()) {
    auto legacy_cells = std::exchange(p.cells, std::nullopt);
    if (p.rows && p.cols && legacy_cells) {
      p.monitorGrids.push_back(MonitorGrid{p.targetMonitor.value_or(kLegacyMonitorId), kLegacyMonitorName, *p.rows,
                                           *p.cols, std::move(*legacy_cells)});
      p.rows.reset();
      p.cols.reset();
      p.targetMonitor.reset();
      core::print_out("[Workspace] Migrated profile '{}' to multi-monitor format", p.name);
      migrated = true;
    }
  }
  if (p.appProfiles.empty() && !p.monitorGrids.empty()) {
    AppProfile app{crypto::new_uuid_v4(), kDefaultAppProfile, {}};
    for (const auto& g : p.monitorGrids) app.monitorCells.push_back(MonitorAppCells{g.monitorId, g.cells});
    p.activeAppProfileId = app.id;
    p.appProfiles.push_back(std::move(app));
    core::print_out("[Workspace] Created Default app profile for '{}'", p.name);
    migrated = true;
  }
  return migrated;
}

// Whether the last load on this thread migrated a profile: a failed write of
// a migration is reported, one of a mere device claim is not.
bool& load_migrated() {
  thread_local bool migrated = false;
  return migrated;
}

bool migrate_all(WorkspaceProfileData& d) {
  bool migrated = false;
  for (auto& p : d.profiles) migrated = migrate(p) || migrated;
  return migrated;
}

bool after_load(WorkspaceProfileData& d) {
  app::ownership_check_foreign(kWorkspaceProfilesFile, d.ownerId);
  const bool claimed = app::device_rows_adopt(d.profiles, auth::device_fingerprint());
  load_migrated() = migrate_all(d);
  return claimed || load_migrated();
}

Store& store() {
  static auto* s = new Store(app::JsonFileSpec<WorkspaceProfileData>{
      .file_name = kWorkspaceProfilesFile,
      .log_target = kLogTarget,
      .per_user = true,
      .parse = [](std::string_view text) { return workspace_profile_data_parse(text); },
      .serialize = [](const WorkspaceProfileData& d) { return workspace_profile_data_serialize(d); },
      .empty = {},
      .after_load = after_load,
      .stamp_owner = [](WorkspaceProfileData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::WorkspaceProfiles); },
      // A save writes the file's profiles of other devices (in file order),
      // then this device's, under the file's owner.
      .keep_file_rows =
          [](WorkspaceProfileData& value, WorkspaceProfileData&& file) {
            const std::string fp = auth::device_fingerprint();
            value.profiles = app::device_rows_merged(std::move(value.profiles), std::move(file.profiles),
                                                     [&](const WorkspaceProfile& p) { return mine(p, fp); });
            value.ownerId = std::move(file.ownerId);
          },
      .rewrite_failed =
          [](const std::string& error) {
            if (load_migrated()) core::print_err("[Workspace] Failed to save migrated profiles: {}", error);
          },
  });
  return *s;
}

std::string cell_at(const WorkspaceCellAssignment& c) {
  return "Cell at [" + std::to_string(c.row) + "," + std::to_string(c.col) + "]";
}

}  // namespace

bool workspace_profiles_claim_and_migrate(WorkspaceProfileData& d, const std::string& fingerprint) {
  const bool claimed = app::device_rows_adopt(d.profiles, fingerprint);
  return migrate_all(d) || claimed;
}

std::filesystem::path workspace_profiles_path() { return store().path(); }

core::Result<WorkspaceProfileData> workspace_profiles_load() { return store().load_file(); }

core::Result<std::vector<WorkspaceProfile>> workspace_store_get_all() {
  const std::string fp = auth::device_fingerprint();
  std::vector<WorkspaceProfile> out;
  for (const auto& p : store().snapshot()->profiles)
    if (mine(p, fp)) out.push_back(p);
  return out;
}

core::Result<std::optional<WorkspaceProfile>> workspace_store_find(const std::string& id) {
  const std::string fp = auth::device_fingerprint();
  for (const auto& p : store().snapshot()->profiles)
    if (mine(p, fp) && p.id == id) return std::optional<WorkspaceProfile>(p);
  return std::optional<WorkspaceProfile>();
}

core::Status workspace_store_change(
    const std::function<core::Result<bool>(std::vector<WorkspaceProfile>& mine)>& change) {
  const std::string fp = auth::device_fingerprint();
  auto w = store().write();
  std::vector<WorkspaceProfile> own, others;
  for (auto& p : w->profiles) (mine(p, fp) ? own : others).push_back(std::move(p));
  auto changed = change(own);
  // The store holds what the change did whether or not it completes.
  w->profiles = std::move(others);
  for (auto& p : own) w->profiles.push_back(std::move(p));
  if (!changed) return core::err(changed.error());
  if (!*changed) return {};
  return store().save(std::move(w));
}

core::Status workspace_cells_validate(uint32_t rows, uint32_t cols, const std::vector<WorkspaceCellAssignment>& cells) {
  std::set<std::pair<uint64_t, uint64_t>> taken;
  for (const auto& c : cells) {
    if (c.rowSpan == 0 || c.colSpan == 0)
      return core::err(cell_at(c) + " has invalid span (rowSpan=" + std::to_string(c.rowSpan) +
                       ", colSpan=" + std::to_string(c.colSpan) + ")");
    if (uint64_t{c.row} + c.rowSpan > rows)
      return core::err(cell_at(c) + " with rowSpan " + std::to_string(c.rowSpan) + " exceeds grid rows (" +
                       std::to_string(rows) + ")");
    if (uint64_t{c.col} + c.colSpan > cols)
      return core::err(cell_at(c) + " with colSpan " + std::to_string(c.colSpan) + " exceeds grid cols (" +
                       std::to_string(cols) + ")");
    for (uint64_t r = c.row; r < uint64_t{c.row} + c.rowSpan; ++r)
      for (uint64_t k = c.col; k < uint64_t{c.col} + c.colSpan; ++k)
        if (!taken.insert({r, k}).second)
          return core::err("Overlap at [" + std::to_string(r) + "," + std::to_string(k) +
                           "] — multiple cells cover this position");
  }
  return {};
}

core::Status workspace_app_cells_validate(const std::vector<MonitorGrid>& grids, const std::vector<AppProfile>& apps) {
  for (const auto& app : apps)
    for (const auto& mc : app.monitorCells)
      for (const auto& g : grids)
        if (g.monitorId == mc.monitorId) {
          if (auto s = workspace_cells_validate(g.rows, g.cols, mc.cells); !s) return s;
          break;
        }
  return {};
}

core::Result<WorkspaceProfile> workspace_store_update_profile(const std::string& id, ProfileUpdate update) {
  WorkspaceProfile result;
  auto st = workspace_store_change([&](std::vector<WorkspaceProfile>& own) -> core::Result<bool> {
    WorkspaceProfile* p = nullptr;
    for (auto& q : own)
      if (q.id == id) {
        p = &q;
        break;
      }
    if (!p) return core::err("Profile not found: " + id);
    if (update.name) p->name = std::move(*update.name);
    if (update.monitorGrids) {
      for (const auto& g : *update.monitorGrids)
        if (auto s = workspace_cells_validate(g.rows, g.cols, g.cells); !s) return core::err(s.error());
      p->monitorGrids = std::move(*update.monitorGrids);
    }
    if (update.appProfiles) {
      if (auto s = workspace_app_cells_validate(p->monitorGrids, *update.appProfiles); !s) return core::err(s.error());
      p->appProfiles = std::move(*update.appProfiles);
    }
    if (update.activeAppProfileId) {
      bool known = false;
      for (const auto& a : p->appProfiles) known = known || a.id == *update.activeAppProfileId;
      if (!known) return core::err("App profile not found: " + *update.activeAppProfileId);
      p->activeAppProfileId = std::move(update.activeAppProfileId);
    }
    if (update.showInRadial) p->showInRadial = *update.showInRadial;
    p->updatedAt = sync::utc_stamp_now();
    result = *p;
    return true;
  });
  if (!st) return core::err(st.error());
  return result;
}

core::Status workspace_store_reload() { return store().reload(); }

void workspace_store_reset() { store().reset(); }

}  // namespace quillon::workspace
