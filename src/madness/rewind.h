// Rewind points: before every jump (queries, word clicks, document start and
// end, goto-line) the caret's position is recorded in the rewind slot,
// anchored on the screen word under it, so that the rewind command can come
// back; the jump itself records where it left from, so a second rewind
// bounces back. The marker on the command overlays shows the point
// ("madness-rewind-marker"). The landing is where an action last clicked to
// put the caret, used when the caret cannot be read.
//
// The slot and the landing are process-wide, each behind its own lock; the
// mode empties both when it is entered or left. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "madness/mode.h"

namespace quillon::madness {

struct RewindPoint {
  std::string word;  // folded text of the anchor word; empty when not anchored
  int32_t pid = 0;
  int32_t x = 0, y = 0, h = 0;
  int32_t offset = 0;  // x minus the anchor word's left edge
  bool operator==(const RewindPoint&) const = default;
};

// The first word whose box, widened by 3 pixels left and right, holds x and
// whose top <= y <= top + height.
std::optional<ScopeWord> word_box_at(const std::vector<ScopeWord>& words, int32_t x, int32_t y);
// Among the words whose folded text equals the point's word, the one whose
// left edge plus the point's offset and vertical middle lie nearest to the
// point (the first of equals).
std::optional<ScopeWord> rewind_word_nearest(const std::vector<ScopeWord>& words, const RewindPoint& p);
RewindPoint rewind_point_at(const std::optional<std::vector<ScopeWord>>& words, int32_t pid, int32_t x, int32_t y,
                            int32_t fallback_y, int32_t fallback_h);
// The point the anchor word now gives: the recorded point when the word at
// it still reads the same (or there is nothing to anchor on), the nearest
// word with that text otherwise, none when it is no longer on screen.
std::optional<RewindPoint> rewind_reanchor(const std::vector<ScopeWord>& words, const RewindPoint& p);

// The caret of the frontmost application (or the landing in it) as a point.
std::optional<RewindPoint> madness_rewind_point();
// Records the point in the slot (none clears it) and updates the marker;
// nothing while the mode is inactive.
void madness_rewind_record();
void madness_landing_store(int32_t x, int32_t y, int32_t h);
// Empties the slot, invalidates the landing, updates the marker.
void madness_rewind_reset();
std::optional<RewindPoint> madness_rewind_slot();
void madness_rewind_slot_set(std::optional<RewindPoint> p);

// Emits the marker: shown when the slot holds a point of the frontmost
// application, the mode is active and, for an anchored point with words
// cached, its word is still on screen.
void rewind_marker_emit();
// Whether the marker is on screen; reading clears the flag (the probe hides
// it before a capture).
bool rewind_marker_shown_take();

// The probe's step after storing new words: moves the point onto its word.
void madness_rewind_reanchor_cached(const std::vector<ScopeWord>& words);

// The rewind command's action.
void madness_rewind_jump();

}  // namespace quillon::madness
