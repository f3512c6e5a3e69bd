#include "sync/sync_commands.h"

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "sync/sync_loop.h"
#include "sync/sync_manager.h"
#include "sync/sync_pass.h"

namespace quillon::sync {

namespace {

void log(app::LogLevel level, const std::string& msg) { app::session_log_line(level, "sync", msg); }

// Without a manager, switching sync on builds one for the signed-in session.
void manager_on_enable(std::optional<SyncManager>& slot) {
  const auto services = sync_services();
  std::optional<SyncCredentials> creds = services.credentials ? services.credentials() : std::nullopt;
  if (!creds || creds->user_id.empty() || creds->session_token.empty()) {
    log(app::LogLevel::Warn, "Cannot initialize sync - no auth credentials");
    return;
  }
  const std::string fingerprint = services.device_fingerprint ? services.device_fingerprint() : std::string();
  log(app::LogLevel::Info, "Initializing sync manager on enable...");
  auto m = sync_manager_new(creds->user_id, creds->session_token, fingerprint,
                            services.emitter ? services.emitter() : SyncEmitter{});
  if (!m) {
    log(app::LogLevel::Error, "Failed to initialize sync manager: " + m.error());
    return;
  }
  slot = std::move(*m);
  log(app::LogLevel::Info, "Sync manager initialized successfully");
}

}  // namespace

SyncStatus sync_status() {
  SyncStatus s;
  {
    SyncManagerRead r;
    if (r.slot()) {
      s.lastSync = r.slot()->state.last_sync_time;
      s.syncEnabled = r.slot()->state.sync_enabled;
      s.syncIntervalSecs = r.slot()->state.sync_interval_secs;
      s.pendingChanges = r.slot()->pending.size();
      for (const auto& c : r.slot()->pending) s.pendingKinds.emplace_back(sync_file_type_name(c.file_type));
    } else {
      const SyncState state = sync_state_load();
      s.lastSync = state.last_sync_time;
      s.syncEnabled = state.sync_enabled;
      s.syncIntervalSecs = state.sync_interval_secs;
    }
  }
  s.isSyncing = sync_pass_running().load();
  s.isOnline = sync_online().load();
  return s;
}

core::JsonText sync_get_status() {
  const SyncStatus s = sync_status();
  nlohmann::ordered_json j;
  j["isSyncing"] = s.isSyncing;
  j["lastSync"] = s.lastSync ? nlohmann::ordered_json(*s.lastSync) : nlohmann::ordered_json(nullptr);
  j["pendingChanges"] = s.pendingChanges;
  j["isOnline"] = s.isOnline;
  j["syncEnabled"] = s.syncEnabled;
  j["syncIntervalSecs"] = s.syncIntervalSecs;
  j["pendingKinds"] = s.pendingKinds;
  return {j.dump()};
}

core::Result<core::JsonText> sync_now() {
  // Signed in and no manager yet: sync is starting for this session (the
  // first moments after start-up or a sign-in); the pass waits for it.
  if (!sync_is_initialized()) {
    const auto services = sync_services();
    const std::optional<SyncCredentials> creds = services.credentials ? services.credentials() : std::nullopt;
    if (creds && !creds->user_id.empty() && !creds->session_token.empty()) (void)sync_manager_wait(kSyncStartWait);
  }
  SyncManagerWrite w;
  if (!w.slot()) return core::err(kSyncNotInitialized);
  auto r = sync_pass(*w.slot());
  if (!r) return std::move(r).take_error();
  return core::JsonText{sync_result_json(*r).dump()};
}

core::Status sync_set_enabled(bool enabled) {
  SyncManagerWrite w;
  if (w.slot()) {
    w.slot()->state.sync_enabled = enabled;
    return sync_state_update([enabled](SyncState& s) { s.sync_enabled = enabled; });
  }
  if (auto st = sync_state_update([enabled](SyncState& s) { s.sync_enabled = enabled; }); !st) return st;
  if (enabled) manager_on_enable(w.slot());
  return {};
}

core::Status sync_set_interval(uint64_t seconds) {
  SyncManagerWrite w;
  if (w.slot()) w.slot()->state.sync_interval_secs = seconds;
  return sync_state_update([seconds](SyncState& s) { s.sync_interval_secs = seconds; });
}

}  // namespace quillon::sync
