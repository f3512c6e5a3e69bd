// The expansion check: after Space or Tab (and after each character when
// as-you-type expansion is on) it decides whether the end of the key buffer
// is a trigger and posts the matching expansion job to the hook-worker pool.
// Guards first (the system's own window in front, the genius form open, no
// verified sign-in, the popup muted, expansion switched off, a block_all
// window policy), then the matching of expansion_match.h. A trigger that may
// still grow into a longer one is deferred (minato mode) to a recheck job
// that acts only while its generation is still current.
// Runs on the dispatch thread or a hook-worker; one check at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "expansion/expansion_match.h"
#include "expansion/window_policy.h"
#include "keyboard/expansion_entry.h"

namespace quillon::expansion {

// Advanced by the key-press handler for every key press it handles.
std::atomic<uint64_t>& expansion_generation();
// The generation of the one deferred check the pointer may flush; 0: none.
std::atomic<uint64_t>& minato_pending_generation();
std::atomic<bool>& genius_builder_open();
// The check's lock: one check at a time; the Tab partial match holds it too.
std::mutex& check_lock();

// True when it started an action (the caller treats the delimiter as consumed).
// Without options it is the check at a word boundary.
bool check_expansion_match(std::atomic<bool>* popup_visible, MatchOptions options = {});

bool expansion_blocked_by_focus();
ResolvedSnippetPolicy window_policy_for_frontmost();
// The keyboard's entry (keyboard/expansion_entry.h): a handled key press
// advances the generation, a word boundary or a typed character runs the
// check, a click clears the popup's mute.
bool expansion_on_typed(const keyboard::TypedInput& in);

}  // namespace quillon::expansion
