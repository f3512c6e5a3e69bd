// The four system chords that switch the modal features on from the home
// row: created in the chords store when their feature is enabled and the
// user has no chord of that id yet (a user's own keys, label and action
// stay), and the gesture chord healed when an older build wrote its action
// as "unknown". Called after the settings changed through the update path
// and by get_settings. Never fails: problems are logged under "chords".
// Runs on the caller's thread; takes the chords store's lock per upsert.
#pragma once

#include "settings/settings.h"

namespace quillon::settings {

void system_chords_sync(const Settings& s);

}  // namespace quillon::settings
