// The undo shortcut's job: with `active` (an expansion is armed for undo),
// deletes the characters the last expansion inserted; otherwise the key
// buffer's last word with its trailing white space. Answers the number of
// Backspace presses sent (characters). Runs on the hook-worker pool.
#pragma once

#include <cstdint>

namespace quillon::keyboard {

uint64_t key_buffer_remove_last_word(bool active);

}  // namespace quillon::keyboard
