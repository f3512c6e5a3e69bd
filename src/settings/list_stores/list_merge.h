// Moving the profile, layer and chord lists of a whole settings record into
// their own stores: each incoming list replaces its store's list, keeping
// the stored `updatedAt` of records that did not change, stamping the
// changed and new ones, tombstoning the records that disappeared, and
// saving and publishing the store. The four protected system chords are
// never dropped by an incoming chord list that lacks them.
//
// Failures are printed on standard error ("[Settings] <name> storage write
// failed: ...") and never returned: the settings update goes on. Runs on the
// caller's thread; takes one store lock at a time and none of the settings
// locks.
#pragma once

#include <vector>

#include "settings/chords.h"
#include "settings/key_layers.h"

namespace quillon::settings {

void empowered_alt_profiles_merge(std::vector<EmpoweredAltProfile> incoming);
void keyboard_layers_merge(std::vector<KeyboardLayer> incoming);
void chords_merge(std::vector<Chord> incoming);

}  // namespace quillon::settings
