// The brutaloid: the two Option keys switch the keyboard into one of the
// three modal modes (power-user navigation, modal editing, highlight).
//
// Variant "full": the left Option key held selects `brutaloidLeftLayer`, the
// right one `brutaloidRightLayer`, both `brutaloidBothLayer` ("none": no
// mode). The router records each chord press and release and posts a
// reconcile; the reconcile (hook-worker pool, one at a time, only the newest
// acts) decides which mode should be in force and enters or leaves modes to
// match, adopting a mode the user entered by other means. Other variants:
// one Option key (`brutaloidHalfKey`) is a mode-hold key handled by the
// router alone.
//
// The chord's state is the modal layer's (modal_layer.h): the two held-Alt
// latches, the recorded layer (`current`), the reconcile generation and the
// reconciling flag; the invert flags and the mode-hold records live here.
// Router steps run on the dispatch thread; the rest on any thread.
#pragma once

#include <string_view>

#include "keyboard/modal_layer.h"
#include "keyboard/route_steps.h"
#include "settings/settings.h"

namespace quillon::brutaloid {

struct LayerDecision {
  bool decided = false;
  keyboard::ModalLayer layer = keyboard::ModalLayer::None;
  bool operator==(const LayerDecision&) const = default;
};
// Which mode the held sides select, given the recorded one. Pure.
LayerDecision brutaloid_layer_decide(const settings::Settings& s, bool left, bool right, bool left_invert,
                                     bool right_invert, bool has_current, keyboard::ModalLayer current);

// Increases the reconcile generation and posts a reconcile carrying it.
void brutaloid_reconcile_post();
// The reconcile job for generation g (exposed for tests).
void brutaloid_layer_reconcile(uint64_t g);
// Leaves the modes in the order the layer asks for.
void modal_layer_exit(keyboard::ModalLayer layer);
// Leaves highlight (with its invoker), power-user navigation and modal
// editing, each only if active.
void modal_modes_exit_all();
// Closes what power-user navigation has open and leaves it (only when active).
void power_user_teardown();
// Clears the chord (both sides, both invert flags); a recorded mode is left
// through a reconcile, or forgotten without the application handle.
void brutaloid_external_reset();

// The brutaloid's part of the emergency release: the mode holds and the
// chord go (a recorded mode is left through a reconcile).
void brutaloid_emergency_release();

// The mode-hold records of the half variant (flag and key), per layer.
bool mode_hold_recorded();
void mode_holds_clear();

// Router steps. Key down: "brutaloid_alt", "brutaloid_control",
// "brutaloid_no_leak_guard". Key up: "brutaloid_alt_release",
// "modal_editing_hold_release"; `brutaloid_hold_releases` is the power-user
// and highlight part of "hold_releases".
keyboard::Verdict brutaloid_alt_step(keyboard::KeyCtx& c);
keyboard::Verdict brutaloid_control_step(keyboard::KeyCtx& c);
keyboard::Verdict brutaloid_no_leak_guard_step(keyboard::KeyCtx& c);
keyboard::Verdict brutaloid_alt_release_step(keyboard::KeyCtx& c);
keyboard::Verdict brutaloid_hold_releases(keyboard::KeyCtx& c);
keyboard::Verdict modal_editing_hold_release_step(keyboard::KeyCtx& c);

// Tests: the chord, the invert flags and the holds back to rest.
void brutaloid_reset_for_testing();

}  // namespace quillon::brutaloid
