#include "lib/user_stores_wiring.h"

#include "account/account_context.h"
#include "accountability/account_service.h"
#include "app/user_store_registry.h"
#include "autologin_player/account_service.h"
#include "autorun/account_service.h"
#include "chains/account_service.h"
#include "didivovuv_hotswaps/account_service.h"
#include "expansion/account_service.h"
#include "focus/account_service.h"
#include "genius/account_service.h"
#include "media_storage/account_service.h"
#include "monitor/account_service.h"
#include "mouse_gestures/account_service.h"
#include "mouse_menu/account_service.h"
#include "notes/account_service.h"
#include "parser/account_service.h"
#include "prettify/account_service.h"
#include "quicklaunch/account_service.h"
#include "references/account_service.h"
#include "remember/account_service.h"
#include "settings/account_service.h"
#include "snippets/account_service.h"
#include "sync/account_service.h"
#include "templates/account_service.h"
#include "tether/account_service.h"
#include "typing_feedback/account_service.h"
#include "unprotected_passwords/account_service.h"
#include "workspace/account_service.h"

namespace quillon::lib {

namespace {

// The account's running jobs, each stopped (and waited for) first at a
// sign-out and a user switch, and what it earned and hands over then.
const std::vector<std::string>& job_services() {
  static const std::vector<std::string> kJobs = {"autorun",    "chains",        "quicklaunch", "autologin",
                                                 "references", "media_storage", "time_saved"};
  return kJobs;
}

}  // namespace

void account_services_wire() {
  account::services_clear();
  // Registered first, so built first and its stores forgotten last: the
  // settings reload once everything else reads the next account's files.
  settings::settings_account_wire();
  // The time saved goes into the settings: handed over once the jobs
  // stopped, forgotten before the settings reload.
  typing_feedback::typing_feedback_account_wire();
  // The pasteboard restores and paste watches the expansions left: stopped
  // after every job that delivers text has stopped.
  expansion::expansion_account_wire();
  // The older layout's per-profile folders, which the start-up migration
  // folds into the store files.
  account::service_register({.name = "legacy_profiles", .folders = {"profiles"}});
  sync::sync_account_wire();
  accountability::accountability_account_wire();
  remember::remember_account_wire();
  autorun::autorun_account_wire();
  references::references_account_wire();
  notes::notes_account_wire();
  // The media folder's move works on the library's and the notes' files.
  media_storage::media_storage_account_wire();
  unprotected_passwords::unprotected_passwords_account_wire();
  tether::tether_account_wire();
  quicklaunch::quicklaunch_account_wire();
  prettify::prettify_account_wire();
  // The older layout's index of those profiles.
  account::service_register({.name = "legacy_profile_index", .files = {"profiles.json"}});
  snippets::snippets_account_wire();
  genius::genius_account_wire();
  focus::focus_account_wire();
  monitor::monitor_account_wire();
  workspace::workspace_account_wire();
  chains::chains_account_wire();
  templates::templates_account_wire();
  mouse_gestures::mouse_gestures_account_wire();
  mouse_menu::mouse_menu_account_wire();
  didivovuv_hotswaps::didivovuv_hotswaps_account_wire();
  autologin::autologin_account_wire();
  parser::parser_account_wire();
}

std::vector<std::string> required_user_stores() { return account::declared_store_files(); }

std::vector<std::string> account_services_missing() {
  std::vector<std::string> out = account::services_missing(job_services());
  for (const auto& s : account::services_in_build_order())
    for (const auto& job : job_services())
      if (s.name == job && !s.stop) out.push_back(job + ": stop");
  return out;
}

std::vector<std::string> user_stores_check() { return app::user_store_check(required_user_stores()); }

}  // namespace quillon::lib
