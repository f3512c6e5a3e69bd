// What a chain step sees of the chain runner: the generation (one number per
// run; a newer number means the run that started a step was aborted) and the
// running flag. Both process-wide atomics, read and changed without a lock.
// The chain indicator's hide and show are named here so the steps that look
// at the screen can take it out of the picture while they read it. Any
// thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillon::chains {

inline constexpr const char* kChainIndicatorLabel = "chain-indicator";

std::atomic<uint64_t>& chain_generation();
std::atomic<bool>& chain_running();

// Starts a run: raises the generation and sets the running flag; returns
// the run's generation.
uint64_t chain_run_begin();
// Ends the run of that generation (a newer run keeps its flag).
void chain_run_end(uint64_t generation);
// Aborts the current run: raises the generation.
void chain_run_abort();

// Hides the chain indicator when its window exists and is visible; true
// when it did.
bool chain_indicator_hide_if_visible();
// Shows the chain indicator again while a chain runs.
void chain_indicator_show();

}  // namespace quillon::chains
