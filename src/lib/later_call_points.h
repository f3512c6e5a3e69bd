// Call points of features that join later, named here so that what calls
// them (a clean sync pass, the end of a sign-in) is wired now and the
// wiring check holds their place: each body says, at DEBUG, that its
// feature is not part of this build, until the feature's issue fills it.
//
//   notes_images_sync_kick   starts the note-image sync worker, or asks the
//                            running one for another run
// Any thread; each returns at once.
#pragma once

#include <atomic>
#include <string>

namespace quillon::lib {

// Set by a clean sync pass just before its kick; the worker reads and clears it.
std::atomic<bool>& notes_images_sync_requested();
void notes_images_sync_kick(const std::string& reason);

}  // namespace quillon::lib
