// The completion popup's keys in the key-press handler: Tab with the popup
// up confirms its selection (confirm_selection_job); Tab without it, when no
// trigger fired, expands the best partial match of the last typed word
// through the expansion jobs (`partial` set: no undo is armed). Dispatch
// thread (partial_match_tab) and hook-worker pool (the jobs).
#pragma once

#include <atomic>
#include <chrono>

#include "smart_complete/prefix_feedback.h"

namespace quillon::smart_complete {

inline constexpr std::chrono::milliseconds kConfirmSettle{50};

// Emits "confirm-selection", waits 50 ms, lowers popup-visible and hides.
void confirm_selection_job(std::atomic<bool>* popup_visible);
void confirm_selection_post(std::atomic<bool>* popup_visible);

// True when a partial match was found and its job posted (the key buffer is
// emptied and the popup dismissed; the Tab is swallowed).
bool partial_match_tab(std::atomic<bool>* popup_visible, const MatchSourceSet& lists = store_match_sources());

}  // namespace quillon::smart_complete
