// Delivering plain text, honouring the "{{cursor}}" marker: every marker is
// removed, the text is delivered and the caret goes back (Left-arrow presses)
// to where the first marker stood. A text of two words or more, or with an
// inner line break, is pasted through the pasteboard (which comes back
// afterwards); a single word is typed as Unicode key events without touching
// the pasteboard. How far the caret went back is recorded in the keyboard's
// tab end-of-line state, so Shift+Tab can jump to the end of the expansion.
// Worker threads only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace quillon::expansion {

bool contains_cursor_marker(std::string_view text);

// Errors: a posting or typing failure as the platform reports it.
core::Status cursor_expansion_pipeline(std::string_view text, uint64_t delete_count, bool honour_cursor);
// The pipeline with the marker honoured (snippet jobs, popup threads).
core::Status cursor_expansion_run(std::string_view text, uint64_t delete_count);

// Sleeps max(wait, 35 ms), then presses Left-arrow count times (arrow-key
// flags); nothing at all for 0. A posting failure is ignored.
void caret_move_back(uint64_t count, uint32_t wait_ms);
// Right-arrow count times, as a job for the hook's worker pool.
void caret_jump_to_end_job(uint64_t count);

}  // namespace quillon::expansion
