// Scroll keys: a mode in which two keys scroll the frontmost window. The
// mode's shortcut arms it (the distance `scrollKeysDistance`, 0 counting as
// 1, and `scrollKeysSmooth` are read at arming); while armed the up key
// scrolls by +distance and the down key by -distance, each press as one
// scroll, smooth (twelve steps over 144 ms on a short thread) or at once.
// The shortcut or Escape disarms it. Also the key-up step that swallows the
// releases of the keys the mode claimed.
// The jobs run on the hook-worker pool, the smooth scroll on a thread of
// hook_short_threads(); the step runs on the dispatch thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "core/thread_group.h"
#include "keyboard/route_steps.h"
#include "keyboard/shortcut.h"
#include "settings/settings.h"

namespace quillon::keyboard {

inline constexpr int kSmoothScrollSteps = 12;
inline constexpr std::chrono::milliseconds kSmoothScrollStepDelay{12};
inline constexpr std::chrono::milliseconds kScrollKeysWatchStart{50};
inline constexpr std::chrono::milliseconds kScrollKeysWatchInterval{80};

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

// The twelve steps of a smooth scroll: amount / 12 each (truncated), the
// remainder added to the last.
std::array<int32_t, kSmoothScrollSteps> smooth_scroll_steps(int32_t amount);
// Posts the steps (non-zero ones only), sleeping 12 ms after each. Every
// post raises the synthetic-input state for its duration.
void smooth_scroll_thread(int32_t amount);
// The short threads of the hook (smooth scrolls, the tab-to-end indicator's
// show); shutdown and tests wait for them.
core::ThreadGroup& hook_short_threads();

// What the scroll keys' watch needs of power-user navigation, which can
// enter scroll keys as a sub-mode of its own.
struct ScrollKeysPowerUser {
  std::function<bool()> active;
  // Whether navigation was entered only for this sub-mode (read and cleared).
  std::function<bool()> one_shot_take;
  std::function<void()> exit;
  // Clears navigation's dispatched mark, restores the command overlay and
  // emits navigation's state.
  std::function<void()> resume;
};
// Arms, waits 50 ms, then every 80 ms: ends when navigation is no longer
// active; once disarmed, leaves navigation when it was entered only for
// scroll keys, otherwise hands the keyboard back to it.
void scroll_keys_watch_thread(const ScrollKeysPowerUser& power_user);

// Key-up step "scroll_keys": while armed, the releases of Escape, the up and
// down keys and the shortcut's key are swallowed; so is the release of a key
// whose press disarmed the mode.
Verdict scroll_keys_release(KeyCtx& c);
// The modal key map of scroll keys (`scrollKeysEnabled`), on the dispatch
// thread: inactive, the shortcut arms; armed, the shortcut or Escape
// disarms and the up and down keys scroll; every other key is not claimed.
bool scroll_keys_map(const KeyChord& press, const settings::Settings& s);

}  // namespace quillon::keyboard
