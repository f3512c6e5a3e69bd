// Starting element hints: the activation (alphabet, front window, state,
// walk request, the overlay over the whole desktop), the prefetch that
// power-user navigation asks for, the overlay's warm-up, and the jobs the
// keyboard hook posts while hints are up. Activation blocks until the
// overlay is ready (a short thread or pool job); the key jobs run on the
// main thread so typed letters keep their order.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/clock.h"

namespace quillon::shell {
class App;
}

namespace quillon::element_hints {

inline constexpr std::chrono::milliseconds kKeyPressFresh{2000};
inline constexpr std::chrono::milliseconds kPrefetchInterval{1000};

// Notes the activation key's press (for the activation record's
// key_to_activate); a press older than 2 s is not used.
void element_hints_stamp();
std::optional<core::SteadyTime> element_hints_take_stamp();

// The window hints walk: the frontmost application's focused window
// (platform/macos/ax/window_actions.h); none while this program is in front.
std::optional<int32_t> element_hints_target_window();

// The activation; true when hints went up (the overlay may still be empty).
bool element_hints_activate(shell::App& app);
void element_hints_prefetch(std::optional<int32_t> window, bool forced);
// Creates the worker and the overlay ahead of the first use when hints and
// power-user navigation are enabled.
void element_hints_overlay_prewarm(shell::App& app);

// The jobs of the keyboard hook (global application handle).
void element_hints_job();
void element_hints_type_char(char c);
void element_hints_narrow_back(bool all);
void element_hints_action_cycle();
void element_hints_clear_job();

// The settings store's force exit (hints switched off).
void element_hints_force_exit();

}  // namespace quillon::element_hints
