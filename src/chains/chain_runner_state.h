// What a chain step sees of the chain runner: the generation (one number per
// run; a newer number means the run that started a step was aborted) and the
// running flag. Both process-wide atomics, read and changed without a lock:
// at most one chain runs in the process. The chain indicator's hide and show
// are named here so the steps that look at the screen can take it out of the
// picture while they read it. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "core/wakeup.h"

namespace quillon::chains {

inline constexpr const char* kChainIndicatorLabel = "chain-indicator";

std::atomic<uint64_t>& chain_generation();
std::atomic<bool>& chain_running();

// Claims the running flag from false to true in one step and raises the
// generation; the run's generation, or none when a run is going already.
std::optional<uint64_t> chain_run_claim();
// The run's last act: clears the running flag.
void chain_run_end();
// Raises the generation (the running run stops at its next check).
void chain_run_abort();
// Notified whenever the running flag or the generation changes: a wait wakes
// at once on an abort, and a stop at once when the run has ended.
core::Wakeup& chain_wakeup();

// Hides the chain indicator when its window exists and is visible; true
// when it did.
bool chain_indicator_hide_if_visible();
// Shows the chain indicator again while a chain runs.
void chain_indicator_show();

}  // namespace quillon::chains
