// The account's wiring: its services (lib/user_stores_wiring.h), what other
// modules drop at sign-out and at a user switch, the previous session's
// windows, and what follows a sign-in.
#include "accountability/accountability_timer.h"
#include "app/logger.h"
#include "auth/account_reactions.h"
#include "autorun/autorun_runner.h"
#include "context_menu/context_menu.h"
#include "cursor_follower/cursor_follower.h"
#include "indicators/indicators.h"
#include "keyboard/key_buffer.h"
#include "typing_feedback/musical_notes.h"
#include "lib/user_stores_wiring.h"
#include "lib/wiring.h"
#include "sync/cloud_vault_exists.h"
#include "sync/sync_loop.h"
#include "sync/sync_record_change.h"
#include "local_bridge/local_bridge.h"
#include "notes/image_sync.h"
#include "notes/notes_store.h"
#include "prettify/prettify_commands.h"
#include "references/crossref/cooldown.h"
#include "core/env.h"
#include "references/storage/connection.h"
#include "references/storage/storage_dir.h"
#include "shell/app_handle.h"
#include "tether/mod/runtime.h"
#include "unprotected_passwords/rollout/key_tasks.h"
#include "unprotected_passwords/rollout/rollout_state.h"
#include "vault/vault_session.h"
#include "windows/precreate.h"
#include "windows/user_switch_reset.h"
#include "zcrypt/key_slot.h"

namespace quillon::lib {

void wire_account_reactions(shell::App& app) {
  // The account's services: its files, stores and jobs.
  account_services_wire();
  shell::App* a = &app;
  auth::AccountReactions r;
  r.sign_out = {
      {"key_buffer", keyboard::key_buffer_clear},
      {"vault", vault::vault_lock_session},
      {"accountability_timer", accountability::accountability_timer_stop},
      {"local_bridge", [] { local_bridge::local_bridge_stop(); }},
      {"prettify", prettify::prettify_clear_state},
      {"grammarify", prettify::grammarify_undo_clear},
      // The autorun's login mark, a run in progress and the launch ledger.
      {"autorun", autorun::autorun_on_sign_out},
  };
  // Also after a sign-out the backend forced (a rejected verification, a
  // sync that found the session gone).
  r.local_cleanup = {
      {"zcrypt", zcrypt::zcrypt_key_clear},
      {"tether", tether::tether_reset_all},
  };
  r.user_switch = {
      {"autorun", autorun::autorun_on_user_switch},
      {"key_buffer", keyboard::key_buffer_clear},
      {"vault", vault::vault_lock_session},
      {"zcrypt", zcrypt::zcrypt_key_clear},
      {"accountability_timer", accountability::accountability_timer_stop},
      {"local_bridge", [] { local_bridge::local_bridge_stop(); }},
      {"prettify", prettify::prettify_clear_state},
      {"grammarify", prettify::grammarify_undo_clear},
  };
  // The backend's switches were the previous account's; the device links
  // go between the two rollout states.
  r.user_switch.emplace_back("seal_rollout", unprotected_passwords::seal_rollout_forget);
  r.user_switch.emplace_back("tether", tether::tether_reset_all);
  r.user_switch.emplace_back("zc_state", [] {
    unprotected_passwords::zc_state_forget();
    unprotected_passwords::key_tasks_forget();
  });
  // The library's database closes before the switch keeps references.db for
  // its account; a database still in the data folder afterwards (one opened
  // again in between) refuses the sign-in rather than show its papers.
  r.user_switch.emplace_back("references", references::references_db_close);
  // The previous account's sync stops with its manager (a running pass ends
  // first); its sync files are kept with its other files, and sync starts
  // afresh for the account signing in.
  r.user_switch.emplace_back("sync", [] {
    sync::sync_stop();
    sync::sync_change_markers_reset();
    sync::cloud_vault_exists_cache_reset();
  });
  r.user_switch_wipe = {
      {"references", "the references DB", references::references_db_path().filename().string(),
       [] {
         references::references_db_close();
         const auto db = references::references_db_path();
         if (core::env().exists(db))
           return core::Status(core::err(db.filename().string() + " is still in the data folder"));
         return core::Status{};
       }},
      {"crossref_cooldown", "the re-enrichment cooldown", references::kCooldownFileName,
       references::crossref_cooldown_wipe},
  };
  // Sync starts afresh for the account signing in where its own state did
  // not come back with its kept data.
  r.user_switch_fresh = {
      {"sync",
       [] {
         app::session_log_line(app::LogLevel::Info, "sync", "Clearing all sync data for user switch");
         if (!core::env().exists(sync::sync_state_path()))
           if (auto st = sync::sync_state_store_pending({}); !st)
             app::session_log_line(app::LogLevel::Warn, "sync", "Failed to reset sync state: " + st.error());
         app::session_log_line(app::LogLevel::Info, "sync", "All sync data cleared");
       }},
  };
  // The state bound to the previous session's windows goes first, then the
  // windows themselves.
  r.windows_reset = {
      {"cursor_follower", cursor_follower::cursor_follower_clear},
      {"input_indicators", indicators::input_indicators_reset},
      {"context_menu", context_menu::context_menu_reset},
      {"windows", [] { (void)windows::windows_reset_after_user_switch(); }},
  };
  r.signed_in = {
      // The windows made ahead need the application (a sign-in that
      // completes during start-up makes none).
      {"prewarm",
       [a] {
         if (shell::global_app_handle().is_set()) windows::prewarm_start(*a);
       }},
      {"zcrypt_key_tasks", unprotected_passwords::zcrypt_start_key_tasks},
      // The notes store takes up the account's notes.json; a failure leaves
      // the store as it was (the pass logs nothing more here).
      {"notes_seal_pass", [] { (void)notes::notes_seal_pass(); }},
      {"tether_reconcile", [] { tether::tether_reconcile(true); }},
      // The image sync reads this account's sidecar again, failed fetches
      // may be tried at once, and a sweep waits for this session's first sync.
      {"note_images",
       [] {
         notes::notes_images_sidecar_reset();
         notes::image_fetcher().clear_failures();
         notes::image_sync().signed_in();
       }},
  };
  r.initial_sync_trouble = {{"cue", [] { typing_feedback::musical_notes_play("cd"); }}};
  auth::account_reactions_set(std::move(r));
}

}  // namespace quillon::lib
