#include "lib/user_stores_wiring.h"

#include "app/user_store_registry.h"
#include "chains/chain_store.h"
#include "autorun/autorun_store.h"
#include "focus/focus_store.h"
#include "quicklaunch/quicklaunch_store.h"
#include "monitor/storage.h"
#include "mouse_gestures/gesture_store.h"
#include "mouse_menu/menu_store.h"
#include "prettify/prettify_boxes.h"
#include "notes/image_sidecar.h"
#include "notes/notes_store.h"
#include "didivovuv_hotswaps/hotswap_store.h"
#include "genius/genius_store.h"
#include "references/crossref/cooldown.h"
#include "references/storage/connection.h"
#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/store/os_settings_store.h"
#include "settings/store/settings_store.h"
#include "snippets/snippet_store.h"
#include "templates/template_store.h"
#include "tether/pairs/registry.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "workspace/store.h"

namespace quillon::lib {

const std::vector<std::string>& required_user_stores() {
  static const std::vector<std::string> kRequired = {
      "snippets.json", "genius_snippets.json", "templates.json", "chords.json", "keyboard_layers.json",
      "empowered_alt_profiles.json", "os_settings.json", "settings.json", "references.db",
      "references_enrich_cooldown.json", "unprotected_passwords.json", "focus_profiles.json", "didivovuv_hotswaps.json",
      "monitor_profiles.json", "notes.json", "pairs.zc", "workspace_profiles.json", "mouse_gestures.json",
      "mouse_menu.json", "prettify_boxes.json", "chains.json", "quicklaunch_apps.json",
      "quicklaunch_query_cache.json", "autorun.json", "autorun_ledger.json", "notes_images_sync.json",
  };
  return kRequired;
}

void user_stores_wire() {
  // The JSON file stores forget their value and load the file at next use.
  app::user_store_register("snippets.json", snippets::snippets_store_reset);
  app::user_store_register("genius_snippets.json", genius::genius_store_reset);
  app::user_store_register(focus::kFocusProfilesFile, focus::focus_store_reset);
  app::user_store_register(monitor::kMonitorProfilesFile, monitor::monitor_store_reset);
  app::user_store_register(workspace::kWorkspaceProfilesFile, workspace::workspace_store_reset);
  app::user_store_register(chains::kChainsFile, chains::chains_store_reset);
  app::user_store_register(quicklaunch::kQuickLaunchFile, quicklaunch::quicklaunch_store_reset);
  app::user_store_register(quicklaunch::kPinsFile, quicklaunch::quicklaunch_pins_reset);
  app::user_store_register(autorun::kAutorunFile, autorun::autorun_store_reset);
  app::user_store_register(autorun::kLedgerFile, autorun::autorun_ledger_reset);
  app::user_store_register("templates.json", templates::templates_store_reset);
  // The store and the recognition snapshot both load the file afresh.
  app::user_store_register(mouse_gestures::kGesturesFile, mouse_gestures::mouse_gestures_store_reset);
  app::user_store_register(mouse_menu::kMenuFile, mouse_menu::mouse_menu_store_reset);
  // Forgotten, never deleted: the next use (the seal pass of the next
  // sign-in) loads the file of the account then signed in.
  app::user_store_register("notes.json", notes::notes_store_reset);
  // The image sync's record of uploads: the next pass reads the account's own.
  app::user_store_register(std::string(notes::kImageSidecarFile), notes::notes_images_sidecar_reset);
  // The store and its matching snapshot both load the file afresh.
  app::user_store_register("didivovuv_hotswaps.json", didivovuv_hotswaps::hotswaps_store_reset);
  // Reloaded at once: the list shows only what the file holds for the account
  // now signed in (sealed entries stay hidden without its key).
  app::user_store_register("unprotected_passwords.json", unprotected_passwords::unprotected_passwords_user_reset);
  app::user_store_register("chords.json", settings::chords_store_reset);
  app::user_store_register("keyboard_layers.json", settings::keyboard_layers_store_reset);
  app::user_store_register("empowered_alt_profiles.json", settings::empowered_alt_store_reset);
  // The settings read the os settings: those reload first. A missing file
  // gives the defaults; a failed reload keeps the value and logs its reason.
  app::user_store_register("os_settings.json", [] { (void)settings::os_settings_reload(); });
  app::user_store_register("settings.json", [] { (void)settings::settings_reload(); });
  // The library caches nothing outside references.db: the connection closes
  // and the next use opens the file anew. (A user switch has emptied its
  // tables before.)
  app::user_store_register("references.db", references::references_db_close);
  // The re-enrichment cooldown names that account's papers: loaded afresh.
  app::user_store_register(references::kCooldownFileName, references::crossref_cooldown_reset);
  // The pairing answers: emptied and absent until the next account's key
  // arrives (the file stays in that account's own tether folder).
  app::user_store_register("pairs.zc", tether::tether_registry_clear);
  app::user_store_register(prettify::kBoxesFile, [] { prettify::prettify_boxes_cell().reset(); });
}

std::vector<std::string> user_stores_check() { return app::user_store_check(required_user_stores()); }

}  // namespace quillon::lib
