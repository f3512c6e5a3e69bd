// HalfQwerty feedback: the click-through tint window "halfqwerty-tint" shown
// while the inverter is armed, the indicator "halfqwerty-indicator" beside
// the pointer ("armed", "mirroring", "pending", told to the pages by
// "halfqwerty-indicator-state"), the arm sound, the pointer-move arming, and
// the watchdog's copy of the inverter settings with its idle arming.
// The indicator state changes only under its lock, on the hook-worker pool;
// callers on the dispatch thread only post.
#pragma once

#include <cstdint>
#include <string_view>

#include "keyboard/route_steps.h"

namespace quillon::halfqwerty {

enum class IndicatorState : uint8_t { Hidden = 0, Armed = 1, Mirroring = 2, Pending = 3 };
std::string_view indicator_state_name(IndicatorState s);

void halfqwerty_tint_show();
void halfqwerty_tint_window_hide();
void halfqwerty_tint_show_job();  // posts halfqwerty_tint_show
IndicatorState halfqwerty_indicator_wanted();
// Posts the indicator update when the wanted state differs from the shown one.
void halfqwerty_tint_refresh();
void halfqwerty_indicator_update(IndicatorState wanted);
IndicatorState halfqwerty_indicator_current();
void halfqwerty_arm_feedback_job();
// Unless an overlay mode is busy: arms and posts the arm feedback.
void halfqwerty_feedback_post();
// A layer, a modal mode, the inverter or an overlay owns the keyboard.
bool overlay_modes_busy();

// Pointer-move step "halfqwerty_feedback".
keyboard::Verdict halfqwerty_feedback_step(keyboard::MoveCtx& c);

// The watchdog's pass over the inverter: copies the settings, disarms when
// the Space trigger is off, fires the idle arming, refreshes the indicator.
void inverter_settings_mirror();

// Tests: the indicator forgotten (hidden, nothing tracked).
void halfqwerty_feedback_reset_for_testing();

}  // namespace quillon::halfqwerty
