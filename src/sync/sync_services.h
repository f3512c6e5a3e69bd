// What the sync engine uses of the modules above it (the settings, the
// account, the typing statistics, the sealed-container rollout, the tasks
// that wait for a clean sync): those modules depend on sync for their change
// tracking, so the wiring (src/lib) connects them here instead of sync
// including them. sync_services_missing() names the required members that
// are empty; start-up logs each at ERROR and a test fails on any.
//
// Connected once at start-up (and by tests); read from any thread as a copy.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "sync/sync_api.h"
#include "sync/sync_file_type.h"

namespace quillon::sync {

// The two settings that switch optional kinds in and out of sync.
struct SyncSettingsFlags {
  bool vault_cloud_sync = false;  // "vaultCloudSyncEnabled"
  bool references = false;        // "referencesEnabled"
};

struct SyncCredentials {
  std::string user_id;
  std::string session_token;
};

// Emits an event to every window; the payload keeps its member order.
using SyncEmitter = std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

struct NamedTask {
  std::string name;
  std::function<void()> run;
};

struct SyncServices {
  // The settings record's two flags, or the reason they cannot be read.
  std::function<core::Result<SyncSettingsFlags>()> settings_flags;
  // The default settings as the JSON object of settings.json.
  std::function<nlohmann::json()> settings_default_json;
  // The typing time tracker's seconds not yet counted (taken: reset to 0),
  // and adding seconds to "totalTimeSavedSeconds" (saves settings.json).
  std::function<double()> time_saved_take_pending;
  std::function<void(double)> time_saved_add;
  // The account: the gate, the signed-in credentials, this machine's
  // fingerprint, and signing out on this device (a session the backend
  // refused).
  std::function<bool()> session_verified_recently;
  std::function<std::optional<SyncCredentials>()> credentials;
  std::function<std::string()> device_fingerprint;
  std::function<core::Status()> sign_out_local_cleanup;
  // The pages' events, once the application exists (none before: a pass
  // then emits nothing).
  std::function<SyncEmitter()> emitter;
  // Warns once when a data file's "ownerId" is another account's.
  std::function<void(std::string_view file_name, std::string_view text)> ownership_check;
  // The sealed-container rollout: the one-way latch of a kind, the server's
  // gate, whether the cloud's readable password copies were purged, and the
  // check of those copies after a clean pass.
  std::function<bool(SyncFileType)> zc_container_latched;
  std::function<void(SyncFileType, const std::string& reason)> zc_container_latch;
  std::function<bool()> zc_gate_open;
  std::function<bool()> seal_purge_clean;
  std::function<void(const SyncApi&)> plaintext_purge_check;
  // The tasks that wait for a clean pass, run in this order after one.
  std::vector<NamedTask> after_clean_pass;
};

// The tasks a clean pass must run, by name, in order.
const std::vector<std::string>& required_after_clean_pass();

void sync_services_connect(SyncServices services);
SyncServices sync_services();
// "<member>" for each required member that is empty or absent.
std::vector<std::string> sync_services_missing();

}  // namespace quillon::sync
