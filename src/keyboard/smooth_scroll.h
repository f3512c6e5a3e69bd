// A smooth scroll: one scroll of `amount` lines posted as twelve steps over
// 144 ms, as the system's own input (scroll keys and power-user navigation's
// scroll layer use it). Runs on a short thread of the hook (it sleeps).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace quillon::keyboard {

inline constexpr int kSmoothScrollSteps = 12;
inline constexpr std::chrono::milliseconds kSmoothScrollStepDelay{12};

// The twelve steps of a smooth scroll: amount / 12 each (truncated), the
// remainder added to the last.
std::array<int32_t, kSmoothScrollSteps> smooth_scroll_steps(int32_t amount);
// Posts the steps (non-zero ones only), sleeping 12 ms after each. Every
// post raises the synthetic-input state for its duration.
void smooth_scroll_thread(int32_t amount);
// One scroll at once, with the synthetic-input state raised.
void scroll_post(int32_t amount);

}  // namespace quillon::keyboard
