// Call points from the account into subsystems that own the work but are not
// part of this module: sync, autorun, tether, zcrypt, the vault, the typed-key
// buffer, the Local Bridge, cloud text services, notes, references, window
// reset (the per-user stores reset through app/user_store_registry.h). Each owner fills its hook at
// start-up (app_setup); an empty hook means that subsystem is not in this
// build, and the account step that would call it does nothing (no step
// pretends to act). Hooks are called without any account lock held.
//
// Any thread may read the hooks; install them once at start-up (or in tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::auth {

// A sync pass's outcome as the account needs it.
struct SyncPassSummary {
  uint64_t errors = 0;
  bool clean = true;
};

// The settings the account reads (autologoff at sign-out and user switch).
struct AutologoffSettings {
  bool enabled = false;
  uint64_t force_kill_secs = 5;
};

struct AccountHooks {
  // sync (answers "Sync not initialized" when sync is built but not running)
  std::function<bool()> sync_is_initialized;
  std::function<core::Status(const std::string& user_id, const std::string& token, const std::string& fingerprint)>
      sync_init;
  std::function<core::Result<SyncPassSummary>()> sync_run_pass_now;
  // Clears the loop's running flag and empties the sync manager slot.
  std::function<void()> sync_stop;
  // After the wipe: the sync manager's kept syncEnabled becomes off (the
  // account itself then writes a fresh sync_state.json with an empty pending
  // queue and drops tombstones.json).
  std::function<void()> sync_reset_after_user_switch;

  // autorun
  std::function<void(const std::string& reason)> autorun_request_abort;
  std::function<void(const std::string& reason, uint64_t force_kill_secs)> autorun_autologoff;

  // account-bound state held elsewhere
  std::function<void()> key_buffer_clear;
  std::function<void()> vault_lock_session;
  std::function<void()> zcrypt_key_clear;
  std::function<void()> accountability_timer_stop;
  std::function<void()> local_bridge_stop;
  std::function<void()> prettify_clear_state;
  std::function<void()> grammarify_undo_clear;
  std::function<core::Status()> unprotected_passwords_reload;
  std::function<void()> tether_reset_all;
  std::function<void(bool force)> tether_reconcile;
  std::function<void()> seal_rollout_forget;
  std::function<void()> zc_state_forget;
  std::function<void()> zcrypt_start_key_tasks;
  // The end of every sign-in: the cached cloud-vault flag is read afresh.
  std::function<void()> cloud_vault_cache_reset;
  std::function<core::Status()> notes_seal_pass;
  std::function<void()> notes_images_state_reset;
  std::function<void()> prettify_boxes_forget;
  // Empties the references library's four content tables in one
  // transaction; succeeds doing nothing when references.db does not exist.
  std::function<core::Status()> references_clear_tables;
  // Window reset after a user switch (panels, indicators, follower, overlay),
  // before the "user-switched" event. Runs only when the app handle exists.
  std::function<void()> windows_reset_after_user_switch;
  std::function<void()> prewarm_start;
  std::function<void(const std::string& notes)> musical_notes_play;
  std::function<std::optional<AutologoffSettings>()> autologoff_settings;
};

// A copy of the installed hooks.
AccountHooks account_hooks();
void account_hooks_install(AccountHooks hooks);

// Arms the login run of the autorun: set when sync starts for a new session,
// taken (exchanged with false) by the first clean sync pass, cleared by
// sign-out. Owned here until the autorun runner takes it over.
std::atomic<bool>& autorun_login_pending();

}  // namespace quillon::auth
