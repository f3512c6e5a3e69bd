// The cursor-following indicator windows of the keyboard pipeline:
// "newline-indicator" (shown while `newlineOnTrigger` is on),
// "capslock-indicator" (shown while Caps Lock is on) and "tab-eol-indicator"
// (hidden here when its pending action ends), and the pool jobs that refresh
// them and toggle Caps Lock. Each indicator keeps a shown flag under its own
// lock and shows or hides its window only when the wanted state differs.
// Nothing happens before the pipeline has its application handle. Any
// thread; the jobs run on the hook-worker pool.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "keyboard/route_steps.h"

namespace quillon::indicators {

inline constexpr std::chrono::milliseconds kIndicatorsRefreshDelay{500};
inline constexpr std::chrono::milliseconds kCapsLockSettleDelay{50};
inline constexpr auto kRestAfter = std::chrono::seconds(2);

// Pointer-move step "rest_rule": after 2 s without movement the Caps Lock
// and newline indicators are brought in line with their wanted state (pool
// jobs).
keyboard::Verdict rest_rule(keyboard::MoveCtx& c);

void newline_indicator_refresh();
void capslock_indicator_show();
void newline_indicator_job();
void capslock_indicator_job();
// Waits 500 ms, then brings the expansion indicator state, the Caps Lock
// and the newline indicators up to date.
void indicators_refresh_job();
// Toggles Caps Lock, waits 50 ms, refreshes its indicator.
void caps_lock_toggle_job();
// After a user switch destroyed the indicator windows: every shown mark is
// forgotten and the tab end-of-line generation moves on, so the next wanted
// state creates and shows its window again.
void input_indicators_reset();
// Whether the indicator's window is shown by this code (tests, diagnostics).
bool newline_indicator_shown();
bool capslock_indicator_shown();

// The tab end-of-line state, the one record of a pending jump to the end of
// an expansion: the cursor expansion pipeline records the smart editor's
// escape (the caret steps to the end and the process they belong to) and
// raises its activity flag; Shift+Tab takes it; the indicator's show thread
// gives up when the generation moved on.
struct TabEolState {
  std::atomic<bool> tab_action_active{false};
  std::atomic<bool> escape_active{false};
  std::atomic<uint64_t> generation{0};
  std::atomic<bool> shown{false};
  // The smart editor's escape: caret steps and the process it was made in (0: none).
  std::atomic<uint32_t> escape_steps{0};
  std::atomic<int32_t> escape_pid{0};
};
TabEolState& tab_eol_state();
// Clears both activity flags, then hides.
void tab_eol_indicator_reset();
// Hides unless an activity flag is set; a waiting show gives up.
void tab_eol_indicator_hide();
// When the tab action's flag is set: clears it and hides the indicator.
void tab_eol_indicator_take();
// When the escape flag is set: clears it, hides the indicator, and answers the
// recorded caret steps (none for 0 or when recorded in another application).
std::optional<uint32_t> smart_editor_escape_take();

// The cursor pipeline left the caret `steps` characters before the end of
// its text in the application `pid`: added to a pending escape of the same
// application, else replacing it; the escape flag is raised, the generation
// advances and the indicator's show starts for the new generation.
void tab_eol_escape_record(uint64_t steps, int32_t pid);
// The indicator's show (a short thread): once the application handle
// exists, the "tab-eol-indicator" window is looked up or created (a failure
// is the WARN "indicator window unavailable: <error>", target "tab-eol");
// then, only while `generation` is current and an activity flag is set, the
// cursor follower tracks it, it shows as a non-activating panel, is marked
// shown and receives "tab-eol-indicator-show".
void tab_eol_indicator_thread(uint64_t generation);

}  // namespace quillon::indicators
