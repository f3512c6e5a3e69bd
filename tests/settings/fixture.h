// Test fixtures for the settings suite.
#pragma once

#include "settings/settings.h"

namespace quillon::settings::testing {

// A record in which every one of the 340 keys holds a value other than its
// default, the nested records with every member away from its default and
// every chord action variant present.
Settings all_keys_changed();

// The number of fields whose value differs between the two records.
size_t count_differing_fields(const Settings& a, const Settings& b);

}  // namespace quillon::settings::testing
