// settings_rebase: a whole record a page changed from the copy it read, laid
// over the record in force. The main window reads the settings, changes a
// few keys and sends the whole record back; anything committed in between
// (a sync download, another window, a command) would be reverted by the
// keys the page only carried along. Given the copy the page read (`base`),
// each key the page left as it read it takes the value in force, and each
// key it changed keeps the page's value. A list of records with ids
// (layers, chords, profiles, window rules) that both sides changed merges
// by id: the records in force, less those the page removed, with those it
// changed, and the ones it added at the end; a record removed on either
// side stays removed.
// Pure function; any thread.
#pragma once

#include "settings/settings.h"

namespace quillon::settings {

// `base` and `incoming` are in the page's form (secrets masked), `current`
// as get_settings builds it (the lists from their stores). The answer is
// in the page's form too: a masked secret the page did not change comes
// back as the value in force.
Settings settings_rebase(const Settings& base, const Settings& incoming, const Settings& current);

}  // namespace quillon::settings
