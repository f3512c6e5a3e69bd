// The empowered mouse's selection modes: a Command+click (one button, or
// both together) selects the caret's line ("select_line"), or from the caret
// to its start ("select_to_start") or end ("select_to_end"), with synthetic
// Command(+Shift)+arrow keys, and can then open SmartComplete on the
// selection. The router records the press (selection_state) and posts the
// deferred job, which waits whether the other button joins, or the selection
// job at once. Any other action string only clicks and waits.
// Jobs run on the hook-worker pool; the state is atomics and one small lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"
#include "platform/macos/inject/synthetic_input.h"

namespace quillon::smart_complete {

inline constexpr std::chrono::milliseconds kDualWait{60};
inline constexpr std::chrono::milliseconds kClickGap{30};
inline constexpr std::chrono::milliseconds kAfterClick{150};
inline constexpr std::chrono::milliseconds kNoClickWait{100};
inline constexpr std::chrono::milliseconds kSelectKeyGap{15};
inline constexpr std::chrono::milliseconds kAfterSelect{50};
// Command, secondary-function and numeric-pad: the arrows' own flags.
inline constexpr uint64_t kSelectKeyFlags = 0xb00000;
inline constexpr uint64_t kSelectShiftFlag = 0x20000;

struct SelectionState {
  std::atomic<uint64_t> generation{0};
  std::atomic<uint32_t> token{0};  // the pending single press (1 left, 2 right), 0 none
  std::mutex mu;
  std::string pending_action;  // under mu
  std::atomic<int32_t> pointer_x{0}, pointer_y{0};
  std::atomic<bool> in_progress{false};
};
SelectionState& selection_state();

// A stored button action as the empowered mouse acts on it: one of the three
// modes, else "none" (an unknown value written by another build or an older
// page reads as the default and lets the click through).
std::string selection_action_or_none(const std::string& stored);

// Whether a selection by `action` opens SmartComplete (Didivovuv mode and
// the setting didivovuvSmartEditorTrigger decide).
bool selection_opens_smartcomplete(const std::string& action);

// One Command+(Shift+)Left or Right press; the posting result.
core::Status select_key_tap(bool right, bool shift);
// Command+Left, 15 ms, Command+Shift+Right; false when a key failed (the
// second is then not sent). The caller raises the injecting state.
bool select_current_line();

struct SelectionJob {
  std::string action;
  bool click_first = false;
  bool open_smartcomplete = false;
  int32_t x = 0, y = 0;  // pixels
  std::atomic<bool>* popup_visible = nullptr;
  // The injecting state the starter raised; the job lowers it when done (and
  // so does dropping a job that never ran).
  std::shared_ptr<platform::macos::SyntheticInputScope> injecting;
};
// The job body: the click (when asked), the keys, then the injecting state
// and `in_progress` lowered on every path, then SmartComplete when asked and
// no run is in progress.
void selection_mode_job(const SelectionJob& job);
// Queues the job on the hook-worker pool (the injecting state is raised by
// the caller and lowered by the job).
void selection_job_post(SelectionJob job);
// After 60 ms: runs the pending single-button action unless a newer press
// came or the press was consumed.
void selection_action_deferred_job(std::atomic<bool>* popup_visible, uint64_t generation, uint32_t token);

}  // namespace quillon::smart_complete
