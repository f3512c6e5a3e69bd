// The global expansion switch: one process-wide flag, true while text
// expansion is disabled; the keyboard pipeline reads it on every check, the
// `expansionDisabled` setting mirrors it on disk. Any thread, lock-free.
#pragma once

namespace quillon::expansion {

bool expansion_disabled_get();
void expansion_disabled_set(bool disabled);
// Flips the flag atomically; answers the new value.
bool expansion_disabled_toggle();

}  // namespace quillon::expansion
