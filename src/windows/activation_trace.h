// The activation trace: how quickly a modal mode's overlay becomes visible.
// A mode's entry starts a trace (one pending at a time, numbered by a
// process-wide counter: the "gen" its state events carry), marks the stages
// prepared (the overlay windows ensured), emit (the first state sent) and
// revealed (the windows shown), and the overlay page completes it with
// "layer-painted" {gen}. Each trace is written once, as the INFO line
//   activation gen=7 trigger_to_enter=12ms cold=false created=0 placed=0
//   monitors=1 prepared=+0ms emit=+1ms revealed=+1ms painted=+18ms
//   trigger_to_paint=30ms
// under the mode's name, when painted, replaced by a newer trace, or
// finished by the mode's exit. Any thread; one lock, never held while logging.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"

namespace quillon::windows {

struct ActivationTrace {
  uint64_t gen = 0;
  std::string mode;
  std::optional<uint64_t> trigger_to_enter;  // ms
  core::SteadyTime entered;
  std::optional<uint64_t> prepared, emit, revealed, painted;  // ms after entered
  uint32_t created = 0, placed = 0, monitors = 0;
};

// Starts a trace for the mode; `trigger` is the instant the mode's chord
// fired (counted only when under 2 s ago). Returns its gen.
uint64_t activation_trace_start(const std::string& mode, std::optional<core::SteadyTime> trigger);
void activation_trace_prepared(uint32_t created, uint32_t placed, uint32_t monitors);
void activation_trace_emit();
void activation_trace_revealed();
// "layer-painted" with this gen completes the pending trace.
void activation_trace_painted(uint64_t gen);
// The mode's exit: its pending trace is written without a painted time.
void activation_trace_finish(const std::string& mode);
// The trace line's text (without the target).
std::string activation_trace_text(const ActivationTrace& t);

}  // namespace quillon::windows
