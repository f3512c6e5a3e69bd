// The genius form's state: whether a genius snippet's form is active and for
// which application it was triggered (read by the popup placement and the
// caret probe). `genius_builder_open` (expansion_check.h) blocks expansion
// while the builder window is shown. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillon::expansion {

// Active: remembers the frontmost process (when positive and not this
// process) as the target; inactive: lowers genius_builder_open.
void genius_form_set(bool active);
std::atomic<bool>& genius_form_active();
std::atomic<int32_t>& genius_target_pid();

}  // namespace quillon::expansion
