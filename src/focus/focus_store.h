// The focus store: this device's focus profiles, kept in focus_profiles.json
// beside the profiles of the account's other devices.
//
// The store loads the file on first use. Profiles without a `deviceId` are
// adopted by this device (given its fingerprint) and the file is written back
// at once, without a sync change. Readers see only this device's profiles, in
// file order. A change runs under the store's write lock and is saved whole:
// the file is read again, this device's profiles in it are replaced by the
// store's and the other devices' profiles keep their places in front; the
// signed-in account is stamped as `ownerId`; a successful save records the
// sync change for FocusProfiles.
//
// A file that exists but cannot be read is set aside (<name>.invalid-<time>)
// at the failed read, also when a save re-reads it: a save then writes the
// other devices' profiles the store last read, so nothing is dropped unseen.
// A failed save answers its error and keeps the change in memory.
//
// Any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "focus/focus_profile.h"

namespace quillon::focus {

inline constexpr const char* kFocusProfilesFile = "focus_profiles.json";

// A copy of this device's profiles in store order.
std::vector<FocusProfile> focus_profiles_get_all();
// The first profile of this device with the id.
std::optional<FocusProfile> focus_profile_find(const std::string& id);

// Runs `change` on this device's profiles under the write lock and saves when
// it answers true; the save's error otherwise nothing.
core::Status focus_store_change(const std::function<bool(std::vector<FocusProfile>& mine)>& change);

// Replaces the store with the file's content (sync, sign-in); a file that
// cannot be read keeps the store and answers the reason.
core::Status focus_profiles_reload();
// Forgets the store: the next use loads the file (sign-out, user switch).
void focus_store_reset();

}  // namespace quillon::focus
