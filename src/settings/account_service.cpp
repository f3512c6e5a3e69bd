#include "settings/account_service.h"

#include "account/account_context.h"
#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/store/os_settings_store.h"
#include "settings/store/settings_store.h"

namespace quillon::settings {

void settings_account_wire() {
  // The settings read the os settings: those reload first. A missing file
  // gives the defaults; a failed reload keeps the value and logs its reason.
  account::service_register({.name = "settings",
                             .stores = {{"chords.json", chords_store_reset},
                                        {"keyboard_layers.json", keyboard_layers_store_reset},
                                        {"empowered_alt_profiles.json", empowered_alt_store_reset},
                                        {"os_settings.json", [] { (void)os_settings_reload(); }},
                                        {"settings.json", [] { (void)settings_reload(); }}}});
}

}  // namespace quillon::settings
