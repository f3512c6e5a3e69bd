// Writing the settings to disk: the live values of the forty OS-specific
// keys go to the "macos" item of os_settings.json; settings.json receives
// every other key from the record and, for the forty, the values it held
// when it was last loaded (else the values of the file the store last read,
// else the defaults). Both files are written through their stores
// (settings_file.h, os_settings_store.h): replaced atomically and recorded for
// sync.
//
// Callers: settings_commit (under the cache's write lock), the load after a
// migration or a legacy import, and the statistics update of the cache. No
// other code calls it; a record to save always comes from the cache or from
// the load that is about to fill it.
#pragma once

#include "core/result.h"
#include "settings/settings.h"

namespace quillon::settings {

// Errors: settings.json could not be written (the system's description), or
// it was written but os_settings.json could not be ("os_settings.json: " and
// the error; the new values stay in memory and the next save writes them).
core::Status settings_save(const Settings& s);

}  // namespace quillon::settings
