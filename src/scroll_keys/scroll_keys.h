// Scroll keys: a mode in which two keys scroll the frontmost window. The
// mode's shortcut arms it (the distance `scrollKeysDistance`, 0 counting as
// 1, and `scrollKeysSmooth` are read at arming); while armed the up key
// scrolls by +distance and the down key by -distance, each press as one
// scroll, smooth (twelve steps over 144 ms on a short thread) or at once.
// The shortcut or Escape disarms it, and so does S when another mode handed
// the keyboard to scroll keys. Also the key-up step that swallows the
// releases of the keys the mode claimed. It joins the mode registry as
// "scroll_keys" (mode.h).
// The jobs run on the hook-worker pool, the smooth scroll on a thread of
// hook_short_threads(); the step and the map run on the dispatch thread.
#pragma once

#include <cstdint>

#include "keyboard/route_steps.h"
#include "keyboard/shortcut.h"
#include "settings/settings.h"

namespace quillon::scroll_keys {

bool scroll_keys_armed();
// The distance of one scroll, as armed.
int32_t scroll_keys_amount();
// Arms the mode unless armed; an unreadable settings snapshot leaves it unarmed.
void scroll_keys_arm();
void scroll_keys_arm_job();
// Clears the armed flag when it is set.
void scroll_keys_disarm_job();
// The settings update ends the mode when `scrollKeysEnabled` goes off.
void scroll_keys_force_exit();
// While armed: one scroll of +amount (forward) or -amount (backward).
void scroll_repeat_forward_job();
void scroll_repeat_backward_job();
// One scroll of `amount`: smooth on a short thread, or one post.
void scroll_repeat_start(int32_t amount);

// Key-up step "scroll_keys": while armed, the releases of Escape, the up and
// down keys and the shortcut's key are swallowed; so is the release of a key
// whose press disarmed the mode.
keyboard::Verdict scroll_keys_release(keyboard::KeyCtx& c);
// The modal key map of scroll keys (`scrollKeysEnabled`), on the dispatch
// thread: inactive, the shortcut arms; armed, the shortcut or Escape
// disarms and the up and down keys scroll; every other key is not claimed.
bool scroll_keys_map(const keyboard::KeyChord& press, const settings::Settings& s);

}  // namespace quillon::scroll_keys
