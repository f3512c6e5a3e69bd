// The deferred expansion check's early end: while a check waits for a
// trigger that may still grow (minato mode with `minatoMouseExitTrigger`),
// the pointer reaching the desktop's edge or leaving the focused window runs
// the final check at once. The router claims the waiting check with a
// compare-and-swap (the recheck job and the router never both run it) and
// posts the flush job. Router on the dispatch thread; the job on the pool.
#pragma once

#include "keyboard/route_steps.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace quillon::expansion {

inline constexpr std::chrono::milliseconds kFlushSettle{150};

// True when the pointer (pointer_location_cached) is within 3 points of the
// desktop's edge, or outside the frontmost application's focused window.
bool pointer_left_focus_window();
// The final check for generation g, when g is still current; after a fired
// check the pool thread stays busy 150 ms while the expansion starts.
void minato_flush_job(std::atomic<bool>* popup_visible, uint64_t g);
// The router's movement step: claims and posts the flush when due. True
// when it posted.
bool minato_flush_try(std::atomic<bool>* popup_visible);
// The pointer-move chain's step "deferred_expansion_flush": the try above.
keyboard::Verdict deferred_expansion_flush_step(keyboard::MoveCtx& c);

}  // namespace quillon::expansion
