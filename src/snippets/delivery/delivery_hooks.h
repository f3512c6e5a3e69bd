// Call points from the delivery pipelines into keyboard-hook features that
// live above them: the keystroke trace ring the timing line ties an
// expansion to, the two-note feedback cue, the end-of-expansion indicator
// and the typing-rate meter. The keyboard hook fills them as those features
// land; an empty call point does nothing (no keystroke part in the timing
// line, no cue, no indicator, no rate sample). Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/clock.h"

namespace quillon::snippets {

// One entry of the hook's ring of recently dispatched input events.
struct KeystrokeTraceEntry {
  uint64_t id = 0;
  core::SteadyTime captured{};
  uint64_t event_ms = 0;     // the event's own time stamp, whole milliseconds
  double dispatch_ms = 0;    // the dispatch time, milliseconds
  std::optional<core::SteadyTime> lock_at;      // dispatch lock taken
  std::optional<core::SteadyTime> decision_at;  // decision made
};

struct DeliveryHooks {
  // A copy of the ring, oldest entry first, taken under the ring's mutex.
  std::function<std::vector<KeystrokeTraceEntry>()> keystroke_trace_read;
  std::function<void()> play_two_note_cue_async;
  // Starts the end-of-expansion indicator thread with this generation.
  std::function<void(uint64_t generation)> tab_eol_indicator_start;
  // (characters typed, text) as a finished word for the typing rate.
  std::function<void(uint64_t count, std::string_view text)> typing_rate_word_finished;
};

void delivery_hooks_install(DeliveryHooks hooks);
DeliveryHooks delivery_hooks();

}  // namespace quillon::snippets
