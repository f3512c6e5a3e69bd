// The undo state of the last expansion: armed by a finished expansion with
// the number of characters it inserted, disarmed by the next keystroke. The
// undo shortcut's job (remove_last_word_job.h) reads it. Any thread; atomics.
#pragma once

#include <cstdint>

namespace quillon::keyboard {

void expansion_undoer_arm(uint64_t inserted_chars);
void expansion_undoer_deactivate();
bool expansion_undoer_armed();
// The characters the last armed expansion inserted.
uint64_t expansion_undoer_inserted();
// Disarms without the keystroke line (the undo itself ran).
void expansion_undoer_disarm();

}  // namespace quillon::keyboard
